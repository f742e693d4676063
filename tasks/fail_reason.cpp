/*
 * Turns an engine failure code into code-page-936 words for the run log, using Gbk for every
 * literal.
 */
#include "tasks/fail_reason.h"

#include "engine_api/p2p.h"
#include "platform/code_page.h"

namespace morvalin {

std::string DownloadFailureText(std::int32_t fail_code) {
  // A code above XL_FAIL_HTTP_STATUS carries an HTTP status as its excess: base plus 403 gives
  // "服务器拒绝下载（HTTP 403）". The base itself falls through to the switch.
  if (fail_code > XL_FAIL_HTTP_STATUS) {
    const std::int32_t status = fail_code - XL_FAIL_HTTP_STATUS;
    const std::string number = "HTTP " + std::to_string(status);
    // 404 and 410 both say the file is gone.
    if (status == 404 || status == 410) return Gbk("文件不存在（") + number + Gbk("）");
    return Gbk("服务器拒绝下载（") + number + Gbk("）");
  }
  switch (fail_code) {
    case XL_FAIL_NONE:
    case XL_FAIL_UNKNOWN:
      return Gbk("原因不明");
    case XL_FAIL_NO_CONNECTION:
      return Gbk("无法连接服务器");
    case XL_FAIL_TIMEOUT:
      return Gbk("服务器在时限内没有应答");
    case XL_FAIL_NAME_NOT_RESOLVED:
      return Gbk("服务器名称无法解析");
    case XL_FAIL_FILE_WRITE:
      return Gbk("文件或其文件夹无法创建或写入");
    case XL_FAIL_DISK_FULL:
      return Gbk("磁盘已满");
    case XL_FAIL_FILE_IN_USE:
      return Gbk("文件被另一个任务占用");
    case XL_FAIL_REMOVED:
      return Gbk("任务已删除");
    case XL_FAIL_TOO_SLOW:
      return Gbk("服务器几乎不发送数据");
    default:
      break;
  }
  // Any unlisted code keeps its number in the text.
  return Gbk("原因不明（代码 ") + std::to_string(fail_code) + Gbk("）");
}

}  // namespace morvalin
