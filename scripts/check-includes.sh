#!/usr/bin/env bash
# Checks that every project include follows the floors of the tree: a folder may include its own
# headers and those of the folders listed for it below, nothing above. Tests, test support, test
# doubles and the tools (bench/, docs/, fuzz/) may also include the shared test support.
# Prints every include that breaks the rule and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [base]=""
  [platform]="base"
  [text]="base platform"
  [web]="base platform text"
  [store]="base platform"
  [engine_api]="base"
  [engine]="base platform engine_api"
  [p2p]="base platform engine_api"
  [convert]="base"
  [resolve]="base platform text web"
  [tasks]="base platform text store engine_api engine convert"
  [app]="base platform text web store engine_api engine resolve tasks convert"
  [testsupport]="base platform"
  [bench]="*"
  [docs]="*"
  [fuzz]="*"
  [tests]="*"
)

is_test_file() {
  case "$1" in
    *_test.cpp | *_test.h | *test_support* | *test_fixture* | *_testing* | *fake_* | *_probe.cpp | *memory_task_window* | *stub_engine*) return 0 ;;
  esac
  return 1
}

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  [[ -v "allowed[$folder]" ]] || continue
  rule=${allowed[$folder]}
  [[ "$rule" == "*" ]] && continue
  extra=""
  is_test_file "$file" && extra="testsupport"
  while IFS= read -r target; do
    [[ "$target" == "$folder" ]] && continue
    ok=0
    for a in $rule $extra; do
      [[ "$a" == "$target" ]] && ok=1 && break
    done
    if ((ok == 0)); then
      echo "$file includes $target/, which $folder/ may not use"
      status=1
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_0-9]*\)/.*|\1|p' "$file" | sort -u)
done < <(git ls-files '*.cpp' '*.h' '*.c' '*.S.in')

if ((status == 0)); then
  echo "Include directions: every include follows the floors."
fi
exit $status
