#pragma once
// What a benchmark reads about its own process from the kernel: CPU time (the whole process and the
// main thread alone) and memory (resident now and at its peak).
namespace morvalin::bench {

double ProcessCpuSeconds();      // user + system, every thread
double MainThreadCpuSeconds();   // user + system of the thread that runs main()
double ResidentMebibytes();      // VmRSS
double PeakResidentMebibytes();  // VmHWM

}  // namespace morvalin::bench
