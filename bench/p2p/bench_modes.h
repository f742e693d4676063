#pragma once
// The engine benchmarks, one function per mode of p2p_bench; each returns the program's exit code,
// which is not 0 only when the benchmark could not run (a goal missed is printed, not failed).
#include <cstddef>

namespace morvalin::test {

// Downloads a generated file of `megabytes` MiB from nginx with `curl -o` and through p2p.so, in
// alternating order, `rounds` times, into $TMPDIR; prints the medians and their ratio.
int Throughput(std::size_t megabytes, int rounds);
// Holds the limit at each of `rates` KB/s for `seconds` and prints the bytes reported done over every
// 10 s window (and every 60 s window, when the run is long enough) against the limit.
int Limit(const int* rates, std::size_t count, int seconds);
// Changes the limit while a download runs and prints how soon the reported rate follows.
int LimitChange();
// The time from the start call to the request's arrival at nginx: with the engine idle, just after
// another download finished, and while another download runs under a limit; `rounds` starts of each.
int FirstRequest(int rounds);
// CPU of the engine thread over `seconds` with nothing running, with paused tasks, and with one task
// under a limit.
int IdleCpu(int seconds);
// `queued` tasks started at once from a slow server, a server that sends a byte a second, and 1,000
// tasks that fail at once: how long queries take meanwhile, and the memory a queued task takes.
int BadInput(int queued);

}  // namespace morvalin::test
