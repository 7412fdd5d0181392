#!/bin/sh
# Deleting and moving 5,000 checked documents: ours (the Actions screen's delete, the folder
# picker's move) beside one sqlite3 statement over a copy of the same store, plus rm of the same
# files for the delete. Both sides start from a fresh copy of the same prepared home (made
# outside the time) and alternate; our in-process time and our whole command (start, open and
# save included) are both shown. Prints our time over theirs.
#   bench/bulk_vs_sqlite.sh [build-dir] [documents]
#                      (default: $BUILD or build/default, 5000; build bulk_bench first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
documents=${2:-5000}
ours=$build/bench/bulk_bench
[ -x "$ours" ] || { echo "no $ours: build the target bulk_bench first" >&2; exit 1; }
need_tools sqlite3 python3 xargs
echo "measuring $build"

"$ours" prepare "$work/base" "$documents"
store="Library/Application Support/Tessadrive.sqlite"

now() { date +%s.%N; }
elapsed_ms() { python3 -c "import sys; print(f'{(float(sys.argv[2]) - float(sys.argv[1])) * 1000:.1f}')" "$1" "$2"; }

# run_ours <mode>: prints "<in-process ms> <whole command ms>"
run_ours() {
    rm -rf "$work/ours" && cp -a "$work/base" "$work/ours"
    start=$(now)
    inside=$(pinned "$ours" "$1" "$work/ours" 2>"$work/ours.err" | tail -n 1)
    end=$(now)
    # What was timed must have done the work.
    if [ "$1" = delete ]; then
        left=$(sqlite3 "$work/ours/$store" 'SELECT count(*) FROM "Attachment";')
        [ "$(ls "$work/ours/Documents" | wc -l)" -le 1 ] || { echo "our delete left files" >&2; exit 1; }
    else
        left=$(sqlite3 "$work/ours/$store" 'SELECT count(*) FROM "Attachment" WHERE "folder" IS NULL;')
    fi
    [ "$left" = 0 ] || { echo "our $1 left $left documents where they were" >&2; exit 1; }
    echo "$inside $(elapsed_ms "$start" "$end")"
}

# run_theirs <mode>: prints the ms of the statement (and rm, when deleting) on a fresh copy
run_theirs() {
    rm -rf "$work/theirs" && cp -a "$work/base" "$work/theirs"
    db="$work/theirs/$store"
    sed "s|^$work/base/|$work/theirs/|" "$work/base/checked-files.txt" >"$work/theirs-files.txt"
    start=$(now)
    if [ "$1" = delete ]; then
        pinned sqlite3 "$db" 'DELETE FROM "Attachment" WHERE "checked" = 1;'
        tr '\n' '\0' <"$work/theirs-files.txt" | pinned xargs -0 rm -f
    else
        pinned sqlite3 "$db" 'UPDATE "Attachment" SET "folder" = (SELECT "_pk" FROM "Folder" WHERE "name" = '"'Target'"') WHERE "checked" = 1;'
    fi
    end=$(now)
    elapsed_ms "$start" "$end"
}

for mode in delete move; do
    alternate "$mode $documents checked documents" "ms in process, ours: ms of the whole command" \
        ours "run_ours $mode" "sqlite3$( [ "$mode" = delete ] && echo '+rm')" "run_theirs $mode"
    set -- $ours_medians
    awk -v i="$1" -v w="$2" -v t="$anchor_median" 'BEGIN { printf "  ratio in process %.2f, whole command %.2f (aim: ours under 2000 ms)\n", i / t, w / t }'
done
