#pragma once
// The batch over a distant site: 300 play-page lines on three hosts whose every page answers 0.2 s late.
#include <string>

namespace morvalin {

// Runs `rounds` rounds against fixture servers on 127.0.0.1 and prints the medians beside the time the
// same pages take one after another. False when a round did not end with every track finished.
bool RunLatencyCase(const std::string& run_dir, int rounds);

}  // namespace morvalin
