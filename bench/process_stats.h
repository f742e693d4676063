#pragma once
// What a benchmark reads about its own process from the kernel: CPU time (the whole process and the
// main thread alone) and memory (resident now and at its peak).
#include <string_view>

namespace morvalin::bench {

double ProcessCpuSeconds();     // user + system, every thread
double MainThreadCpuSeconds();  // user + system of the thread that runs main()
// User + system of the first thread named `name` (its comm, as pthread_setname_np sets it); 0 when
// there is none.
double NamedThreadCpuSeconds(std::string_view name);
double ResidentMebibytes();      // VmRSS
double PeakResidentMebibytes();  // VmHWM

}  // namespace morvalin::bench
