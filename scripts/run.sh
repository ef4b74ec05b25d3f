#!/usr/bin/env bash
# Sets everything up, builds, and opens FILE in the viewer; without a display it
# prints the file's analysis with ostrel-dump instead.
# usage: scripts/run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DOSTREL_BUILD_TESTS=OFF >/dev/null
ninja -C build ostrel ostrel-dump >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/gui/ostrel "$@"
elif [ $# -gt 0 ]; then
  echo "No display: showing the analysis with ostrel-dump." >&2
  exec build/dump/ostrel-dump "$1"
else
  echo "No display and no file: nothing to show. Try: scripts/run.sh FILE" >&2
  exit 2
fi
