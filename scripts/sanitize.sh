#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers; any report fails the run.
#
#   scripts/sanitize.sh [address|thread|all]     (default: all)
#
# address: the whole suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in
#          build-asan/.
# thread:  the threaded tests (engine library, engine binding, task logic, resolving and the batch
#          window, the fixture server) under ThreadSanitizer, in build-tsan/, but for the tests that
#          start a process through Qt, which the sanitizer's runtime does not survive.
#
# Reports go to files under <build>/sanitizer-reports/, so that a report in a child process (the
# converter, a probe) fails the run even where the test only sees the child's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
root=$PWD
what=${1:-all}
suppressions=$root/cmake/sanitizers

use_ccache

# The threaded tests' executables, and the tests among them that start a process.
tsan_executables=(p2p_test engine_test engine_p2p_test tasks_test tasks_real_engine_test resolve_test
                  batch_test testsupport_test)
tsan_excluded=(
  # Qt's process start forks the multi-threaded test process, and the sanitizer's runtime ends a child
  # that starts a thread before it runs the new program.
  'RealEngineTest\.DownloadsMoveToTheFinishedListAndFlashVideoEndsAsMp3'  # starts the converter
  'ProgramEndTest\.'                         # starts the batch-exit probe program
  'BatchEndToEndTest\.'                      # starts the converter
  # The batch window's steps reach the UI thread through Qt's queued calls. Qt's own libraries are not
  # instrumented, and the call's slot object is made inside Qt's inline invokeMethod before it is
  # posted: the sanitizer sees the worker's allocation and the UI thread's read with nothing between.
  'UiBridgeTest\.' 'BatchWindowTest\.' 'SlowPageTest\.'
)

configure() {
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DMORVALIN_SANITIZE=$sanitize" "${launcher[@]}" >/dev/null
}

# Runs ctest with the given arguments; fails when a test fails or any report was written.
run_tests() {
  local dir=$1
  shift
  local reports=$dir/sanitizer-reports
  rm -rf "$reports" && mkdir -p "$reports"
  local status=0
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j2 "$@" || status=$?
  # Errors and races; a warning that an allocation failed (and so returned null, as asked) is none.
  if grep -lE 'ERROR: |runtime error:|WARNING: ThreadSanitizer' "$reports"/* >/dev/null 2>&1; then
    echo "Sanitizer reports in $reports:"
    grep -lE 'ERROR: |runtime error:|WARNING: ThreadSanitizer' "$reports"/* | xargs cat
    status=1
  fi
  return $status
}

run_address() {
  local dir=build-asan
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole suite ($dir)"
  SECONDS=0
  configure $dir address,undefined
  cmake --build $dir
  echo "built in ${SECONDS}s"
  SECONDS=0
  local common="halt_on_error=1:exitcode=86:log_path=$root/$dir/sanitizer-reports/report:log_exe_name=1"
  # allocator_may_return_null: a request the allocator cannot meet gives null, as the C library does,
  # so that the code's own handling of a failed allocation runs.
  # quarantine_size_mb: the store's key derivation allocates and frees a block on each of its many
  # rounds, which pushes hundreds of MiB through the default 256 MiB quarantine and made every test
  # that opens a store take seconds; 32 MiB still keeps a freed block long enough to catch a late use.
  ASAN_OPTIONS="$common:allocator_may_return_null=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:quarantine_size_mb=32" \
  LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="$common:print_stacktrace=1:suppressions=$suppressions/ubsan.supp" \
    run_tests $dir
  echo "tests ran in ${SECONDS}s"
}

run_thread() {
  local dir=build-tsan
  echo "== ThreadSanitizer: threaded tests ($dir)"
  SECONDS=0
  configure $dir thread
  # Only what the threaded tests need: their executables, the engine library, the stand-in engines,
  # the store file and the programs they start.
  cmake --build $dir --target "${tsan_executables[@]}" p2p kestrovan store_data_file batch_exit_probe
  echo "built in ${SECONDS}s"
  SECONDS=0
  local labels exclude
  labels="^($(IFS='|'; echo "${tsan_executables[*]}"))\$"
  exclude="$(IFS='|'; echo "${tsan_excluded[*]}")"
  TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$suppressions/tsan.supp:log_path=$root/$dir/sanitizer-reports/report:log_exe_name=1" \
    run_tests $dir -L "$labels" -E "$exclude"
  echo "tests ran in ${SECONDS}s"
}

case $what in
  address) run_address ;;
  thread) run_thread ;;
  all) run_address && run_thread ;;
  *) echo "usage: $0 [address|thread|all]" >&2; exit 64 ;;
esac
