# Pieces the scripts share; sourced, not run. Each script has already done `cd` to the checkout.

# Fills the array `launcher` with CMake's compiler-launcher settings for ccache when it is installed
# (empty otherwise), with paths under the checkout made relative so that clones share the cache.
use_ccache() {
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  fi
}

# configure_fuzz_build DIR [cmake arguments...]: configures the clang libFuzzer build in DIR once (a
# later call leaves an existing one as it is).
configure_fuzz_build() {
  local dir=$1
  shift
  [[ -f $dir/CMakeCache.txt ]] && return 0
  use_ccache
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVALIN_FUZZ=ON -DBUILD_TESTING=OFF \
    "${launcher[@]}" "$@" >/dev/null
}

# as_root COMMAND...: runs the command as root, through sudo when this script is not root already.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE...: installs the Debian packages that are not installed yet, with sudo when
# not root, and leaves their names in the array `missing` (empty when all were there).
install_missing() {
  missing=()
  local p status
  for p in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
  done
  ((${#missing[@]} > 0)) || return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
