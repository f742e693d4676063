/*
 * Wraps the engine calls that need a record. The create and query helpers hand over the record's
 * current block, and return 0 without calling the engine when BlockAddress gives null.
 * DeleteEngineTempFile builds its own zeroed image of the laid-out parameter size, sets two single
 * bytes and the UTF-16 file name and save path, and passes that image to XL_DelTempFile.
 */
#include "engine/engine_calls.h"

#include <string>

#include "base/byte_codec.h"
#include "engine/text_utf16.h"
#include "engine_api/record_fields.h"
#include "engine_api/record_layout.h"

namespace morvalin {

TaskHandle CreateEngineTask(DownloadEngine& engine, const TaskParamBlock& params) {
  const void* block = params.BlockAddress();
  return block ? engine.XL_CreateTask(block) : 0;
}

std::int32_t QueryEngineTask(DownloadEngine& engine, TaskHandle handle, const TaskInfoBlock& info) {
  void* block = info.BlockAddress();
  return block ? engine.XL_QueryTaskInfoEx(handle, block) : 0;
}

std::int32_t DeleteEngineTempFile(DownloadEngine& engine, std::string_view directory,
                                  std::string_view file_name) {
  namespace p = layout::param;
  // Every byte starts at zero, so each field not written below reads as empty text or a cleared
  // flag.
  std::string image(p::kLaidOut, '\0');
  const std::span<std::uint8_t> record = bytes::AsWritableBytes(image);
  // Only the first byte of each of these two fields is set; any further bytes of those fields stay
  // zero.
  record[p::kNReserved1.offset] = 5;
  record[p::kReserved.offset] = 1;
  // A text longer than its field is cut to the field, so the image keeps its layout.
  layout::WriteUtf16Field(layout::FieldBytes(record, p::kSzFilename), bytes::AsBytes(GbkToUtf16(file_name)),
                          layout::Utf16Cut::kToField);
  layout::WriteUtf16Field(layout::FieldBytes(record, p::kSzSavePath), bytes::AsBytes(GbkToUtf16(directory)),
                          layout::Utf16Cut::kToField);
  return engine.XL_DelTempFile(image.data());
}

}  // namespace morvalin
