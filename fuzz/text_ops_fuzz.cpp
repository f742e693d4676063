// The text operations checked against the plain reference versions in text_ops_reference.cpp, on
// arbitrary byte strings (double-byte characters cut in half, blanks of both widths, quote markers).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/text_ops_reference.h"
#include "text/text_ops.h"

namespace {

namespace ref = morvalin::reference;

void Expect(bool same, const char* operation) {
  if (same) return;
  std::fprintf(stderr, "%s differs from the reference\n", operation);
  std::abort();
}

// The leading decimal number as the C library reads it, limited to decimal spellings: the longest
// prefix of the form [blanks][sign](digits[.digits]|.digits)[e[sign]digits] read by strtod.
double ReferenceLeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const std::size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const auto digits = [&](std::size_t at) {
    std::size_t n = 0;
    while (at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9') ++n;
    return n;
  };
  const std::size_t whole = digits(i);
  i += whole;
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    fraction = digits(i + 1);
    if (whole > 0 || fraction > 0) i += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t at = i + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = digits(at);
    if (exponent > 0) i = at + exponent;
  }
  return std::strtod(text.substr(begin, i - begin).c_str(), nullptr);
}

bool SameNumber(double real, double reference) {
  if (real == reference) return true;
  // Below the normal range the C library keeps a subnormal where the operation may give 0.
  return real == 0.0 && std::fpclassify(reference) == FP_SUBNORMAL;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int start = input.ConsumeIntegralInRange<int>(-2, 40);
  const bool ignore_case = input.ConsumeBool();
  const std::string what = input.ConsumeRandomLengthString(16);
  const std::string other = input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();

  Expect(morvalin::Find(text, what, start, ignore_case) == ref::Find(text, what, start, ignore_case), "Find");
  Expect(morvalin::FindLast(text, what) == ref::FindLast(text, what), "FindLast");
  Expect(morvalin::Trim(text) == ref::Trim(text), "Trim");
  Expect(morvalin::RemoveBlanks(text) == ref::RemoveBlanks(text), "RemoveBlanks");
  Expect(morvalin::Split(text, what) == ref::Split(text, what), "Split");
  Expect(
      morvalin::ReplaceAll(text, what, other, ignore_case) == ref::ReplaceAll(text, what, other, ignore_case),
      "ReplaceAll");
  Expect(morvalin::ToLowerAscii(text) == ref::ToLowerAscii(text), "ToLowerAscii");
  Expect(morvalin::TextBetween(text, what, other, start, ignore_case) ==
             ref::TextBetween(text, what, other, start, ignore_case),
         "TextBetween");
  Expect(SameNumber(morvalin::LeadingNumber(text), ReferenceLeadingNumber(text)), "LeadingNumber");
  return 0;
}
