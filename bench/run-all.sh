#!/usr/bin/env bash
# Runs every benchmark: bench/<area>/run.sh BUILD_DIR for each area that has one.
# Usage: bench/run-all.sh [--long] [build-dir]   (default: build)
#   --long also runs the slow measurements (the engine's speed limit over 60 s windows); an area's
#   run.sh sees it as MORVALIN_BENCH_LONG=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ "${1:-}" == "--long" ]]; then
  export MORVALIN_BENCH_LONG=1
  shift
fi
build=$(cd "${1:-$here/../build}" && pwd)
for script in "$here"/*/run.sh; do
  echo "== $(basename "$(dirname "$script")")"
  bash "$script" "$build"
done
