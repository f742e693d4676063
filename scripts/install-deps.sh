#!/usr/bin/env bash
# Installs the Debian packages that Morvalin needs to build, run, test, install and package, when they
# are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

packages=(
  g++ cmake ninja-build pkg-config clang-format
  qt6-base-dev libgl1-mesa-dev
  libcurl4-openssl-dev libsqlcipher-dev duktape-dev libaria2-0-dev zlib1g-dev
  libgtest-dev libcpp-httplib-dev curl
  nginx  # the engine benchmarks' file server (bench/p2p), started by the benchmark itself
  fonts-noto-cjk qt6-translations-l10n
  dpkg-dev desktop-file-utils appstream lintian
  libtag1-dev  # the tags written into finished tracks
  libqt6svg6   # draws the program's icon on its windows
  xdg-utils    # xdg-open: opens a finished track or its folder in the desktop's programs
)

install_missing "${packages[@]}"

# The package starts nginx as a system service where an init system runs; the benchmarks start their
# own on a loopback port, so a service that was only started by this install is stopped again.
if [[ " ${missing[*]} " == *" nginx "* ]] && command -v systemctl >/dev/null &&
  systemctl is-active --quiet nginx 2>/dev/null; then
  as_root systemctl disable --now nginx || true
fi
