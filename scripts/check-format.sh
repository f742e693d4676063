#!/usr/bin/env bash
# Checks that every C and C++ source of the tree is formatted by its .clang-format (Debian 12's
# clang-format). Prints the files that are not and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
bad=$(clang-format --dry-run "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [[ -n "$bad" ]]; then
  echo "Not formatted by .clang-format (run: clang-format -i FILE):"
  echo "$bad"
  exit 1
fi
echo "Format: all ${#files[@]} sources follow .clang-format."
