/*
 * Builds and accesses the two records handed to the engine, the task parameter block and the task
 * info block, each backed by a FieldLayoutBuffer that the record owns. Build creates a fresh block
 * of the layout's capacity, adds each field of the layout and seeds the chosen ones with initial
 * bytes. If any step fails, the buffer is left without a block, and BlockAddress then gives null.
 * Typed accessors read and write one field by name through the buffer, converting little-endian
 * integers, floats, flags and UTF-16 text in code page 936. Destroy drops the buffer, and a later
 * Build makes a new one.
 */
#include "engine/task_records.h"

#include <bit>
#include <optional>

#include "base/byte_codec.h"
#include "engine/field_layout_buffer.h"
#include "engine/text_utf16.h"
#include "engine_api/record_fields.h"
#include "engine_api/record_layout.h"
#include "platform/code_page.h"

namespace morvalin {
namespace {

// The code page the records' texts are given in: the system's ANSI code page, 936 everywhere here.
constexpr int kAnsiCodePage = kCodePageGbk;

using layout::Field;

// A one-byte string, used as the initial bytes of flags and fixed single-byte values.
std::string Byte(unsigned char value) { return std::string(1, static_cast<char>(value)); }

// The bytes of a field of `width` bytes holding the little-endian `value`.
std::string Encoded(std::uint64_t value, std::size_t width) {
  // StoreLE writes exactly `width` bytes at offset 0; for example, value 2 with width 4 gives 02
  // 00 00 00.
  std::string bytes(width, '\0');
  bytes::StoreLE(bytes::AsWritableBytes(bytes), 0, width, value);
  return bytes;
}

// The bytes of a UTF-16LE field of `width` bytes holding `text`, cut to the field, the rest cleared.
std::string TextField(std::string_view text, std::size_t width) {
  // The text is converted from kAnsiCodePage to UTF-16 first, so the cut to the field is measured
  // in UTF-16 bytes, not ANSI bytes.
  std::string bytes(width, '\0');
  layout::WriteUtf16Field(bytes::AsWritableBytes(bytes), bytes::AsBytes(AnsiToUtf16(text, kAnsiCodePage)),
                          layout::Utf16Cut::kToField);
  return bytes;
}

// Lays out `fields` in a fresh block of `capacity` bytes, each with the initial bytes `initial` gives
// it (none when it gives nothing). On any failure the buffer is left without a block.
template <typename Fields, typename Initial>
void* LayOut(FieldLayoutBuffer& buffer, std::size_t capacity, const Fields& fields, Initial initial) {
  // Release after a failed Create drops any block kept from an earlier Build, so BlockAddress
  // gives null rather than a stale block.
  if (!buffer.Create(FieldLayoutBuffer::kDefaultAlignment, FieldLayoutBuffer::kDefaultFillByte, capacity)) {
    buffer.Release();
    return nullptr;
  }
  for (const Field& field : fields) {
    // AddField receives only the field's name and width; field.offset serves only the callback, to
    // pick the content.
    const std::optional<std::string> bytes = initial(field);
    const bool added = bytes ? buffer.AddField(field.name, static_cast<std::int32_t>(field.width), *bytes)
                             : buffer.AddField(field.name, static_cast<std::int32_t>(field.width));
    if (!added) {
      buffer.Release();
      return nullptr;
    }
  }
  return buffer.BlockAddress();
}

// Reads and writes of one field in its wire encoding. Without a buffer, or for a field that is not
// laid out, reads give zero values and writes give false.
std::string Bytes(const std::unique_ptr<FieldLayoutBuffer>& buffer, const Field& field) {
  return buffer ? buffer->ReadFieldBytes(field.name) : std::string();
}
bool Put(const std::unique_ptr<FieldLayoutBuffer>& buffer, const Field& field, std::string_view bytes) {
  return buffer && buffer->WriteFieldBytes(field.name, bytes);
}

template <typename T>
T ReadInteger(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f) {
  // The field is first copied out into a string, so each read decodes a snapshot of the field's
  // bytes.
  return bytes::LoadLE<T>(bytes::AsBytes(Bytes(b, f)));
}
float ReadFloat(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f) {
  return bytes::LoadFloatLE(bytes::AsBytes(Bytes(b, f)));
}
// Any non-zero content is true, whatever the field's width.
bool ReadBool(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f) {
  return layout::FlagIsSet(bytes::AsBytes(Bytes(b, f)));
}
std::string ReadText(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f) {
  return Utf16ToAnsi(Bytes(b, f), kAnsiCodePage);
}

bool WriteInt32(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f, std::int32_t v) {
  // The cast to unsigned keeps the two's-complement bytes of a negative value; for example, -1 in
  // a 4-byte field is stored as FF FF FF FF.
  return Put(b, f, Encoded(static_cast<std::uint32_t>(v), f.width));
}
bool WriteInt64(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f, std::int64_t v) {
  return Put(b, f, Encoded(static_cast<std::uint64_t>(v), f.width));
}
bool WriteFloat(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f, float v) {
  // bit_cast keeps the IEEE bits unchanged: 0.5f is 0x3F000000 and is stored as 00 00 00 3F.
  return Put(b, f, Encoded(std::bit_cast<std::uint32_t>(v), f.width));
}
// The whole field is written (1 or 0, as wide as the field), so no stale high byte can keep a false
// value reading true.
bool WriteBool(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f, bool v) {
  return Put(b, f, Encoded(v ? 1 : 0, f.width));
}
// The text is cut to the field, and the rest of the field is cleared, so that an empty or shorter text
// leaves nothing of the one it replaces.
bool WriteText(const std::unique_ptr<FieldLayoutBuffer>& b, const Field& f, std::string_view v) {
  return Put(b, f, TextField(v, f.width));
}

}  // namespace

// ---- TaskParamBlock --------------------------------------------------------------------------------

TaskParamBlock::TaskParamBlock() : buffer_(std::make_unique<FieldLayoutBuffer>()) {}
TaskParamBlock::~TaskParamBlock() = default;

// Release empties the buffer's block first, and then reset drops the buffer itself. Afterwards
// BlockAddress gives null, getters give zero values, and setters give false.
void TaskParamBlock::Destroy() {
  Release();
  buffer_.reset();
}

void* TaskParamBlock::Build(std::string_view task_url, std::string_view ref_url, std::string_view cookies,
                            std::string_view file_name, std::string_view save_path, bool is_only_original,
                            bool disable_auto_rename, bool is_resume) {
  namespace p = layout::param;
  // Recreates the buffer after Destroy, so a destroyed record can be built again.
  if (!buffer_) buffer_ = std::make_unique<FieldLayoutBuffer>();
  const auto flag = [](bool value) { return Byte(value ? 1 : 0); };
  // Content is chosen by comparing offsets, not names, so each of these layout constants must have
  // its own offset. A field whose offset matches none of them gets no initial bytes.
  return LayOut(*buffer_, p::kCapacity, p::kFields, [&](const Field& field) -> std::optional<std::string> {
    const std::size_t at = field.offset;
    if (at == p::kSzTaskUrl.offset) return TextField(task_url, field.width);
    if (at == p::kSzRefUrl.offset) return TextField(ref_url, field.width);
    if (at == p::kSzCookies.offset) return TextField(cookies, field.width);
    if (at == p::kSzFilename.offset) return TextField(file_name, field.width);
    if (at == p::kSzSavePath.offset) return TextField(save_path, field.width);
    // These two are not set by the caller: kBReserved always gets 0 and kNReserved1 gets 5, which
    // FakeEngine decodes as nReserved1 5.
    if (at == p::kBReserved.offset) return Byte(0);
    if (at == p::kIsOnlyOriginal.offset) return flag(is_only_original);
    if (at == p::kNReserved1.offset) return Byte(5);
    if (at == p::kDisableAutoRename.offset) return flag(disable_auto_rename);
    if (at == p::kIsResume.offset) return flag(is_resume);
    return std::nullopt;
  });
}

void TaskParamBlock::Release() {
  // Keeps the buffer object so that Build can reuse it; only Destroy removes it.
  if (buffer_) buffer_->Release();
}

// Null after Destroy, after Release, or after a failed Build; the engine call helpers rely on this
// to skip the call.
void* TaskParamBlock::BlockAddress() const { return buffer_ ? buffer_->BlockAddress() : nullptr; }

// Text accessors decode the UTF-16 field to code page 936 on read. On write they replace the whole
// field, and they return false when there is no buffer or the write is refused.
std::string TaskParamBlock::szTaskUrl() const { return ReadText(buffer_, layout::param::kSzTaskUrl); }
bool TaskParamBlock::szTaskUrl(std::string_view v) {
  return WriteText(buffer_, layout::param::kSzTaskUrl, v);
}
std::string TaskParamBlock::szRefUrl() const { return ReadText(buffer_, layout::param::kSzRefUrl); }
bool TaskParamBlock::szRefUrl(std::string_view v) { return WriteText(buffer_, layout::param::kSzRefUrl, v); }
std::string TaskParamBlock::szCookies() const { return ReadText(buffer_, layout::param::kSzCookies); }
bool TaskParamBlock::szCookies(std::string_view v) {
  return WriteText(buffer_, layout::param::kSzCookies, v);
}
std::string TaskParamBlock::szFilename() const { return ReadText(buffer_, layout::param::kSzFilename); }
bool TaskParamBlock::szFilename(std::string_view v) {
  return WriteText(buffer_, layout::param::kSzFilename, v);
}
std::string TaskParamBlock::szSavePath() const { return ReadText(buffer_, layout::param::kSzSavePath); }
bool TaskParamBlock::szSavePath(std::string_view v) {
  return WriteText(buffer_, layout::param::kSzSavePath, v);
}
bool TaskParamBlock::IsOnlyOriginal() const { return ReadBool(buffer_, layout::param::kIsOnlyOriginal); }
bool TaskParamBlock::IsOnlyOriginal(bool v) { return WriteBool(buffer_, layout::param::kIsOnlyOriginal, v); }
bool TaskParamBlock::DisableAutoRename() const {
  return ReadBool(buffer_, layout::param::kDisableAutoRename);
}
bool TaskParamBlock::DisableAutoRename(bool v) {
  return WriteBool(buffer_, layout::param::kDisableAutoRename, v);
}
bool TaskParamBlock::IsResume() const { return ReadBool(buffer_, layout::param::kIsResume); }
bool TaskParamBlock::IsResume(bool v) { return WriteBool(buffer_, layout::param::kIsResume, v); }

// ---- TaskInfoBlock ---------------------------------------------------------------------------------

TaskInfoBlock::TaskInfoBlock() : buffer_(std::make_unique<FieldLayoutBuffer>()) {}
TaskInfoBlock::~TaskInfoBlock() = default;

void TaskInfoBlock::Destroy() {
  Release();
  buffer_.reset();
}

void* TaskInfoBlock::Build() {
  namespace i = layout::info;
  if (!buffer_) buffer_ = std::make_unique<FieldLayoutBuffer>();
  return LayOut(*buffer_, i::kCapacity, i::kFields, [](const Field& field) -> std::optional<std::string> {
    // A freshly built info block reads stat paused and fail_code 0 before any query; every other
    // field gets no initial bytes.
    if (field.offset == i::kStat.offset) return Encoded(layout::kStatPaused, field.width);
    if (field.offset == i::kFailCode.offset) return Encoded(0, field.width);
    return std::nullopt;
  });
}

void TaskInfoBlock::Release() {
  if (buffer_) buffer_->Release();
}

void* TaskInfoBlock::BlockAddress() const { return buffer_ ? buffer_->BlockAddress() : nullptr; }

namespace i = layout::info;
// Numeric getters decode the copied field bytes as little-endian T, and setters encode at the
// field's own width.
std::int32_t TaskInfoBlock::stat() const { return ReadInteger<std::int32_t>(buffer_, i::kStat); }
bool TaskInfoBlock::stat(std::int32_t v) { return WriteInt32(buffer_, i::kStat, v); }
std::int32_t TaskInfoBlock::fail_code() const { return ReadInteger<std::int32_t>(buffer_, i::kFailCode); }
bool TaskInfoBlock::fail_code(std::int32_t v) { return WriteInt32(buffer_, i::kFailCode, v); }
std::string TaskInfoBlock::szFilename() const { return ReadText(buffer_, i::kSzFilename); }
bool TaskInfoBlock::szFilename(std::string_view v) { return WriteText(buffer_, i::kSzFilename, v); }
std::int64_t TaskInfoBlock::nTotalSize() const { return ReadInteger<std::int64_t>(buffer_, i::kNTotalSize); }
bool TaskInfoBlock::nTotalSize(std::int64_t v) { return WriteInt64(buffer_, i::kNTotalSize, v); }
std::int64_t TaskInfoBlock::nTotalDownload() const {
  return ReadInteger<std::int64_t>(buffer_, i::kNTotalDownload);
}
bool TaskInfoBlock::nTotalDownload(std::int64_t v) { return WriteInt64(buffer_, i::kNTotalDownload, v); }
float TaskInfoBlock::fPercent() const { return ReadFloat(buffer_, i::kFPercent); }
bool TaskInfoBlock::fPercent(float v) { return WriteFloat(buffer_, i::kFPercent, v); }
// FakeEngine's query never writes this field or the donation and split-speed fields below, so in
// tests they keep the bytes Build left.
std::int32_t TaskInfoBlock::nSrcTotal() const { return ReadInteger<std::int32_t>(buffer_, i::kNSrcTotal); }
bool TaskInfoBlock::nSrcTotal(std::int32_t v) { return WriteInt32(buffer_, i::kNSrcTotal, v); }
std::int32_t TaskInfoBlock::nSrcUsing() const { return ReadInteger<std::int32_t>(buffer_, i::kNSrcUsing); }
bool TaskInfoBlock::nSrcUsing(std::int32_t v) { return WriteInt32(buffer_, i::kNSrcUsing, v); }
std::int64_t TaskInfoBlock::nDonationP2P() const {
  return ReadInteger<std::int64_t>(buffer_, i::kNDonationP2P);
}
bool TaskInfoBlock::nDonationP2P(std::int64_t v) { return WriteInt64(buffer_, i::kNDonationP2P, v); }
std::int64_t TaskInfoBlock::nDonationOrgin() const {
  return ReadInteger<std::int64_t>(buffer_, i::kNDonationOrgin);
}
bool TaskInfoBlock::nDonationOrgin(std::int64_t v) { return WriteInt64(buffer_, i::kNDonationOrgin, v); }
std::int64_t TaskInfoBlock::nDonationP2S() const {
  return ReadInteger<std::int64_t>(buffer_, i::kNDonationP2S);
}
bool TaskInfoBlock::nDonationP2S(std::int64_t v) { return WriteInt64(buffer_, i::kNDonationP2S, v); }
std::int32_t TaskInfoBlock::nSpeed() const { return ReadInteger<std::int32_t>(buffer_, i::kNSpeed); }
bool TaskInfoBlock::nSpeed(std::int32_t v) { return WriteInt32(buffer_, i::kNSpeed, v); }
std::int32_t TaskInfoBlock::nSpeedP2S() const { return ReadInteger<std::int32_t>(buffer_, i::kNSpeedP2S); }
bool TaskInfoBlock::nSpeedP2S(std::int32_t v) { return WriteInt32(buffer_, i::kNSpeedP2S, v); }
std::int32_t TaskInfoBlock::nSpeedP2P() const { return ReadInteger<std::int32_t>(buffer_, i::kNSpeedP2P); }
bool TaskInfoBlock::nSpeedP2P(std::int32_t v) { return WriteInt32(buffer_, i::kNSpeedP2P, v); }
// Read as a flag, so any non-zero byte counts as usable.
bool TaskInfoBlock::bIsOriginUsable() const { return ReadBool(buffer_, i::kBIsOriginUsable); }
bool TaskInfoBlock::bIsOriginUsable(bool v) { return WriteBool(buffer_, i::kBIsOriginUsable, v); }
// Read as a raw int32 rather than a flag, so callers see the value exactly as the engine wrote it.
std::int32_t TaskInfoBlock::IsCreatingFile() const {
  return ReadInteger<std::int32_t>(buffer_, i::kIsCreatingFile);
}
bool TaskInfoBlock::IsCreatingFile(std::int32_t v) { return WriteInt32(buffer_, i::kIsCreatingFile, v); }

}  // namespace morvalin
