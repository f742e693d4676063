#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing runs need beyond scripts/install-deps.sh, when missing: clang
# with its sanitizer and libFuzzer runtimes and llvm (the symbolizer for readable reports, llvm-cov).
#
#   scripts/install-hardening-deps.sh [--ffmpeg]
#
# --ffmpeg adds ffmpeg (about 50 MB to fetch), for a seed corpus of real encoded streams; without it
# fuzz/make-seeds.sh builds synthetic files of every codec, which is what CI's short runs use.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

packages=(clang libclang-rt-14-dev llvm)
if [[ ${1:-} == --ffmpeg ]]; then
  packages+=(ffmpeg)
fi

install_missing "${packages[@]}"
