#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace morvalin {
namespace {

const char* IconvName(CodePage cp) {
  switch (cp) {
    case kCodePageGbk:
      return "CP936";
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageUtf16Le:
      return "UTF-16LE";
  }
  return "UTF-8";
}

// Length of the input character at `p` that iconv refused, so it can be replaced and skipped.
size_t BadCharLength(CodePage cp, const unsigned char* p, size_t left) {
  size_t n = 1;
  switch (cp) {
    case kCodePageGbk:
      n = (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2) ? 2 : 1;
      break;
    case kCodePageUtf16Le: {
      n = 2;
      if (left >= 4) {
        uint16_t unit = static_cast<uint16_t>(p[0] | (p[1] << 8));
        uint16_t next = static_cast<uint16_t>(p[2] | (p[3] << 8));
        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) n = 4;
      }
      break;
    }
    case kCodePageUtf8: {
      unsigned char c = p[0];
      if (c >= 0xF0 && c < 0xF8)
        n = 4;
      else if (c >= 0xE0)
        n = 3;
      else if (c >= 0xC0)
        n = 2;
      // Stop at the first byte that is not a continuation byte.
      for (size_t i = 1; i < n; ++i) {
        if (i >= left || (p[i] & 0xC0) != 0x80) {
          n = i;
          break;
        }
      }
      break;
    }
  }
  return n > left ? left : n;
}

// One open conversion per direction and thread, kept for the thread's life: opening and closing one
// per call loads and unloads glibc's converter module every time, which made each conversion cost
// tens of microseconds.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    for (auto& row : cds_) {
      for (iconv_t cd : row) {
        if (cd != kNone) iconv_close(cd);
      }
    }
  }

  // The descriptor for `from` -> `to` in its initial state; kNone when iconv cannot convert.
  iconv_t Get(CodePage from, CodePage to) {
    iconv_t& cd = cds_[Index(from)][Index(to)];
    if (cd == kNone) {
      cd = iconv_open(IconvName(to), IconvName(from));
    } else {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return cd;
  }

  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  static int Index(CodePage cp) { return cp == kCodePageGbk ? 0 : cp == kCodePageUtf8 ? 1 : 2; }
  iconv_t cds_[3][3] = {{kNone, kNone, kNone}, {kNone, kNone, kNone}, {kNone, kNone, kNone}};
};

}  // namespace

namespace {

bool IsKnown(CodePage cp) { return cp == kCodePageGbk || cp == kCodePageUtf8 || cp == kCodePageUtf16Le; }

// Appends `ascii`, a run of ASCII characters read in `from`, as `to` writes them: each character one
// byte in code page 936 and UTF-8 (the same byte), one 2-byte unit in UTF-16LE.
void AppendAscii(std::string& out, std::string_view ascii, CodePage from, CodePage to) {
  const bool wide_in = from == kCodePageUtf16Le;
  const bool wide_out = to == kCodePageUtf16Le;
  if (wide_in == wide_out) {
    out.append(ascii);
    return;
  }
  const std::size_t at = out.size();
  if (wide_in) {
    out.resize(at + ascii.size() / 2);
    for (std::size_t i = 0; i < ascii.size() / 2; ++i) out[at + i] = ascii[2 * i];
    return;
  }
  out.resize(at + ascii.size() * 2);
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    out[at + 2 * i] = ascii[i];
    out[at + 2 * i + 1] = '\0';
  }
}

// The length of the run of ASCII characters at the start of `text`, read in `from`.
std::size_t AsciiRun(std::string_view text, CodePage from) {
  std::size_t n = 0;
  if (from == kCodePageUtf16Le) {
    while (n + 1 < text.size() && static_cast<unsigned char>(text[n]) < 0x80 && text[n + 1] == '\0') n += 2;
    return n;
  }
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

// The length of the run of other characters at the start of `text`, read in `from`: up to the next
// ASCII character that starts a character of its own. A byte below 0x80 that follows a code-page-936
// lead byte is that character's second byte, so lead bytes take the next byte with them whatever it is,
// as iconv and the replacement of a bad character do; in UTF-8 a byte below 0x80 always starts a
// character (the replacement stops before it), and UTF-16LE is read in whole units (a lone last byte
// goes with the run).
std::size_t OtherRun(std::string_view text, CodePage from) {
  std::size_t n = 0;
  while (n < text.size()) {
    const auto c = static_cast<unsigned char>(text[n]);
    if (from == kCodePageUtf16Le) {
      if (n + 1 < text.size() && c < 0x80 && text[n + 1] == '\0') break;
      n += 2;
    } else if (c < 0x80) {
      break;
    } else if (from == kCodePageGbk && c >= 0x81 && c <= 0xFE) {
      n += 2;
    } else {
      ++n;
    }
  }
  return n > text.size() ? text.size() : n;
}

}  // namespace

void AppendConvertedByIconv(std::string& out, std::string_view text, CodePage from, CodePage to) {
  if (text.empty()) return;
  thread_local Converters converters;
  iconv_t cd = converters.Get(from, to);
  if (cd == Converters::kNone) return;
  const std::string_view replacement = to == kCodePageUtf16Le ? std::string_view("?\0", 2) : "?";

  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buffer[4096];
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (a character the target lacks, or invalid input) or EINVAL (cut off at the end):
    // write the replacement and go on after the offending character.
    size_t skip = BadCharLength(from, reinterpret_cast<const unsigned char*>(in), in_left);
    in += skip;
    in_left -= skip;
    out += replacement;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

void AppendConverted(std::string& out, std::string_view text, CodePage from, CodePage to) {
  if (!IsKnown(from) || !IsKnown(to)) {
    AppendConvertedByIconv(out, text, from, to);
    return;
  }
  // Most texts (addresses, paths, figures, sources) are ASCII, and most others begin or end with it
  // (a name's number and extension); the three code pages write ASCII alike, so that is copied and
  // only the part from the first other character to the end of the last goes through iconv, in one
  // call (each call costs as much as copying a hundred bytes, so ASCII between other characters is
  // left to it). The part starts and ends where iconv moves from one character to the next, so the
  // result is the one the whole text through iconv gives, replacements included.
  const std::size_t begin = AsciiRun(text, from);
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size(); at += AsciiRun(text.substr(at), from)) {
    at += OtherRun(text.substr(at), from);
    end = at;
  }
  AppendAscii(out, text.substr(0, begin), from, to);
  AppendConvertedByIconv(out, text.substr(begin, end - begin), from, to);
  AppendAscii(out, text.substr(end), from, to);
}

std::string ConvertCodePage(std::string_view text, CodePage from, CodePage to) {
  std::string out;
  // Room for the whole result at once: 936 from UTF-8 is never longer, UTF-8 from 936 at most half as
  // long again, and UTF-16LE at most twice as long as either.
  out.reserve(to == kCodePageUtf16Le ? text.size() * 2
              : to == kCodePageUtf8  ? text.size() + text.size() / 2
                                     : text.size());
  AppendConverted(out, text, from, to);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) { return ConvertCodePage(utf8, kCodePageUtf8, kCodePageGbk); }

std::string GbkToUtf8(std::string_view gbk) { return ConvertCodePage(gbk, kCodePageGbk, kCodePageUtf8); }

}  // namespace morvalin
