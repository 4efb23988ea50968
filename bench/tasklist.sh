#!/usr/bin/env bash
# Times the task manager's passes over /proc (bench_tasklist) against ps listing the same
# columns, alternating the two, at this machine's process count and again with 2,000 extra
# sleeping processes. Prints the median of each and the median of the per-round ratios.
#   bench/tasklist.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup bench
rounds=${1:-41}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_TESTS=OFF >/dev/null
cmake --build build/release --target bench_tasklist >/dev/null
driver=build/release/bench/bench_tasklist

sleepers=()
cleanup() {
  [ ${#sleepers[@]} -eq 0 ] && return
  kill "${sleepers[@]}" 2>/dev/null || true
  wait "${sleepers[@]}" 2>/dev/null || true
  sleepers=()
}
trap cleanup EXIT
trap "cleanup; exit 130" INT TERM

micros() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# Runs a command once and prints its wall time in microseconds.
timed() {
  local start end
  start=$(micros)
  "$@" >/dev/null
  end=$(micros)
  echo $((end - start))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {
  local ours=() theirs=() ratios=() a b
  "$driver" >/dev/null; ps -e -o pid,comm,stat,rss >/dev/null  # warm the caches
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2 == 0)); then
      a=$(timed "$driver"); b=$(timed ps -e -o pid,comm,stat,rss)
    else
      b=$(timed ps -e -o pid,comm,stat,rss); a=$(timed "$driver")
    fi
    ours+=("$a"); theirs+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
  done
  local processes
  processes=$(find /proc -maxdepth 1 -name '[0-9]*' | wc -l)
  printf '%-28s %6d processes  tasklist %8.0f us  ps %8.0f us  ratio %.3f\n' "$1" "$processes" \
    "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${theirs[@]}" | median)" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
}

measure "this machine"
for ((i = 0; i < 2000; i++)); do
  sleep 3600 &
  sleepers+=($!)
done
measure "with 2,000 sleepers"
cleanup
