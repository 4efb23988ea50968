#!/usr/bin/env bash
# The editor on a 1,000,000-line (about 80 MB) file: open, first screen and quit beside
# vim -u NONE -N; a 1 MB paste beside vim; a search to its last line; and the cost of one key
# in its middle against a 100-line file (both fill the screen).
#   bench/editor.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup bench
runs="${1:-9}"
scripts/setup bench
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_TESTS=OFF >/dev/null
cmake --build "$build" --target ondrix bench_editor >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 1; i <= 1000000; i++)
  printf "%07d the quick brown fox jumps over the lazy dog, again and again and again.\n", i }' \
  >"$work/big.txt"
head -n 100 "$work/big.txt" >"$work/small.txt"
echo "file: $(wc -l <"$work/big.txt") lines, $(stat -c %s "$work/big.txt") bytes"

cd "$work"
"$OLDPWD/$build/bench/bench_editor" open "$OLDPWD/$build/ondrix" big.txt "$runs"
"$OLDPWD/$build/bench/bench_editor" paste "$OLDPWD/$build/ondrix" big.txt "$runs"
"$OLDPWD/$build/bench/bench_editor" search big.txt
"$OLDPWD/$build/bench/bench_editor" keys big.txt small.txt
