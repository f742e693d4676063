#!/usr/bin/env bash
# The eight-site batch: eight play-page addresses, one per site, pasted into the batch window and its
# button pressed; the real engine library downloads them from fixture servers on loopback and the poll
# moves them to the finished list. Prints, from the button, the moment of the last media byte and of the
# eighth finished row, and the time between them against the goal of 2 s.
# Usage: bench/batch/run.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [ROUNDS]}" && pwd)
shift
cmake --build "$build" --target batch_bench >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/batch/batch_bench" "$build/bin" "$@"
