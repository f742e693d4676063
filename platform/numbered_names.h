#pragma once
// File names made of other names: a name cut to a byte limit without splitting a UTF-8 character, and
// the numbered name "stem (n).ext" that a file takes when its own name is taken.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvalin {

// `text` cut to at most `limit` bytes without splitting a valid UTF-8 character. Bytes that are not
// part of one are cut like single characters, so a name that is not UTF-8 keeps all it can.
std::string_view CutUtf8(std::string_view text, std::size_t limit);

// "stem (n).ext" for `name` ("name (n)" without an extension; an extension longer than 16 bytes counts
// as part of the stem), the stem cut by whole UTF-8 characters so that the result keeps within
// `max_bytes`.
std::string NumberedName(const std::string& name, int number, std::size_t max_bytes);

}  // namespace morvalin
