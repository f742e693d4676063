#include "p2p/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace morvalin::p2p {
namespace {

// An extension is kept whole when a long name is cut, if it is at most this long (dot included).
constexpr std::size_t kMaxKeptExtension = 16;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character that starts at `at`, or 1 when the bytes there are not a valid
// character: a stray byte is then a piece of its own, which a cut may end after.
std::size_t PieceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 1;
  unsigned char low = 0x80;  // the range the first continuation byte must lie in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  if (length > text.size() - at) return 1;
  if (byte(at + 1) < low || byte(at + 1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuationByte(byte(at + i))) return 1;
  }
  return length;
}

// `text` cut to at most `limit` bytes without splitting a valid UTF-8 character. Bytes that are not
// part of one are cut like single characters, so a name that is not UTF-8 keeps all it can.
std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  for (;;) {
    const std::size_t next = end + PieceLength(text, end);
    if (next > limit) break;
    end = next;
  }
  return text.substr(0, end);
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (safe == "." || safe == "..") return std::string(safe.size(), '_');
  if (safe.size() <= kMaxFileNameBytes) return safe;

  const std::size_t dot = safe.rfind('.');
  std::string_view extension;
  if (dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxKeptExtension) {
    extension = std::string_view(safe).substr(dot);
  }
  std::string_view stem = std::string_view(safe).substr(0, safe.size() - extension.size());
  std::string cut(CutUtf8(stem, kMaxFileNameBytes - extension.size()));
  cut += extension;
  return cut;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string ComparablePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  return absolute.lexically_normal().string();
}

std::string FileKey(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(ComparablePath(path), ec);
  return ec ? ComparablePath(path) : resolved.string();
}

bool DeleteTempFiles(const std::string& path) {
  if (path.empty()) return false;
  const std::string control = path + std::string(kControlSuffix);
  if (::unlink(control.c_str()) != 0) return false;
  ::unlink(path.c_str());
  return true;
}

}  // namespace morvalin::p2p
