#!/usr/bin/env bash
# find NAME against find DIR -name NAME, and tree DIR against tree -a -U DIR (hidden entries
# shown, unsorted, as the shell draws), on a generated tree of 200,000 entries.
# Usage: bench/find_tree.sh [runs] [entries]
source "$(dirname "$0")/lib.sh"
RUNS=${1:-5}
ENTRIES=${2:-200000}
TREE=$WORK/tree

"$MAKE_DATA" tree "$TREE" "$ENTRIES"

echo "find needle.txt" >"$WORK/find.command"
compare "find needle.txt ($ENTRIES entries)" "$RUNS" \
    '(cd "$TREE" && $TIMER "$ONDRIX" <"$WORK/find.command" >"$WORK/ondrix.out")' \
    '$TIMER find "$TREE" -name needle.txt >"$WORK/find.out"'
grep -o '"/[^"]*"' "$WORK/ondrix.out" | tr -d '"' | sort >"$WORK/ondrix.paths"
if sort "$WORK/find.out" | cmp -s - "$WORK/ondrix.paths"; then
    echo "  outputs agree: $(wc -l <"$WORK/find.out") paths"
else
    echo "  OUTPUTS DIFFER" >&2
    exit 1
fi

echo "tree $TREE" >"$WORK/tree.command"
compare "tree ($ENTRIES entries)" "$RUNS" \
    '$TIMER "$ONDRIX" <"$WORK/tree.command" >"$WORK/ondrix.out"' \
    '$TIMER tree -a -U "$TREE" >"$WORK/tree.out"'
# tree counts the folder it starts from among the directories.
ours=$(grep -o '^[0-9]* directories and [0-9]* files' "$WORK/ondrix.out" |
    awk '{ print $1 + 1 " directories, " $4 " files" }')
if [ "$ours" = "$(tail -1 "$WORK/tree.out")" ]; then
    echo "  totals agree: $ours"
else
    echo "  TOTALS DIFFER: $ours / $(tail -1 "$WORK/tree.out")" >&2
    exit 1
fi
