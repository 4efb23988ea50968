#!/usr/bin/env bash
# Start-up cost: ondrix against dash, each started by hyperfine directly (no shell or timing
# wrapper in between) with standard input at end: start, banner and prompt, and the exit.
# Peak memory comes from one more run of each, outside the timing.
# Usage: bench/startup.sh [runs]
source "$(dirname "$0")/lib.sh"
RUNS=${1:-1000}

hyperfine -N --warmup 20 --runs "$RUNS" --style none --export-csv "$WORK/times.csv" \
    "$ONDRIX" dash >/dev/null
$TIMER "$ONDRIX" </dev/null >/dev/null
oursMemory=$(cat "$WORK/memory")
$TIMER dash </dev/null >/dev/null
# The CSV's rows after its header are the commands in order; column 4 is the median in seconds.
awk -F, -v runs="$RUNS" -v om="$oursMemory" -v tm="$(cat "$WORK/memory")" '
    NR == 2 { o = $4 } NR == 3 { t = $4 }
    END {
        printf "start-up, end of input: median of %d: ondrix %.3f ms, dash %.3f ms, ratio %.2f; ", runs, o * 1000, t * 1000, o / t
        printf "peak memory: ondrix %d KiB, dash %d KiB\n", om, tm }' "$WORK/times.csv"
