#!/usr/bin/env bash
# Checks that every project include follows the floors of the tree: a folder may include its own
# headers and those of the folders listed for it below, nothing above. Tests, test support, test
# doubles and the tools (bench/, docs/, fuzz/) may also include the shared test support.
# Also checks that only the folders listed in `widgets` link Qt Widgets or include its headers: the
# others stay free of windows, so their logic runs without a display.
# Prints every include or link that breaks a rule and exits 1 when there is one.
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
  [tags]="base convert"  # convert: its tests build their MP3s with the converter's test support
  [tasks]="base platform text store engine_api engine convert"
  [batch]="base platform text web resolve tasks"
  [app]="base platform text web store engine_api engine resolve tasks tags batch convert"
  [testsupport]="base platform"
  [bench]="*"
  [docs]="*"
  [fuzz]="*"
  [tests]="*"
)

# The folders that may link Qt Widgets.
widgets=" batch app testsupport bench docs fuzz tests "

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

# Qt Widgets: no link in a CMake file, no include of one of its headers, outside the folders above.
widgets_dir=""
for dir in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets; do
  [[ -d "$dir" ]] && widgets_dir=$dir && break
done
while IFS= read -r file; do
  folder=${file%%/*}
  [[ "$file" == */* && "$widgets" != *" $folder "* ]] || continue
  case "$file" in
    *CMakeLists.txt | *.cmake)
      if grep -q -E 'Qt6::Widgets|COMPONENTS[^)]*Widgets' "$file"; then
        echo "$file links Qt Widgets, which $folder/ may not use"
        status=1
      fi
      ;;
    *)
      [[ -n "$widgets_dir" ]] || continue
      while IFS= read -r header; do
        if [[ "$header" == QtWidgets/* || -e "$widgets_dir/$header" ]]; then
          echo "$file includes <$header> from Qt Widgets, which $folder/ may not use"
          status=1
        fi
      done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*<\(Q[A-Za-z/]*\)>.*|\1|p' "$file" | sort -u)
      ;;
  esac
done < <(git ls-files '*.cpp' '*.h' '*CMakeLists.txt' '*.cmake')

if ((status == 0)); then
  echo "Include directions: every include follows the floors, and only the window folders use Qt Widgets."
fi
exit $status
