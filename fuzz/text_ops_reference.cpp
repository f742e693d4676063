/*
 * Implements the reference operations by first cutting a text into character starts and then
 * working only at those starts. Find, FindLast, Split and ReplaceAll test each start with
 * MatchesAt, while Trim, RemoveBlanks and ToLowerAscii walk the list that Characters builds.
 * TextBetween turns quote markers into a double quote with ReplaceAll, then uses Find twice. Find
 * and FindLast give 1-based byte positions and -1 for none. No state is kept between calls.
 */
#include "fuzz/text_ops_reference.h"

namespace morvalin::reference {
namespace {

// A lead byte starts a two-byte character only when a byte follows it (see CharacterStarts).
bool IsLead(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x81 && byte <= 0xFE;
}

// Only ASCII upper-case letters change; every other byte, lead and trail bytes included, comes
// back as it is.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether `what` stands at byte `at`: exact bytes, or with `ignore_case` single-byte characters of
// `what` compared folded and its two-byte characters exactly.
bool MatchesAt(const std::string& text, std::size_t at, const std::string& what, bool ignore_case) {
  // The length test comes first so that the byte reads below stay inside `text`; e.g. text "ab",
  // at 1, what "bc": 2 < 3 gives false.
  if (text.size() < at + what.size()) return false;
  if (!ignore_case) return text.compare(at, what.size(), what) == 0;
  // `what` is cut into characters from its own first byte, so a lead byte that ends it is compared
  // as a single byte.
  for (std::size_t j : CharacterStarts(what)) {
    const bool two_bytes = IsLead(what[j]) && j + 1 < what.size();
    if (two_bytes) {
      if (text[at + j] != what[j] || text[at + j + 1] != what[j + 1]) return false;
    } else if (Fold(text[at + j]) != Fold(what[j])) {
      return false;
    }
  }
  return true;
}

// First match at a character start, parsing characters from `from`; npos when none.
std::size_t FindFrom(const std::string& text, const std::string& what, std::size_t from, bool ignore_case) {
  // Parsing begins at `from` itself, so the caller must pass a position it treats as a character
  // start.
  for (std::size_t at : CharacterStarts(text, from)) {
    if (MatchesAt(text, at, what, ignore_case)) return at;
  }
  return std::string::npos;
}

// The text cut into characters.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  const std::vector<std::size_t> starts = CharacterStarts(text);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // The last character runs to the end of the text, which also covers a lone trailing lead byte.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    characters.push_back(text.substr(starts[i], end - starts[i]));
  }
  return characters;
}

// Tabs and line breaks are not blanks here.
bool IsBlank(const std::string& character) { return character == " " || character == "\xA1\xA1"; }

const std::string kQuoteMarker = "#\xD2\xFD\xBA\xC5";  // "#引号" in code page 936

}  // namespace

std::vector<std::size_t> CharacterStarts(const std::string& text, std::size_t from) {
  std::vector<std::size_t> starts;
  // A lead byte with nothing after it steps by one, so `i` never passes the size; e.g. bytes 41 B0
  // A1 42 give starts 0, 1, 3.
  for (std::size_t i = from; i < text.size(); i += (IsLead(text[i]) && i + 1 < text.size()) ? 2 : 1) {
    starts.push_back(i);
  }
  return starts;
}

int Find(const std::string& text, const std::string& what, int start, bool ignore_case) {
  // `start` is 1-based, and 0 or below searches from the first byte. Starts still come from a
  // parse from byte 0, so a `start` inside a two-byte character begins at the next character. For
  // example, start 3 gives from 2.
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  for (std::size_t at : CharacterStarts(text)) {
    if (at < from) continue;
    // An empty `what` matches at the first character start at or after `from`, and gives -1 past
    // the end.
    if (what.empty()) return static_cast<int>(at) + 1;
    if (MatchesAt(text, at, what, ignore_case)) return static_cast<int>(at) + 1;
  }
  return -1;
}

int FindLast(const std::string& text, const std::string& what) {
  // Unlike Find, an empty `what` gives -1.
  if (what.empty()) return -1;
  int last = -1;
  for (std::size_t at : CharacterStarts(text)) {
    // Overlapping matches count and the last one wins; case always counts here.
    if (MatchesAt(text, at, what, false)) last = static_cast<int>(at) + 1;
  }
  return last;
}

std::string Trim(const std::string& text) {
  std::vector<std::string> characters = Characters(text);
  std::size_t begin = 0;
  std::size_t end = characters.size();
  while (begin < end && IsBlank(characters[begin])) ++begin;
  while (end > begin && IsBlank(characters[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += characters[i];
  return out;
}

std::string RemoveBlanks(const std::string& text) {
  std::string out;
  for (const std::string& character : Characters(text)) {
    if (!IsBlank(character)) out += character;
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  // An empty text gives no items at all, not one empty item.
  if (text.empty()) return {};
  if (separator.empty()) return {text};
  std::vector<std::string> items;
  std::size_t from = 0;
  // A separator at the very end leaves no empty last item: ";a" gives "", "a", but "a;b;" gives
  // "a", "b".
  while (from < text.size()) {
    const std::size_t found = FindFrom(text, separator, from, false);
    if (found == std::string::npos) {
      items.push_back(text.substr(from));
      break;
    }
    items.push_back(text.substr(from, found - from));
    from = found + separator.size();
  }
  return items;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to,
                       bool ignore_case) {
  if (from.empty()) return text;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t found = FindFrom(text, from, pos, ignore_case);
    if (found == std::string::npos) break;
    out += text.substr(pos, found - pos) + to;
    // Matches never overlap: "aaa" with "aa" replaced by "b" gives "ba".
    pos = found + from.size();
  }
  if (pos < text.size()) out += text.substr(pos);
  return out;
}

std::string ToLowerAscii(const std::string& text) {
  std::string out;
  // Only single-byte characters fold, so a trail byte in the A..Z range stays as it is.
  for (const std::string& character : Characters(text))
    out += character.size() == 1 ? std::string(1, Fold(character[0])) : character;
  return out;
}

std::string TextBetween(const std::string& text, const std::string& left, const std::string& right, int start,
                        bool ignore_case) {
  const std::string left_marker = ReplaceAll(left, kQuoteMarker, "\"", false);
  const std::string right_marker = ReplaceAll(right, kQuoteMarker, "\"", false);
  const int left_at = Find(text, left_marker, start, ignore_case);
  if (left_at == -1) return {};
  // The 1-based position just past the left marker. The right marker is searched from here:
  // "a[x]b" with "[" and "]" gives left_at 2, value_at 3, right_at 4 and "x".
  const int value_at = left_at + static_cast<int>(left_marker.size());
  const int right_at = Find(text, right_marker, value_at, ignore_case);
  if (right_at == -1) return {};
  return text.substr(static_cast<std::size_t>(value_at) - 1, static_cast<std::size_t>(right_at - value_at));
}

}  // namespace morvalin::reference
