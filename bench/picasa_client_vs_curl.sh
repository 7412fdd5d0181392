#!/bin/sh
# The photo-album client (bench/picasa_client) beside curl, both to the same fake service
# (tests/support/fake_picasa.py, over HTTPS with a certificate made for the run) on loopback, in
# the same run: an album of <photos> photos (default 10,000) served in pages of 1,000, gathered
# into rows sorted by title (ours: a sign-in, every page followed by its "next" link, the Atom
# read, the sort), beside curl fetching the same pages over one connection with a token taken
# beforehand and xmllint --stream reading them (--noout). Each side's wall time and peak memory.
#   bench/picasa_client_vs_curl.sh [build-dir] [photos]
#       (default: $BUILD or build/default, 10000; build picasa_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
photos=${2:-10000}
ours_bin=$build/bench/picasa_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target picasa_client first" >&2; exit 1; }
need_tools curl xmllint openssl /usr/bin/python3 /usr/bin/time
echo "measuring $build"

start_picasa "$(dirname "$0")/../tests/support/fake_picasa.py"
album=$(fake_command '{"cmd": "album", "title": "many"}' | sed 's/.*"id": "\([^"]*\)".*/\1/')
fake_command "{\"cmd\": \"many\", \"album\": \"$album\", \"count\": $photos}" >/dev/null
feed="$api/feed/api/user/$escaped_login/albumid/$album"

# The pages as the feed's "next" links name them, one output file each.
pages=$(( (photos + 999) / 1000 ))
urls="-o '$work/page0.xml' '$feed'"
i=1
while [ "$i" -lt "$pages" ]; do
    urls="$urls -o '$work/page$i.xml' '$feed?start-index=$((i * 1000 + 1))'"
    i=$((i + 1))
done

list_ours() { wall_ms_and_peak_mib "$ours_bin" list "$base" "$api/" "$feed" "$photos"; }
list_curl() {
    rm -f "$work"/page*.xml
    wall_ms_and_peak_mib sh -c "curl -sSfg -K '$work/curl.conf' $urls && xmllint --stream --noout $work/page*.xml"
    [ "$(cat "$work"/page*.xml | grep -o '<entry ' | wc -l)" = "$photos" ] ||
        { echo "curl fetched another count" >&2; exit 1; }
}

echo
alternate "album of $photos photos in $pages pages into sorted rows" "ms, peak MiB" ours list_ours \
    "curl+xmllint" list_curl
exec 3>&-
echo
echo "album of $photos photos in $pages pages: ours / (curl + xmllint --stream) time $ratio (ours also signs in and sorts); our peak ${ours_medians#* } MiB"
