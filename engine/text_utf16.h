#pragma once
// Conversions between the system's code-page texts and the UTF-16LE texts of the engine records.
#include <string>
#include <string_view>

namespace morvalin {

// Text in `code_page` to UTF-16LE bytes with a terminating zero unit; the text ends at its first zero
// byte, and an empty text gives empty bytes.
std::string AnsiToUtf16(std::string_view text, int code_page);
// The text of a UTF-16LE field (up to its first zero unit, never past the bytes given), as text in
// `code_page`.
std::string Utf16ToAnsi(std::string_view bytes, int code_page);
// AnsiToUtf16 from code page 936.
std::string GbkToUtf16(std::string_view text);

}  // namespace morvalin
