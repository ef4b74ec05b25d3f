#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the viewer need.
# Idempotent: packages already present are not touched and nothing is printed for them.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxkbcommon-dev
  libicu-dev llvm-14-dev libpng-dev zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick attr
  python3
  binutils liblnk-utils icoutils binutils-mingw-w64-i686
  pev dpkg-dev desktop-file-utils
  python3-pefile python3-ssdeep ssdeep time
  mono-utils
  libfuzzy-dev osslsigncode
  libcapstone-dev
  python3-dev pybind11-dev python3-pybind11 python3-pytest python3-distributed
  libyara-dev yara
)
if [ "${OSTREL_SETUP_EXTRA:-}" != "" ]; then
  read -r -a extra <<<"$OSTREL_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
