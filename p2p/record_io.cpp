#include "p2p/record_io.h"

#include <algorithm>
#include <span>

#include "base/byte_codec.h"
#include "engine_api/record_fields.h"
#include "engine_api/record_layout.h"
#include "platform/code_page.h"

namespace morvalin::p2p {
namespace {

std::string ReadText(std::span<const std::uint8_t> record, const layout::Field& field) {
  const std::span<const std::uint8_t> units = layout::Utf16FieldText(layout::FieldBytes(record, field));
  if (units.empty()) return {};
  std::string text =
      ConvertCodePage(std::string_view(reinterpret_cast<const char*>(units.data()), units.size()),
                      kCodePageUtf16Le, kCodePageUtf8);
  // The conversion leaves room for the longest possible result (three times an address's length); the
  // engine keeps these texts for as long as the task lives, thousands of them in a long queue.
  text.shrink_to_fit();
  return text;
}

// The engine's own texts always end in a zero unit, so that a reader that looks for one finds it.
void WriteText(std::span<std::uint8_t> record, const layout::Field& field, const std::string& utf8) {
  const std::string units = ConvertCodePage(utf8, kCodePageUtf8, kCodePageUtf16Le);
  layout::WriteUtf16Field(layout::FieldBytes(record, field), bytes::AsBytes(units),
                          layout::Utf16Cut::kKeepZeroUnit);
}

}  // namespace

TaskParams ReadTaskParams(const void* block) {
  namespace param = layout::param;
  const std::span<const std::uint8_t> record = layout::ParamRecord(block);
  TaskParams params;
  params.url = ReadText(record, param::kSzTaskUrl);
  params.referrer = ReadText(record, param::kSzRefUrl);
  params.cookies = ReadText(record, param::kSzCookies);
  params.file_name = ReadText(record, param::kSzFilename);
  params.save_path = ReadText(record, param::kSzSavePath);
  params.disable_auto_rename = layout::FlagIsSet(layout::FieldBytes(record, param::kDisableAutoRename));
  params.resume = layout::FlagIsSet(layout::FieldBytes(record, param::kIsResume));
  return params;
}

void WriteTaskInfo(const TaskInfo& info, void* block) {
  namespace i = layout::info;
  const std::span<std::uint8_t> record = layout::InfoRecord(block);
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  bytes::StoreLE(record, i::kStat.offset, info.stat);
  bytes::StoreLE(record, i::kFailCode.offset, info.fail_code);
  WriteText(record, i::kSzFilename, info.file_name);
  bytes::StoreLE(record, i::kNTotalSize.offset, info.total_size);
  bytes::StoreLE(record, i::kNTotalDownload.offset, info.downloaded);
  bytes::StoreFloatLE(record, i::kFPercent.offset, info.percent);
  bytes::StoreLE(record, i::kNSrcTotal.offset, info.sources_total);
  bytes::StoreLE(record, i::kNSrcUsing.offset, info.sources_using);
  // Everything comes from the origin server: there are no peers.
  bytes::StoreLE(record, i::kNDonationOrgin.offset, info.downloaded);
  bytes::StoreLE(record, i::kNSpeed.offset, info.speed);
  bytes::StoreLE(record, i::kNSpeedP2S.offset, info.speed);
  bytes::StoreLE(record, i::kBIsOriginUsable.offset,
                 static_cast<std::uint8_t>(info.stat == layout::kStatFailed ? 0 : 1));
}

}  // namespace morvalin::p2p
