#!/usr/bin/env bash
# Line coverage that a fuzz target's corpus reaches, measured with clang's source-based coverage in a
# separate build under build-fuzz-cov/.
#
#   scripts/fuzz-coverage.sh TARGET [SOURCE_DIR_REGEX]
#
# Runs every input of build-fuzz/corpus/TARGET and build-fuzz/seeds/TARGET once and prints llvm-cov's
# report for the sources whose path matches SOURCE_DIR_REGEX (default: all of ours but fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
target=$1
only=${2:-}
dir=$root/build-fuzz-cov
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
fi
if [[ ! -f $dir/CMakeCache.txt ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVALIN_FUZZ=ON -DBUILD_TESTING=OFF \
    "${launcher[@]}" >/dev/null
fi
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
ignore='(/usr/|/fuzz/|/build)'
args=(-instr-profile="$profiles/merged.profdata" -ignore-filename-regex="$ignore")
if [[ -n $only ]]; then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -E "$only" | sed "s|^|$root/|")
  llvm-cov report "$dir/fuzz/$target" "${args[@]}" "${sources[@]}"
else
  llvm-cov report "$dir/fuzz/$target" "${args[@]}"
fi
