#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing runs need beyond scripts/install-deps.sh, when missing: clang
# with its sanitizer and libFuzzer runtimes and llvm (the symbolizer for readable reports, llvm-cov).
#
#   scripts/install-hardening-deps.sh [--ffmpeg]
#
# --ffmpeg adds ffmpeg (about 50 MB to fetch), for a seed corpus of real encoded streams; without it
# fuzz/make-seeds.sh builds synthetic files of every codec, which is what CI's short runs use.
set -euo pipefail

packages=(clang libclang-rt-14-dev llvm)
if [[ ${1:-} == --ffmpeg ]]; then
  packages+=(ffmpeg)
fi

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
