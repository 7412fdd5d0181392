#!/bin/sh
# The Google Docs client (bench/gdocs_client) beside curl, both to the same fake service
# (tests/support/fake_gdocs.py) on loopback, in the same run: a folder of <entries> entries
# (default 20,000) served in pages of 1,000, gathered into rows sorted by title (ours: a sign-in,
# every page followed by its "next" link, the Atom read, the sort), beside curl fetching the same
# pages over one connection with a token taken beforehand and xmllint reading them (--noout).
# Each side's wall time and peak memory.
#   bench/gdocs_client_vs_curl.sh [build-dir] [entries]
#       (default: $BUILD or build/default, 20000; build gdocs_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
entries=${2:-20000}
ours_bin=$build/bench/gdocs_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target gdocs_client first" >&2; exit 1; }
need_tools curl xmllint /usr/bin/python3 /usr/bin/time
echo "measuring $build"

export GDOCS_LOGIN=bench@example.com
export GDOCS_PASSWORD=bench-password
start_fake "^port " "$(dirname "$0")/../tests/support/fake_gdocs.py" --log /dev/null --login "$GDOCS_LOGIN" \
    --password "$GDOCS_PASSWORD"
base="http://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
folder=$(fake_command '{"cmd": "add", "kind": "folder", "title": "many"}' | sed 's/.*"id": "\([^"]*\)".*/\1/')
fake_command "{\"cmd\": \"many\", \"parent\": \"$folder\", \"count\": $entries}" >/dev/null
escaped=$(printf '%s' "$folder" | sed 's/:/%3A/g')

token=$(curl -sSf -d "accountType=HOSTED_OR_GOOGLE&Email=$GDOCS_LOGIN&Passwd=$GDOCS_PASSWORD&service=writely&source=bench" \
    "$base/accounts/ClientLogin" | sed -n 's/^Auth=//p')
# The pages as the feed's "next" links name them, one output file each.
pages=$(( (entries + 999) / 1000 ))
urls=
i=0
while [ "$i" -lt "$pages" ]; do
    urls="$urls -o '$work/page$i.xml' '$base/feeds/default/private/full/$escaped/contents?max-results=1000&showfolders=true&start-index=$((i * 1000 + 1))'"
    i=$((i + 1))
done
echo "header = \"Authorization: GoogleLogin auth=$token\"" >"$work/curl.conf"
echo "header = \"GData-Version: 3.0\"" >>"$work/curl.conf"

# "<ms> <peak MiB>" from the "<wall ms> <peak KiB>" of wall_ms_and_peak.
in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
list_ours() { wall_ms_and_peak "$ours_bin" list "$base" "$base/feeds" "$folder" "$entries" | in_mib; }
list_curl() {
    rm -f "$work"/page*.xml
    wall_ms_and_peak sh -c "curl -sSfg -K '$work/curl.conf' $urls && xmllint --noout $work/page*.xml" | in_mib
    [ "$(cat "$work"/page*.xml | grep -o '<entry ' | wc -l)" = "$entries" ] ||
        { echo "curl fetched another count" >&2; exit 1; }
}

echo
alternate "listing of $entries entries in $pages pages into sorted rows" "ms, peak MiB" ours list_ours \
    "curl+xmllint" list_curl
exec 3>&-
echo
echo "listing of $entries entries in $pages pages: ours / (curl + xmllint) time $ratio (ours also signs in and sorts); our peak ${ours_medians#* } MiB"
