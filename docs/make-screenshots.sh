#!/usr/bin/env bash
# Redraws docs/main-window.png and docs/batch-window.png with the offscreen platform.
# Usage: docs/make-screenshots.sh <build dir>
#        docs/make-screenshots.sh <build dir> --full <output dir>
# The second form draws the main window's four tabs with both lists full (for checking the layout)
# into <output dir> instead.
set -euo pipefail
build=${1:?build directory}
docs=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target window_screenshots
if [[ ${2:-} == --full ]]; then
  out=${3:?output directory}
  mkdir -p "$out"
  QT_QPA_PLATFORM=offscreen "$build/docs/window_screenshots" "$out" --full
else
  QT_QPA_PLATFORM=offscreen "$build/docs/window_screenshots" "$docs"
fi
