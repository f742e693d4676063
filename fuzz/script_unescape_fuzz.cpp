// The script unescape on arbitrary reply texts: the script engine must never abort the process or grow
// without bound, plain text must come back as it went in, and decoding only ever shrinks escapes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resolve/script_unescape.h"

namespace {

void Check(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

// Characters that no escape or literal rule touches.
bool Plain(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == ',' || c == '-' || c == '_' || c == '/';
  });
}

bool HexOnly(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string digits = input.ConsumeRandomLengthString(20);
  const std::string text = input.ConsumeRemainingBytesAsString();

  // An escape decodes to at most four UTF-16 units, and so to at most eight bytes of code page 936;
  // every other byte to at most one character. Anything longer was not decoded from the text.
  const std::size_t escapes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '%'));
  const std::string unescaped = morvalin::ScriptUnescape(text);
  Check(unescaped.size() <= 2 * text.size() + 8 * escapes + 2,
        "ScriptUnescape output is bounded by its input");
  if (Plain(text)) Check(unescaped == text, "plain text comes back unchanged");
  Check(morvalin::FallbackUnescape(text).size() <= 8 * escapes,
        "FallbackUnescape keeps only decoded escapes");

  const std::int64_t value = morvalin::HexDigitsValue(digits);
  if (HexOnly(digits) && !digits.empty() && digits.size() <= 15) {
    Check(value == std::strtoll(digits.c_str(), nullptr, 16), "HexDigitsValue reads hexadecimal digits");
  }
  const std::string character = morvalin::CodeUnitToGbk(value);
  if (value > 0 && value < 0x80) Check(character == std::string(1, static_cast<char>(value)), "ASCII units");
  if (value > 0 && value <= 0xFFFF) Check(character.size() <= 2, "one unit gives one character");
  return 0;
}
