/*
 * Converts between code-page text and the UTF-16LE bytes of engine record fields, leaving the
 * encoding itself to ConvertCodePage.
 */
#include "engine/text_utf16.h"

#include "base/byte_codec.h"
#include "engine_api/record_fields.h"
#include "platform/code_page.h"

namespace morvalin {

std::string AnsiToUtf16(std::string_view text, int code_page) {
  // The text ends at its first zero byte, as a C string would.
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return {};
  std::string bytes = ConvertCodePage(text, static_cast<CodePage>(code_page), kCodePageUtf16Le);
  // This zero unit ends the text when the field has room for it.
  bytes.append(2, '\0');
  return bytes;
}

std::string Utf16ToAnsi(std::string_view bytes, int code_page) {
  // Keeps whole units only, up to the first zero unit or the end of the bytes.
  const std::span<const std::uint8_t> units = layout::Utf16FieldText(bytes::AsBytes(bytes));
  if (units.empty()) return {};
  return ConvertCodePage(std::string_view(reinterpret_cast<const char*>(units.data()), units.size()),
                         kCodePageUtf16Le, static_cast<CodePage>(code_page));
}

std::string GbkToUtf16(std::string_view text) { return AnsiToUtf16(text, kCodePageGbk); }

}  // namespace morvalin
