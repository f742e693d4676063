#!/usr/bin/env bash
# Engine benchmarks against nginx on 127.0.0.1 (a separate process that sends with sendfile):
#  - a download of a large file through p2p.so against `curl -o` of the same URL, alternating and
#    repeated, median of the rounds' ratios: into tmpfs (goal >= 0.95) and onto a disk, where curl's file
#    is synced as the engine's is (goal >= 0.9);
#  - the time from the start call to the request at the server: idle, just after another download,
#    and with a limited download running (goal <= 0.2 s); the engine thread's CPU while it waits;
#  - bad input: 10,000 queued tasks, a server that sends a byte a second, 1,000 tasks failing at once;
#    the longest query meanwhile (goal <= 10 ms) and the memory a queued task takes (goal <= 2 KB);
#  - the speed limit held at 200, 400 and 1024 KB/s over every 10 s window from 1 s after the first
#    bytes (with --long: over 62 s, so also every 60 s window; goal within 3%), and a change of the
#    limit while a download runs.
# Usage: bench/p2p/run.sh BUILD_DIR [--long] [MEGABYTES] [ROUNDS]   (--long: or MORVALIN_BENCH_LONG=1)
#   Files go to TMPFS_DIR (default /dev/shm) and DISK_DIR (default BUILD_DIR, which must not be tmpfs).
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [--long] [MEGABYTES] [ROUNDS]}" && pwd)
shift
long=${MORVALIN_BENCH_LONG:-0}
if [[ "${1:-}" == "--long" ]]; then
  long=1
  shift
fi
megabytes=${1:-1024}
rounds=${2:-9}
cmake --build "$build" --target p2p p2p_bench >/dev/null
bench="$build/bench/p2p/p2p_bench"

TMPDIR=${TMPFS_DIR:-/dev/shm} "$bench" throughput "$megabytes" "$rounds"
TMPDIR=${DISK_DIR:-$build} "$bench" throughput "$megabytes" "$rounds"
# The rest measures the engine, not the disk: its files go to tmpfs, where no other program's writes
# can hold it up.
export TMPDIR=${TMPFS_DIR:-/dev/shm}
"$bench" first-request 10
"$bench" idle-cpu 10
"$bench" bad-input 10000
if ((long)); then
  "$bench" limit 62 200 400 1024
else
  "$bench" limit 20 200 400 1024
fi
"$bench" limit-change
