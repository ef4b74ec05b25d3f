#!/usr/bin/env bash
# Builds the Debian package ostrel_VERSION-1_ARCH.deb (the viewer, ostrel-dump, sigs.dat,
# the menu entry, icon, MIME types and manual page) with CPack in an optimised build of its
# own, and prints its path. Install it with: sudo apt-get install ./ostrel_*.deb
# usage: scripts/package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DOSTREL_BUILD_GUI=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" -j"$(nproc)"
rm -f "$build"/ostrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ostrel_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "$PWD/$deb"
