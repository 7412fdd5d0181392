#!/bin/sh
# The photo-album client's upload (bench/picasa_client put) beside curl, both to the same fake
# service (tests/support/fake_picasa.py, over HTTPS with a certificate made for the run) on
# loopback, in the same run: a video of <MiB> (default 500) uploaded into an album; ours a
# sign-in, the session at the album's resumable-create-media link and the file in chunks; curl
# one PUT of the whole file (-T) to a session opened beforehand with a token taken beforehand.
# Each side's wall time and peak memory. The fake checks every chunk's length and order, and
# each upload's size and MD5 are compared outside the time.
#   bench/picasa_transfer_vs_curl.sh [build-dir] [MiB]
#       (default: $BUILD or build/default, 500; build picasa_client first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-500}
ours_bin=$build/bench/picasa_client
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target picasa_client first" >&2; exit 1; }
need_tools curl md5sum openssl /usr/bin/python3 /usr/bin/time
echo "measuring $build"

source=$work/video.mp4
head -c "${mib}M" /dev/urandom >"$source"
source_md5=$(md5sum "$source" | cut -d' ' -f1)
size=$(wc -c <"$source")

start_picasa "$(dirname "$0")/../tests/support/fake_picasa.py"
album=$(fake_command '{"cmd": "album", "title": "videos"}' | sed 's/.*"id": "\([^"]*\)".*/\1/')
create_media="$api/upload/resumable/media/create-session/feed/api/user/$escaped_login/albumid/$album"
entry='<entry xmlns="http://www.w3.org/2005/Atom"><title>curl</title><category scheme="http://schemas.google.com/g/2005#kind" term="http://schemas.google.com/photos/2007#photo"/></entry>'

# The photo the fake made last holds the source's bytes.
uploaded_same() { # <who>
    last=$(fake_command "{\"cmd\": \"photos\", \"album\": \"$album\"}" |
        python3 -c 'import json, sys; p = json.load(sys.stdin)["photos"][-1]; print(p["size"], p["md5"])')
    [ "$last" = "$size $source_md5" ] || { echo "$1: the upload arrived as $last" >&2; exit 1; }
}
put_ours() {
    figures=$(wall_ms_and_peak_mib "$ours_bin" put "$base" "$api/" "$create_media" "$source" video/mpeg4)
    uploaded_same ours
    echo "$figures"
}
put_curl() {
    # The session is opened outside the time: ours opens its own inside.
    session=$(client curl -sSf -K "$work/curl.conf" -D - -o /dev/null -H "Content-Type: application/atom+xml" \
        -H "Slug: video.mp4" -H "X-Upload-Content-Type: video/mpeg4" -H "X-Upload-Content-Length: $size" \
        --data-binary "$entry" "$create_media" | sed -n 's/^Location: *//Ip' | tr -d '\r')
    figures=$(wall_ms_and_peak_mib curl -sSf -K "$work/curl.conf" -o /dev/null -H "Content-Type: video/mpeg4" \
        -H "Content-Range: bytes 0-$((size - 1))/$size" -T "$source" "$session")
    uploaded_same curl
    echo "$figures"
}

echo
alternate "upload of a $mib MiB video" "ms, peak MiB" ours put_ours "curl -T" put_curl
exec 3>&-
echo
echo "upload of a $mib MiB video: ours / curl time $ratio (ours also signs in and opens the session); our peak ${ours_medians#* } MiB"
