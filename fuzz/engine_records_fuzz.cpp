// The engine record readers and writers on arbitrary bytes: a TaskParamBlock as the engine library
// reads it, text fields of every width read and written in buffers of exactly that width (so that one
// byte too far is caught), and a TaskInfoBlock written by the engine library and read back by the
// program's record class.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/task_records.h"
#include "engine/text_utf16.h"
#include "engine_api/record_fields.h"
#include "engine_api/record_layout.h"
#include "p2p/record_io.h"
#include "platform/code_page.h"

namespace {

namespace layout = morvalin::layout;
namespace p2p = morvalin::p2p;

void Check(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

// UTF-8 without NUL that survives a trip through UTF-16 unchanged.
bool CleanUtf8(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  const std::string units =
      morvalin::ConvertCodePage(text, morvalin::kCodePageUtf8, morvalin::kCodePageUtf16Le);
  return morvalin::ConvertCodePage(units, morvalin::kCodePageUtf16Le, morvalin::kCodePageUtf8) == text;
}

void ReadParamBlock(const std::string& bytes) {
  std::vector<unsigned char> block(layout::param::kLaidOut, 0);
  std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
  const p2p::TaskParams params = p2p::ReadTaskParams(block.data());
  // A field of w bytes holds at most w/2 units, each at most 3 bytes of UTF-8.
  Check(params.url.size() <= 3 * layout::param::kSzTaskUrl.width / 2, "the URL stays within its field");
  Check(params.file_name.size() <= 3 * layout::param::kSzFilename.width / 2,
        "the name stays within its field");
}

void TextField(std::size_t width, const std::string& field_bytes, const std::string& text) {
  // Exactly `width` bytes (a real address also for width 0, as every caller has one).
  const std::unique_ptr<std::uint8_t[]> field(new std::uint8_t[width + 1]);
  std::memcpy(field.get(), field_bytes.data(), std::min(width, field_bytes.size()));
  if (width > field_bytes.size())
    std::memset(field.get() + field_bytes.size(), 0, width - field_bytes.size());
  const std::span<std::uint8_t> bytes(field.get(), width);
  const std::span<const std::uint8_t> read = layout::Utf16FieldText(bytes);
  Check(read.size() <= width && read.size() % 2 == 0, "a field's text is whole units inside the field");

  // The text's bytes taken as UTF-16LE units, written with each cut rule.
  const std::span<const std::uint8_t> units(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (layout::Utf16Cut cut : {layout::Utf16Cut::kToField, layout::Utf16Cut::kKeepZeroUnit}) {
    layout::WriteUtf16Field(bytes, units, cut);
    const std::size_t kept = layout::Utf16CutLength(units, width, cut);
    Check(kept <= width && kept % 2 == 0, "a cut keeps whole units inside the field");
    Check(std::memcmp(field.get(), text.data(), kept) == 0, "a written text starts the field");
    for (std::size_t i = kept; i < width; ++i) Check(field[i] == 0, "the rest of a written field is cleared");
    if (cut == layout::Utf16Cut::kKeepZeroUnit && width >= 2) {
      Check(kept + 2 <= width, "a text cut to keep its zero unit leaves room for it");
    }
  }
}

void InfoBlockRoundTrip(FuzzedDataProvider& input) {
  p2p::TaskInfo info;
  info.stat = input.ConsumeIntegral<std::int32_t>();
  info.fail_code = input.ConsumeIntegral<std::int32_t>();
  info.total_size = input.ConsumeIntegral<std::int64_t>();
  info.downloaded = input.ConsumeIntegral<std::int64_t>();
  info.percent = std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
  info.speed = input.ConsumeIntegral<std::int32_t>();
  info.file_name = input.ConsumeRandomLengthString(400);

  morvalin::TaskInfoBlock record;
  void* block = record.Build();
  if (block == nullptr) return;
  p2p::WriteTaskInfo(info, block);
  Check(record.stat() == info.stat && record.fail_code() == info.fail_code, "stat and fail_code read back");
  Check(record.nTotalSize() == info.total_size && record.nTotalDownload() == info.downloaded,
        "sizes read back");
  Check(std::bit_cast<std::uint32_t>(record.fPercent()) == std::bit_cast<std::uint32_t>(info.percent),
        "fPercent reads back bit for bit");
  Check(record.nSpeed() == info.speed && record.nDonationOrgin() == info.downloaded, "speed reads back");
  const std::string name = record.szFilename();
  if (CleanUtf8(info.file_name) && info.file_name.size() < 100) {
    Check(morvalin::GbkToUtf8(name) == morvalin::ConvertCodePage(morvalin::Utf8ToGbk(info.file_name),
                                                                 morvalin::kCodePageGbk,
                                                                 morvalin::kCodePageUtf8),
          "a short name reads back");
  }

  // Whatever bytes the block holds, every field reads without going past it.
  const std::string raw = input.ConsumeBytesAsString(layout::info::kLaidOut);
  std::memcpy(block, raw.data(), raw.size());
  record.stat();
  record.szFilename();
  record.nTotalSize();
  record.fPercent();
  record.bIsOriginUsable();
  record.IsCreatingFile();
}

// Code page 936 without NUL that survives a trip through UTF-16 unchanged.
bool CleanGbk(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  const std::string units =
      morvalin::ConvertCodePage(text, morvalin::kCodePageGbk, morvalin::kCodePageUtf16Le);
  return morvalin::ConvertCodePage(units, morvalin::kCodePageUtf16Le, morvalin::kCodePageGbk) == text;
}

// The program's TaskParamBlock: texts written through Build read back whole when they fit, and the
// engine library's reader sees the same fields.
void ParamBlockRoundTrip(FuzzedDataProvider& input) {
  const std::string url = input.ConsumeRandomLengthString(300);
  const std::string name = input.ConsumeRandomLengthString(300);
  const std::string path = input.ConsumeRandomLengthString(300);
  const bool resume = input.ConsumeBool();
  const bool no_rename = input.ConsumeBool();
  morvalin::TaskParamBlock record;
  const void* block = record.Build(url, {}, {}, name, path, false, no_rename, resume);
  if (block == nullptr) return;
  Check(record.IsResume() == resume && record.DisableAutoRename() == no_rename, "flags read back");
  // 259 units fit the 520-byte name field with its terminating unit; GBK takes at most 2 bytes a unit.
  if (CleanGbk(name) && name.size() <= 259) Check(record.szFilename() == name, "a name that fits reads back");
  if (CleanGbk(url) && url.size() <= 2083) Check(record.szTaskUrl() == url, "a URL that fits reads back");
  Check(record.szSavePath().size() <= 2 * layout::param::kSzSavePath.width / 2, "a path is cut to its field");

  const p2p::TaskParams params = p2p::ReadTaskParams(block);
  Check(params.resume == resume && params.disable_auto_rename == no_rename,
        "the engine reads the same flags");
  if (CleanGbk(name) && name.size() <= 259) {
    Check(params.file_name == morvalin::GbkToUtf8(name), "the engine reads the same name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t width = input.ConsumeIntegralInRange<std::size_t>(0, 600);
  const std::string field_bytes = input.ConsumeRandomLengthString(600);
  const std::string text = input.ConsumeRandomLengthString(700);
  TextField(width, field_bytes, text);

  const std::string gbk = input.ConsumeRandomLengthString(300);
  const std::string units = morvalin::AnsiToUtf16(gbk, morvalin::kCodePageGbk);
  // The text ends at its first zero byte, as a C string does.
  const bool empty = gbk.empty() || gbk[0] == '\0';
  Check(units.empty() == empty && units.size() % 2 == 0, "UTF-16 texts are whole units");
  Check(empty || units.compare(units.size() - 2, 2, std::string(2, '\0')) == 0,
        "UTF-16 texts end in a zero unit");
  morvalin::Utf16ToAnsi(gbk, morvalin::kCodePageGbk);

  ParamBlockRoundTrip(input);
  InfoBlockRoundTrip(input);
  ReadParamBlock(input.ConsumeRemainingBytesAsString());
  return 0;
}
