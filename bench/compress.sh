#!/usr/bin/env bash
# The compress command against GNU tar and against the machine's limit: time and peak memory,
# on ~2 GiB in a few hundred files and on 100,000 small files. All write real files side by
# side in one folder (GNU tar skips reading file data when its archive is /dev/null), runs
# alternate, the medians and their ratios are printed. TMPDIR picks the file system (a tmpfs
# such as /dev/shm measures the program rather than the disk).
#   bench/compress.sh [runs]        (default 5)
#   ONDRIX_BEFORE=path/to/ondrix bench/compress.sh    also checks the archives match its own
source "$(dirname "$0")/lib.sh"
RUNS=${1:-5}
cd "$WORK"

echo "generating data in $WORK"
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

# compress and GNU tar, each writing its archive anew beside the other's (no output file in
# the way); both must hold the same members. The limit is cat of every file into one file on
# the same file system: the bytes read once and written once. compare_limit evaluates the
# commands with its own arguments and locals in scope, so they name the folder and outputs by
# variables it does not have. With ONDRIX_BEFORE set to an earlier build, its archive must
# match byte for byte.
pack() {  # label folder
    local folder=$2 ourArchive=$WORK/$2-ondrix.tar gnuArchive=$WORK/$2-gnu.tar
    local catFile=$WORK/$2-cat.out
    printf 'compress %s to %s\n' "$folder" "$ourArchive" >"$WORK/line"
    compare_limit "$1" "$RUNS" \
        '$TIMER "$ONDRIX" <"$WORK/line" >/dev/null' \
        '$TIMER tar -cf "$gnuArchive" "$folder" </dev/null' \
        '$TIMER find "$folder" -type f -exec cat {} + >"$catFile"' \
        'rm -f "$ourArchive" "$gnuArchive" "$catFile"'
    rm -f "$catFile"
    "$ONDRIX" <"$WORK/line" >/dev/null
    tar -cf "$gnuArchive" "$folder"
    cmp -s <(tar -tf "$ourArchive" | sed 's,/$,,' | sort) \
        <(tar -tf "$gnuArchive" | sed 's,/$,,' | sort) ||
        { echo "$1: the archives list different members" >&2; exit 1; }
    rm -f "$gnuArchive"
    if [ -n "${ONDRIX_BEFORE:-}" ]; then
        mv "$ourArchive" "$ourArchive.now"
        "$ONDRIX_BEFORE" <"$WORK/line" >/dev/null
        cmp "$ourArchive" "$ourArchive.now" && echo "  archive identical to $ONDRIX_BEFORE's"
        rm -f "$ourArchive.now"
    fi
    rm -f "$ourArchive"
}

pack "2 GiB, 354 files" big
pack "100,000 small files" many
