#!/usr/bin/env bash
# Installs what the sanitizer and fuzzing runs need beyond scripts/install-deps.sh, when missing: clang
# with its sanitizer and libFuzzer runtimes, the symbolizer for readable reports, and ffmpeg for the
# converter's seed corpus (fuzz/make-seeds.sh works without it, from synthetic files only).
set -euo pipefail

packages=(clang libclang-rt-14-dev llvm ffmpeg)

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
