#!/usr/bin/env bash
# The window and the poll at scale: showing and clearing 50,000 finished rows, CPU with 1,000 paused and
# 300 auto-started tasks, CPU and connections with 8, 300 and 1,000 tasks from a slow server, 300 small
# tasks through to the finished list; real engine library, nginx on
# 127.0.0.1, each measurement in a process of its own. Prints each figure beside its baseline.
# Usage: bench/scale/run.sh BUILD_DIR [show] [idle] [slow] [finish]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [show] [idle] [slow] [finish]}" && pwd)
shift
if [[ ! -x /usr/sbin/nginx ]]; then
  echo "skipped: the file server nginx is not installed (Debian package nginx)"
  exit 0
fi
cmake --build "$build" --target scale_bench p2p >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/scale/scale_bench" "$build/bin" "$@"
