/*
 * Builds the code-page-936 texts a batch shows: one line per outcome and a summary of counts. Each
 * outcome line starts with the line number and the line cut to kShownLineChars characters, then,
 * by kind, a no-site note, the resolved item, or the site key with the failure reason. For a
 * failure, the address of the failed page is added when it is not the line itself, and a retry
 * count is appended for any kind. CutGbkText counts two-byte characters as one, so a cut never
 * splits a character.
 */
#include "resolve/line_outcome.h"

#include "platform/code_page.h"

namespace morvalin {
namespace {

// The reason in words, without the site.
std::string FailureWords(const LineOutcome& outcome) {
  switch (outcome.failure) {
    case ResolveFailure::kRefused:
      return Gbk("页面无法获取：连接被拒绝");
    case ResolveFailure::kNoAnswer:
      return Gbk("页面无法获取：服务器在时限内没有应答");
    case ResolveFailure::kNoConnection:
      return Gbk("页面无法获取：无法连接服务器");
    case ResolveFailure::kHttpStatus:
      return Gbk("页面无法获取：HTTP ") + std::to_string(outcome.http_status);
    case ResolveFailure::kTransportError:
      return Gbk("页面无法获取：传输中断");
    case ResolveFailure::kBadAddress:
      return Gbk("页面无法获取：地址无效");
    case ResolveFailure::kNoTitle:
      return Gbk("页面缺少标题");
    case ResolveFailure::kNoMediaPath:
      return Gbk("页面缺少媒体路径");
    case ResolveFailure::kNoTitleNorMediaPath:
      return Gbk("页面缺少标题和媒体路径");
    case ResolveFailure::kNone:
      break;
  }
  // Reached for kNone and for any value not listed, giving the fixed unknown-reason text.
  return Gbk("原因不明");
}

}  // namespace

// Example: max_chars 2 on "ab" followed by one two-byte character. 'a' and 'b' move `at` to 2,
// which is short of the 4 bytes, so the result is "ab...". A text that fits entirely comes back
// unchanged, with no "...".
std::string CutGbkText(std::string_view text, std::size_t max_chars) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < max_chars; ++chars) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A lead byte takes its trail byte with it; a lone lead byte at the end stands alone.
    at += (byte >= 0x81 && byte <= 0xFE && at + 1 < text.size()) ? 2 : 1;
  }
  // `at` can only reach the end, never pass it, because a lead byte in the last position moves it
  // by 1.
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "...";
}

namespace {

std::string OutcomeText(std::size_t line_number, std::string_view line, const LineOutcome& outcome) {
  std::string text = Gbk("第") + std::to_string(line_number) + Gbk("行");
  // An empty line shows only its number and the empty-line note; the outcome is not looked at.
  if (line.empty()) return text + Gbk("：空行");
  text += ' ';
  text += CutGbkText(line, kShownLineChars);
  text += Gbk("：");
  switch (outcome.kind) {
    case LineOutcome::Kind::kSkipped:
      return text + Gbk("没有支持的站点");
    case LineOutcome::Kind::kTrack:
      return text + outcome.host_key + Gbk(" 解析出 ") + CutGbkText(outcome.item, kShownLineChars);
    case LineOutcome::Kind::kFailed:
      break;
  }
  text += outcome.host_key;
  text += ' ';
  text += FailureWords(outcome);
  // A site that reads other pages than the line names tells which one failed.
  if (!outcome.address.empty() && outcome.address != line) {
    text += Gbk("（") + CutGbkText(outcome.address, kShownLineChars) + Gbk("）");
  }
  return text;
}

}  // namespace

std::string LineOutcomeText(std::size_t line_number, std::string_view line, const LineOutcome& outcome) {
  std::string text = OutcomeText(line_number, line, outcome);
  // Added after every kind of text, including a track resolved on a later try.
  if (outcome.retries > 0) text += Gbk("（重试 ") + std::to_string(outcome.retries) + Gbk(" 次）");
  return text;
}

std::string BatchSummaryText(const BatchSummary& summary) {
  return Gbk("共 ") + std::to_string(summary.lines) + Gbk(" 行，") + std::to_string(summary.tracks) +
         Gbk(" 首舞曲，跳过 ") + std::to_string(summary.skipped) + Gbk(" 行，失败 ") +
         std::to_string(summary.failed) + Gbk(" 行");
}

}  // namespace morvalin
