#!/usr/bin/env bash
# Installs the Debian packages that Morvalin needs to build, run, test, install and package, when they
# are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format
  qt6-base-dev libgl1-mesa-dev
  libcurl4-openssl-dev libsqlcipher-dev duktape-dev libaria2-0-dev zlib1g-dev
  libgtest-dev libcpp-httplib-dev curl
  nginx  # the engine benchmarks' file server (bench/p2p), started by the benchmark itself
  fonts-noto-cjk qt6-translations-l10n
  dpkg-dev desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The package starts nginx as a system service where an init system runs; the benchmarks start their
# own on a loopback port, so a service that was only started by this install is stopped again.
if [[ " ${missing[*]} " == *" nginx "* ]] && command -v systemctl >/dev/null &&
  systemctl is-active --quiet nginx 2>/dev/null; then
  "${sudo[@]}" systemctl disable --now nginx || true
fi
