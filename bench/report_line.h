#pragma once
// How the benchmarks print a measured figure: the median of its rounds, one line beside its baseline,
// with its goal marked met or MISSED.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace morvalin::bench {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure beside its baseline; `goal` empty for a figure that only explains another.
inline void Line(const char* what, double figure, const char* unit, double baseline,
                 const char* baseline_what, const std::string& goal, bool met) {
  std::printf("%-38s %8.1f %-3s  baseline %8.1f %-3s (%s)", what, figure, unit, baseline, unit,
              baseline_what);
  if (!goal.empty()) std::printf("  %s: %s", goal.c_str(), met ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace morvalin::bench
