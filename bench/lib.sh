# Shared by the benchmark scripts: a release build, a scratch folder removed on exit, and an
# alternating side-by-side timing with peak memory.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup" bench
cmake -S "$ROOT" -B "$ROOT/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_TESTS=OFF \
    >/dev/null
cmake --build "$ROOT/build/bench" --target ondrix bench_make_data >/dev/null
ONDRIX=$ROOT/build/bench/ondrix
MAKE_DATA=$ROOT/build/bench/bench/bench_make_data
# BENCH_ONDRIX measures another build instead, such as one of an earlier commit.
ONDRIX=${BENCH_ONDRIX:-$ONDRIX}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ondrix-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# Wraps the measured program itself, so its peak memory is what is reported.
TIMER="/usr/bin/time -f %M -o $WORK/memory"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# time_rounds RUNS RESET NAME=COMMAND...: one untimed warm-up of each command, then RUNS rounds
# running them in turn, each after RESET (untimed); the times and peak memory of each NAME go
# to $WORK/NAME.times and $WORK/NAME.memory. The commands are evaluated, with the caller's
# variables in scope.
time_rounds() {
    local runs=$1 reset=$2 pair round start
    shift 2
    for pair in "$@"; do
        eval "$reset"
        eval "${pair#*=}"
        : >"$WORK/${pair%%=*}.times"
        : >"$WORK/${pair%%=*}.memory"
    done
    for ((round = 0; round < runs; round++)); do
        for pair in "$@"; do
            eval "$reset"
            start=$EPOCHREALTIME
            eval "${pair#*=}"
            awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }' >>"$WORK/${pair%%=*}.times"
            cat "$WORK/memory" >>"$WORK/${pair%%=*}.memory"
        done
    done
}

# compare LABEL RUNS OURS THEIRS: OURS and THEIRS are command lines (evaluated) that put
# $TIMER before the program they run. One warm-up each, then RUNS rounds, alternating.
compare() {
    local label=$1 runs=$2
    time_rounds "$runs" : "ours=$3" "theirs=$4"
    local oursMedian theirsMedian
    oursMedian=$(median <"$WORK/ours.times")
    theirsMedian=$(median <"$WORK/theirs.times")
    awk -v label="$label" -v runs="$runs" -v o="$oursMedian" -v t="$theirsMedian" \
        -v om="$(sort -n "$WORK/ours.memory" | tail -1)" \
        -v tm="$(sort -n "$WORK/theirs.memory" | tail -1)" 'BEGIN {
            printf "%-34s median of %d: ondrix %.3f ms, other %.3f ms, ratio %.2f; ", label, runs, o * 1000, t * 1000, o / t
            printf "peak memory: ondrix %d KiB, other %d KiB\n", om, tm }'
}

# compare_limit LABEL RUNS OURS THEIRS LIMIT [RESET]: as compare, with a third command line
# LIMIT that does the least the same work needs (the machine's limit); prints the ratio of ours
# to the other and to the limit. RESET, when given, runs untimed before every run (to remove
# outputs, whose freeing would otherwise be timed too).
compare_limit() {
    local label=$1 runs=$2 side
    local -A median peak
    time_rounds "$runs" "${6:-:}" "ours=$3" "theirs=$4" "limit=$5"
    for side in ours theirs limit; do
        median[$side]=$(median <"$WORK/$side.times")
        peak[$side]=$(sort -n "$WORK/$side.memory" | tail -1)
    done
    awk -v label="$label" -v runs="$runs" -v o="${median[ours]}" -v t="${median[theirs]}" \
        -v l="${median[limit]}" -v om="${peak[ours]}" -v tm="${peak[theirs]}" 'BEGIN {
            printf "%-24s median of %d: ondrix %.0f ms, other %.0f ms, limit %.0f ms; ", label, runs, o * 1000, t * 1000, l * 1000
            printf "ratio to other %.2f, to limit %.2f; peak memory: ondrix %d KiB, other %d KiB\n", o / t, o / l, om, tm }'
}
