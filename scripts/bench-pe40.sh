#!/usr/bin/env bash
# Times the full analysis of a synthetic 40 MB PE (50,000 exports, 50,000 imports)
# by ostrel-dump --json (every view computed) against Python's pefile parsing the
# same file, side by side, and prints the ratio.
# usage: scripts/bench-pe40.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ninja -C "$build" ostrel-dump make-synthetic-pe >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pe="$tmp/synthetic40.dll"
"$build/bench/make-synthetic-pe" "$pe" 50000 50000 39999000
py=/usr/bin/python3
"$py" -c "import pefile" 2>/dev/null || { echo "python3-pefile is not installed" >&2; exit 1; }

best() {  # best wall time of three runs, in seconds
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    b=$(echo "$s $e ${b:-999}" | awk '{t=$2-$1; print (t<$3)?t:$3}')
  done
  echo "$b"
}
ours=$(best "$build/dump/ostrel-dump" --json "$pe")
theirs=$(best "$py" -c "import pefile,sys; pefile.PE(sys.argv[1])" "$pe")
read_twice=$(best sh -c "cat '$pe' '$pe' >/dev/null")
echo "file: $(stat -c %s "$pe") bytes"
printf "ostrel-dump --json: %.3f s\npefile:             %.3f s\nreading it twice:   %.3f s\nratio pefile/ostrel: %.1f\n" \
  "$ours" "$theirs" "$read_twice" "$(echo "$theirs $ours" | awk '{print $1/$2}')"
