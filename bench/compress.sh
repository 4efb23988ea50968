#!/usr/bin/env bash
# The compress command against GNU tar: time and peak memory, on ~2 GiB in a few hundred files
# and on 100,000 small files. Both write real archive files side by side in one folder (GNU tar
# skips reading file data when its archive is /dev/null), runs alternate, the median of the
# per-pair time ratios (compress / tar) is printed.
#   bench/compress.sh [runs]        (default 5; data goes under $BENCH_DIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

scripts/setup bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_TESTS=OFF >/dev/null
cmake --build build/bench --target ondrix >/dev/null
ondrix=$PWD/build/bench/ondrix

work=$(mktemp -d "${BENCH_DIR:-/tmp}/ondrix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "generating data in $work"
head -c $((64 << 20)) /dev/urandom > pattern
make_files() {  # folder count size
  mkdir -p "$1"
  for ((i = 0; i < $2; i++)); do head -c "$3" pattern > "$1/f$i"; done
}
make_files big/huge 24 $((64 << 20))
make_files big/large 80 $((6 << 20))
make_files big/medium/a 75 $((200 << 10))
make_files big/medium/b 75 $((200 << 10))
make_files big/small 100 3000
# 100 folders of 1000 files of 0 to 4 KiB, written by one awk instead of 100,000 processes.
mkdir -p $(printf 'many/d%d ' $(seq 0 99))
awk 'BEGIN {
  chunk = "0123456789abcdef"; while (length(chunk) < 4096) chunk = chunk chunk
  for (d = 0; d < 100; d++) for (f = 0; f < 1000; f++) {
    name = "many/d" d "/f" f; printf "%s", substr(chunk, 1, (d * 1000 + f) * 37 % 4097) > name
    close(name)
  }
}'
rm pattern
sync

# One timed run of a command reading standard input: "milliseconds peak-KiB".
measure() {  # archive command...
  rm -f "$1"
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o peak "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(cat peak)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare() {  # label source
  local ours=$2-ondrix.tar theirs=$2-gnu.tar ratios=() ourTimes=() tarTimes=() ourPeak=0 tarPeak=0
  local a am b bm
  printf 'compress %s to %s\n' "$2" "$ours" > line
  measure "$ours" "$ondrix" < line >/dev/null  # the same page cache for every run
  for ((run = 0; run < runs; run++)); do
    read -r a am < <(measure "$ours" "$ondrix" < line)
    read -r b bm < <(measure "$theirs" tar -cf "$theirs" "$2" < /dev/null)
    ourTimes+=("$a")
    tarTimes+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    if ((am > ourPeak)); then ourPeak=$am; fi
    if ((bm > tarPeak)); then tarPeak=$bm; fi
  done
  # Both archives must hold the same members.
  cmp -s <(tar -tf "$ours" | sed 's,/$,,' | sort) <(tar -tf "$theirs" | sed 's,/$,,' | sort) ||
    { echo "$1: the archives list different members" >&2; exit 1; }
  printf '%-20s compress %s ms  tar %s ms  ratio %s (median of %d pairs)  peak memory: compress %d KiB, tar %d KiB\n' \
    "$1" "$(printf '%s\n' "${ourTimes[@]}" | median)" "$(printf '%s\n' "${tarTimes[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)" "$runs" "$ourPeak" "$tarPeak"
}

compare "2 GiB, 354 files" big
compare "100,000 small files" many
