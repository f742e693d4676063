#!/usr/bin/env bash
# Installs the built program into a temporary prefix and checks it as a user meets it: the desktop entry
# and the AppStream metadata validate; the installed program, started offscreen with the prefix
# read-only and an empty home, makes the user's store from the installed template, loads its engine
# from the prefix, keeps the converter in a private folder and ends cleanly when the session asks it
# to; a damaged store and a home that cannot be written are reported, and nothing is ever written into
# the prefix or over the user's store. Last, cpack makes the Debian package, which must carry its copyright
# and changelog, and on which lintian must report no error.
# Usage: scripts/check-install.sh [build dir]     (default: build)
set -euo pipefail
build=${1:-build}
app_id=example.morvalin.Morvalin
work=$(mktemp -d "${TMPDIR:-/tmp}/morvalin-install-XXXXXX")
prefix=$work/prefix
pid=

cleanup() {
  # Only the program this script started.
  if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-install: $*" >&2
  [[ -s $work/stderr ]] && sed 's/^/  program: /' "$work/stderr" >&2
  exit 1
}

# Folders are made read-only with a read-only bind mount in a mount namespace of the program's own when
# that is possible (root ignores file modes), else with file modes.
if [[ $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
  read_only=mount
elif [[ $(id -u) -ne 0 ]]; then
  read_only=modes
else
  read_only=none
  echo "check-install: cannot make folders read-only for root here; checking the prefix by its contents only"
fi

# start <home> <runtime dir> <read-only folder>...: starts the installed program in the background.
start() {
  local home=$1 runtime=$2
  shift 2
  local env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
    LANG=C.UTF-8)
  : >"$work/stderr"
  if [[ $read_only == mount ]]; then
    local binds=
    for folder in "$@"; do
      binds+="mount --bind '$folder' '$folder' && mount -o remount,bind,ro '$folder' && "
    done
    "${env[@]}" unshare -m sh -c "${binds}exec '$prefix/bin/morvalin'" 2>"$work/stderr" &
  else
    [[ $read_only == modes ]] && chmod -R a-w "$@"
    "${env[@]}" "$prefix/bin/morvalin" 2>"$work/stderr" &
  fi
  pid=$!
}

# wait_for <description> <test command...>: waits until the test holds, up to a minute.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended before $what"
    sleep 0.1
  done
  fail "no $what after a minute"
}

# stop: asks the program to end as a session does, and expects it to end cleanly.
stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=
  [[ $status -eq 0 ]] || fail "the program ended with $status after SIGTERM"
}

contents() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/morvalin lib/morvalin/p2p.so share/morvalin/template/Data.mdb \
  "share/applications/$app_id.desktop" "share/icons/hicolor/scalable/apps/$app_id.svg" \
  "share/metainfo/$app_id.metainfo.xml"; do
  [[ -f $prefix/$file ]] || fail "not installed: $file"
done
desktop-file-validate "$prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"
installed=$(contents "$prefix")

# First start: an empty home, a private runtime folder.
home=$work/home
runtime=$work/runtime
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
store=$home/.local/share/morvalin/Data.mdb
converter=$runtime/morvalin/zaruzuv3.exe
start "$home" "$runtime" "$prefix"
wait_for "store in the user's data folder" test -f "$store"
wait_for "converter file in the private folder" test -f "$converter"
wait_for "engine library loaded from the prefix" grep -q "$prefix/lib/morvalin/p2p.so" "/proc/$pid/maps"
[[ $(stat -c %a "$runtime/morvalin") == 700 ]] || fail "the converter's folder is not private"
stop
cmp -s "$store" "$prefix/share/morvalin/template/Data.mdb" || fail "the store is not the installed template"
[[ ! -e $converter ]] || fail "the converter file was left behind"

# A damaged store is said to be so and left as it is.
[[ $read_only == modes ]] && chmod -R u+w "$home"
head -c 8192 /dev/zero | tr '\0' 'Z' >"$store"
damaged=$(sha256sum <"$store")
start "$home" "$runtime" "$prefix"
wait_for "report of the damaged store" grep -q "无法打开数据库" "$work/stderr"
stop
[[ $(sha256sum <"$store") == "$damaged" ]] || fail "the damaged store was written over"

# A home that cannot be written: said, and nothing written anywhere else.
if [[ $read_only != none ]]; then
  [[ $read_only == modes ]] && chmod -R u+w "$home"
  rm -rf "$home/.local"
  start "$home" "$runtime" "$prefix" "$home"
  wait_for "report of the data folder" grep -q "无法创建数据文件夹" "$work/stderr"
  stop
  [[ ! -e $home/.local ]] || fail "something was written into the read-only home"
fi

[[ $(contents "$prefix") == "$installed" ]] || fail "the program wrote into the installed prefix"

# The Debian package: its dependencies come from the binaries.
rm -f "$work/stderr"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
package=$(find "$work/deb" -maxdepth 1 -name 'morvalin_*.deb' -print -quit)
[[ -n $package ]] || fail "cpack made no Debian package"
depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6widgets6 libsqlcipher0 libaria2-0 libqt6svg6; do
  [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
files=$(dpkg-deb -c "$package")
[[ $files == *"/usr/lib/morvalin/p2p.so"* ]] || fail "the package lacks the engine library"
for doc in copyright changelog.gz; do
  [[ $files == *"/usr/share/doc/morvalin/$doc"* ]] || fail "the package lacks usr/share/doc/morvalin/$doc"
done
# The package by Debian's rules: lintian may warn, but reports no error.
if command -v lintian >/dev/null; then
  lintian_report=$(lintian --tag-display-limit 0 "$package" 2>&1 || true)
  [[ -n $lintian_report ]] && sed 's/^/  lintian: /' <<<"$lintian_report"
  ! grep -q '^E: ' <<<"$lintian_report" || fail "lintian reports errors on the package"
else
  fail "lintian is missing (scripts/install-deps.sh installs it)"
fi
echo "check-install: the installed program works from a read-only prefix with the user's own folders"
