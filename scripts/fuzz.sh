#!/usr/bin/env bash
# Runs a libFuzzer target for a number of seconds, in a clang build under build-fuzz/.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer flags...]
#   scripts/fuzz.sh all SECONDS [libFuzzer flags...]        (every target in turn)
#
# Targets: converter_fuzz, text_ops_fuzz, web_helpers_fuzz, script_unescape_fuzz, engine_records_fuzz.
# The first run configures and builds build-fuzz/ and makes the seed corpus (fuzz/make-seeds.sh). What
# a run finds grows build-fuzz/corpus/TARGET/, which later runs start from. A crash, leak, sanitizer
# report or broken promise stops the target, leaves the input in build-fuzz/crashes/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
root=$PWD
dir=$root/build-fuzz
all_targets=(converter_fuzz text_ops_fuzz web_helpers_fuzz script_unescape_fuzz engine_records_fuzz)
if (($# < 2)); then
  echo "usage: $0 TARGET|all SECONDS [libFuzzer flags...]" >&2
  exit 64
fi
target=$1
seconds=$2
shift 2
if [[ $target == all ]]; then
  targets=("${all_targets[@]}")
else
  targets=("$target")
fi

configure_fuzz_build "$dir"
cmake --build "$dir" --target fuzzers
[[ -d $dir/seeds ]] || "$root/fuzz/make-seeds.sh" "$dir"

# The converter writes its files under TMPDIR: memory is faster than a disk.
if [[ -z ${TMPDIR:-} && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

mkdir -p "$dir/crashes" "$dir/logs"
# fuzz_one TARGET: one target's run, its output in build-fuzz/logs/TARGET.log (and on the terminal when
# it is the only target, as in a long campaign).
fuzz_one() {
  local t=$1
  local corpus=$dir/corpus/$t
  mkdir -p "$corpus" "$dir/seeds/$t"
  local dict=()
  [[ -f $root/fuzz/dictionaries/$t.dict ]] && dict=(-dict="$root/fuzz/dictionaries/$t.dict")
  "$dir/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$dir/crashes/$t-" "${dict[@]}" "${extra[@]}" "$corpus" "$dir/seeds/$t" \
    2>&1 | if ((${#targets[@]} == 1)); then tee "$dir/logs/$t.log"; else cat >"$dir/logs/$t.log"; fi
}

# Each libFuzzer process uses one core: the targets run as many at a time as there are cores.
extra=("$@")
slots=$(nproc)
status=0
declare -A running=()
# finish_one PID STATUS: reports the target that process ran.
finish_one() {
  local pid=$1 rc=$2 t=${running[$1]}
  unset "running[$pid]"
  echo "== $t for ${seconds}s: $([[ $rc -eq 0 ]] && echo passed || echo "FAILED ($rc)")"
  if [[ $rc -ne 0 ]]; then
    cat "$dir/logs/$t.log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$dir/logs/$t.log" || true
  fi
}
for t in "${targets[@]}"; do
  while ((${#running[@]} >= slots)); do
    rc=0
    wait -n -p done_pid "${!running[@]}" || rc=$?
    finish_one "$done_pid" "$rc"
  done
  fuzz_one "$t" &
  running[$!]=$t
done
while ((${#running[@]} > 0)); do
  rc=0
  wait -n -p done_pid "${!running[@]}" || rc=$?
  finish_one "$done_pid" "$rc"
done
exit $status
