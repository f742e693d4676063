/*
 * Loads p2p.so once and gives tests byte-level records to hand it: ParamBlock builds task
 * parameters and InfoBlock receives what a query writes, both through the layout offsets and the
 * byte codec. Query, QueryUntil and WaitUntil poll the library every 20 ms up to a deadline. A
 * test checks P2p().error first, because when it is set some or all function pointers are null.
 */
#include "p2p/p2p_test_support.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/byte_codec.h"
#include "engine_api/record_fields.h"
#include "engine_api/record_layout.h"

namespace morvalin::test {
namespace {

namespace param = layout::param;
namespace info = layout::info;

template <typename Fn>
void Resolve(void* library, const char* name, Fn* target, std::string* error) {
  *target = reinterpret_cast<Fn>(dlsym(library, name));
  // Only the first missing name is kept, so the message names the earliest gap in the list below.
  if (!*target && error->empty()) *error = std::string("missing function ") + name;
}

P2pApi Load() {
  P2pApi api;
  const std::string path = std::string(MORVALIN_RUN_DIR) + "/p2p.so";
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than at
  // the first call; the handle is never closed.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    api.error = std::string("cannot load ") + path + ": " + dlerror();
    return api;
  }
  Resolve(library, "XL_Init", &api.Init, &api.error);
  Resolve(library, "XL_UnInit", &api.UnInit, &api.error);
  Resolve(library, "XL_CreateTask", &api.CreateTask, &api.error);
  Resolve(library, "XL_StartTask", &api.StartTask, &api.error);
  Resolve(library, "XL_StopTask", &api.StopTask, &api.error);
  Resolve(library, "XL_DeleteTask", &api.DeleteTask, &api.error);
  Resolve(library, "XL_DelTempFile", &api.DelTempFile, &api.error);
  Resolve(library, "XL_QueryTaskInfoEx", &api.QueryTaskInfoEx, &api.error);
  Resolve(library, "XL_SetSpeedLimit", &api.SetSpeedLimit, &api.error);
  return api;
}

}  // namespace

const P2pApi& P2p() {
  // A function-local static: loaded on the first call, once per process, and the language makes
  // that first initialisation happen once even with concurrent callers.
  static const P2pApi api = Load();
  return api;
}

std::string Utf16Le(const std::u16string& text) {
  // Two bytes per unit, low byte first: u"A" becomes the bytes 0x41 0x00.
  std::string units(2 * text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) bytes::StoreLE(bytes::AsWritableBytes(units), 2 * i, text[i]);
  return units;
}

std::u16string FromUtf16Le(const unsigned char* field, std::size_t width) {
  // Utf16FieldText stops at the first zero unit or at the field's width, so a field with no
  // terminator yields only its own bytes.
  const std::span<const std::uint8_t> units = layout::Utf16FieldText({field, width});
  std::u16string text;
  for (std::size_t i = 0; i < units.size(); i += 2) text.push_back(bytes::LoadLE<char16_t>(units, i));
  return text;
}

ParamBlock::ParamBlock(const std::u16string& url, const std::u16string& file_name,
                       const std::u16string& save_path, bool disable_auto_rename, bool is_resume)
    : bytes_(param::kCapacity, 0) {
  SetText(param::kSzTaskUrl.offset, param::kSzTaskUrl.width, url);
  SetText(param::kSzFilename.offset, param::kSzFilename.width, file_name);
  SetText(param::kSzSavePath.offset, param::kSzSavePath.width, save_path);
  bytes_[param::kNReserved1.offset] = 5;
  bytes_[param::kDisableAutoRename.offset] = disable_auto_rename ? 1 : 0;
  bytes_[param::kIsResume.offset] = is_resume ? 1 : 0;
}

void ParamBlock::SetText(std::size_t offset, std::size_t width, const std::u16string& text) {
  // kToField lets a text fill its whole field with no zero unit after it, unlike the engine's own
  // writes, which keep one.
  layout::WriteUtf16Field(std::span(bytes_).subspan(offset, width), bytes::AsBytes(Utf16Le(text)),
                          layout::Utf16Cut::kToField);
}

void ParamBlock::Fill(std::size_t offset, std::size_t width, unsigned char byte) {
  std::fill_n(bytes_.begin() + offset, width, byte);
}

// If a query writes nothing, the getters read marker bytes: stat() then returns 0xCCCCCCCC as an
// int32, -858993460.
InfoBlock::InfoBlock() : bytes_(info::kCapacity, kMarker) {}

std::int32_t InfoBlock::stat() const { return bytes::LoadLE<std::int32_t>(bytes_, info::kStat.offset); }
std::int32_t InfoBlock::fail_code() const {
  return bytes::LoadLE<std::int32_t>(bytes_, info::kFailCode.offset);
}
std::u16string InfoBlock::szFilename() const {
  return FromUtf16Le(bytes_.data() + info::kSzFilename.offset, info::kSzFilename.width);
}
std::int64_t InfoBlock::nTotalSize() const {
  return bytes::LoadLE<std::int64_t>(bytes_, info::kNTotalSize.offset);
}
std::int64_t InfoBlock::nTotalDownload() const {
  return bytes::LoadLE<std::int64_t>(bytes_, info::kNTotalDownload.offset);
}
float InfoBlock::fPercent() const { return bytes::LoadFloatLE(bytes_, info::kFPercent.offset); }
std::int32_t InfoBlock::nSpeed() const { return bytes::LoadLE<std::int32_t>(bytes_, info::kNSpeed.offset); }

InfoBlock Query(std::uint32_t handle, std::int32_t* result) {
  InfoBlock block;
  const std::int32_t r = P2p().QueryTaskInfoEx(handle, block.data());
  if (result) *result = r;
  return block;
}

InfoBlock QueryUntil(std::uint32_t handle, const std::function<bool(const InfoBlock&)>& done,
                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    InfoBlock block = Query(handle);
    // done is checked before the deadline, so a matching block is returned even when time has run
    // out; on timeout the block fails done and the caller's expectation reports it.
    if (done(block) || std::chrono::steady_clock::now() > deadline) return block;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A condition that already holds returns at once; with the defaults, about 1500 checks are made
  // before false.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string PatternData(std::size_t size, std::uint32_t seed) {
  std::string data(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    // Each byte is the top 8 bits of the state, which change more from step to step than its low
    // bits.
    c = static_cast<char>(state >> 24);
  }
  return data;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, so a comparison with the expected data
  // fails instead of throwing.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> ListDir(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> names;
  std::error_code ec;
  // The error_code form turns a missing directory into an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvalin::test
