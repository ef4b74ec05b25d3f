#!/usr/bin/env bash
# Builds the Debian package ostrel_VERSION-1_ARCH.deb (the viewer, ostrel-dump, sigs.dat,
# the menu entry, icon, MIME types and manual page) with CPack in an optimised build of its
# own, checks it with lintian (any error or warning fails) and prints its path. The
# programs link Debian's shared libraries (OSTREL_STATIC_DUMP=OFF) and CPack strips them.
# Install it with: sudo apt-get install ./ostrel_*.deb
# usage: scripts/package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
OSTREL_SETUP_EXTRA="lintian ${OSTREL_SETUP_EXTRA:-}" scripts/setup.sh
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DOSTREL_BUILD_GUI=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF \
  -DOSTREL_STATIC_DUMP=OFF >/dev/null
ninja -C "$build" -j"$(nproc)"
rm -f "$build"/ostrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ostrel_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
# Errors and warnings fail (info and pedantic notes are not shown).
if ! lintian --fail-on error,warning "$deb"; then
  echo "lintian found problems in $deb" >&2
  exit 1
fi
echo "$PWD/$deb"
