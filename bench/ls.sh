#!/usr/bin/env bash
# ls of a folder of 100,000 entries against ls -U (unsorted, as the shell lists them), both
# writing to a file; then against only reading the folder (find without output), the most the
# machine allows. Usage: bench/ls.sh [runs] [entries]
source "$(dirname "$0")/lib.sh"
RUNS=${1:-5}
ENTRIES=${2:-100000}
FOLDER=$WORK/flat

mkdir "$FOLDER"
(cd "$FOLDER" && seq -f 'entry_%.0f.txt' 1 "$ENTRIES" | xargs touch)
echo "ls $FOLDER" >"$WORK/command"
compare "ls ($ENTRIES entries) vs ls -U" "$RUNS" \
    '$TIMER "$ONDRIX" <"$WORK/command" >"$WORK/ondrix.out"' \
    '$TIMER ls -U "$FOLDER" >"$WORK/ls.out"'
# The rows between the first two prompts, back to one name a line (no name here has a space).
awk '/^Captain> $/ { prompts++; next } prompts == 1' "$WORK/ondrix.out" | tr -s ' ' '\n' |
    grep -v '^$' >"$WORK/ondrix.names" || true
if cmp -s "$WORK/ondrix.names" "$WORK/ls.out"; then
    echo "  outputs agree: $(wc -l <"$WORK/ls.out") names in the same order"
else
    echo "  OUTPUTS DIFFER" >&2
    exit 1
fi
compare "ls ($ENTRIES entries) vs reading it" "$RUNS" \
    '$TIMER "$ONDRIX" <"$WORK/command" >"$WORK/ondrix.out"' \
    '$TIMER ls -f "$FOLDER" >/dev/null'
