#include "platform/numbered_names.h"

namespace morvalin {
namespace {

// An extension is kept behind the number when it is at most this long (dot included).
constexpr std::size_t kMaxNumberedExtension = 16;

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

}  // namespace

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

std::string NumberedName(const std::string& name, int number, std::size_t max_bytes) {
  const std::size_t dot = name.rfind('.');
  std::string extension;
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxNumberedExtension) {
    extension = name.substr(dot);
  }
  const std::string stem = name.substr(0, name.size() - extension.size());
  const std::string suffix = " (" + std::to_string(number) + ")" + extension;
  const std::size_t room = max_bytes > suffix.size() ? max_bytes - suffix.size() : 0;
  return std::string(CutUtf8(stem, room)) + suffix;
}

}  // namespace morvalin
