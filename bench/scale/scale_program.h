#pragma once
// The measured side of the scale benchmark: the program as main() builds it (the real engine library,
// the global objects, the main window over a run directory), run in a process of its own so that its
// time, CPU and memory are its own. Each scenario prints "key value" lines for the parent to read.
#include <string>

namespace morvalin::bench {

// `scenario` is one of:
//   show    - start, show the window (time to its first paint, memory), then clear the finished list
//             with the question answered Yes (time from the answer to the list repainted empty);
//   idle    - start, let it settle, then CPU over ten seconds (whole process and UI thread);
//   finish  - start, then the time until `expected` rows are in the finished list, and until the engine
//             reported every restored task finished.
// Returns the process's exit code.
int RunScaleProgram(const std::string& scenario, const std::string& run_directory,
                    const std::string& engine_library, int expected);

}  // namespace morvalin::bench
