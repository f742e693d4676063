#!/usr/bin/env bash
# Line coverage that a fuzz target's corpus reaches, measured with clang's source-based coverage in a
# separate build under build-fuzz-cov/.
#
#   scripts/fuzz-coverage.sh TARGET [PATH_REGEX]
#
# Runs every input of build-fuzz/corpus/TARGET and build-fuzz/seeds/TARGET once and prints llvm-cov's
# report for the sources whose path matches PATH_REGEX (default: all of ours but fuzz/), with their
# lines covered in all.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
root=$PWD
target=$1
only=${2:-}
dir=$root/build-fuzz-cov
configure_fuzz_build "$dir" "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate"
cmake --build "$dir" --target "$target"

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
if [[ -z ${TMPDIR:-} && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
inputs=()
for d in "$root/build-fuzz/corpus/$target" "$root/build-fuzz/seeds/$target"; do
  [[ -d $d ]] && inputs+=("$d")
done
LLVM_PROFILE_FILE="$profiles/%p.profraw" ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0 \
  "$dir/fuzz/$target" -runs=0 "${inputs[@]}" 2>&1 | grep -E "^(INFO: seed corpus|#)" | tail -2
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
# Line coverage per file whose path matches, and in all.
llvm-cov export "$dir/fuzz/$target" -instr-profile="$profiles/merged.profdata" -summary-only |
  python3 -c '
import json, os, re, sys
only = re.compile(sys.argv[1] or r"^(?!/usr/)")
total = covered = 0
for f in json.load(sys.stdin)["data"][0]["files"]:
    name = os.path.normpath(f["filename"])
    name = os.path.relpath(name, sys.argv[2]) if name.startswith(sys.argv[2] + "/") else name
    if name.startswith("fuzz/") or not only.search(name):
        continue
    count, hit = f["summary"]["lines"]["count"], f["summary"]["lines"]["covered"]
    total += count
    covered += hit
    print("%-40s %6d of %6d lines  %5.1f%%" % (name, hit, count, 100 * hit / max(count, 1)))
if total:
    print("%-40s %6d of %6d lines  %5.1f%%" % ("all", covered, total, 100 * covered / total))
' "$only" "$root"
