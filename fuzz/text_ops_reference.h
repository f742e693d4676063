#pragma once
// Plain, slow reference versions of the text operations on code-page-936 byte strings, written from
// their contract alone: a text is cut into characters from its first byte (a lead byte 0x81..0xFE
// with a byte after it makes a two-byte character), and a search only tries the characters' starts.
// The fuzz target compares the real operations with these.
#include <string>
#include <vector>

namespace morvalin::reference {

// The start of every character of `text` parsed from byte `from` on.
std::vector<std::size_t> CharacterStarts(const std::string& text, std::size_t from = 0);

int Find(const std::string& text, const std::string& what, int start, bool ignore_case);
int FindLast(const std::string& text, const std::string& what);
std::string Trim(const std::string& text);
std::string RemoveBlanks(const std::string& text);
std::vector<std::string> Split(const std::string& text, const std::string& separator);
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to,
                       bool ignore_case);
std::string ToLowerAscii(const std::string& text);
std::string TextBetween(const std::string& text, const std::string& left, const std::string& right, int start,
                        bool ignore_case);

}  // namespace morvalin::reference
