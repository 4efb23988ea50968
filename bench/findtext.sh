#!/usr/bin/env bash
# findtext against grep -n -F on a generated text file of 1 GiB (warm cache), for a rare word
# and for a word on about 10 % of the lines. Both write to a file: grep stops at its first
# match when writing to /dev/null. Then against reading the file once (cat to /dev/null), the
# most the machine allows. Usage: bench/findtext.sh [runs] [bytes]
source "$(dirname "$0")/lib.sh"
RUNS=${1:-5}
BYTES=${2:-$((1 << 30))}

"$MAKE_DATA" text "$WORK/big.txt" "$BYTES"
for word in zebrafish xylophone; do
    echo "findtext $word $WORK/big.txt" >"$WORK/command"
    compare "findtext $word ($((BYTES >> 20)) MiB)" "$RUNS" \
        '$TIMER "$ONDRIX" <"$WORK/command" >"$WORK/ondrix.out"' \
        '$TIMER grep -n -F "$word" "$WORK/big.txt" >"$WORK/grep.out"'
    # The shell's lines "  Line N: text" in grep's form "N:text", prompt and warning left out.
    sed -n 's/^\(Captain> \)\{0,1\}  Line \([0-9]*\): /\2:/p' "$WORK/ondrix.out" >"$WORK/ondrix.lines"
    if cmp -s "$WORK/ondrix.lines" "$WORK/grep.out"; then
        echo "  outputs agree: $(wc -l <"$WORK/grep.out") matching lines"
    else
        echo "  OUTPUTS DIFFER" >&2
        exit 1
    fi
    compare "findtext $word vs reading it" "$RUNS" \
        '$TIMER "$ONDRIX" <"$WORK/command" >"$WORK/ondrix.out"' \
        '$TIMER cat "$WORK/big.txt" >/dev/null'
done
