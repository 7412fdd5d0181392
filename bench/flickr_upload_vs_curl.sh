#!/bin/sh
# The Flickr client's photo upload (bench/flickr_client upload, FlickrAPIRequest::uploadImageFile)
# beside curl -F, both to the same fake (bench/flickr_fake, the tests' fake as a process of its
# own, over HTTPS with a certificate made for the run) on loopback: a file of <MiB> (default
# 300) posted as the upload's multipart form, its fields (api_key, auth_token, title, api_sig)
# and the photo. Ours streams the file from disk; its peak memory shows beside the time (the
# goal: under 64 MiB). What the fake stored is compared with the source outside the time.
#   bench/flickr_upload_vs_curl.sh [build-dir] [MiB]
#       (default: $BUILD or build/default, 300; build flickr_client and flickr_fake first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-300}
ours_bin=$build/bench/flickr_client
fake_bin=$build/bench/flickr_fake
need_built flickr_client flickr_fake
need_tools curl md5sum cmp /usr/bin/time
echo "measuring $build"

source=$work/photo.jpg
head -c "${mib}M" /dev/urandom >"$source"
size=$(wc -c <"$source")
start_flickr "$fake_bin"
title=bench

# curl's form, written outside its time: the fields ours sends, signed as the service wants
# (the MD5 of the secret and each field's name and value, by name), in a configuration file so
# that no secret is on a command line.
signature=$(printf '%s' "${FLICKR_SECRET}api_key${FLICKR_KEY}auth_token${FLICKR_TOKEN}title${title}" | md5sum | cut -d' ' -f1)
{
    echo "cacert = \"$FLICKR_CA\""
    echo "form = \"api_key=$FLICKR_KEY\""
    echo "form = \"auth_token=$FLICKR_TOKEN\""
    echo "form = \"title=$title\""
    echo "form = \"api_sig=$signature\""
    echo "form = \"photo=@$source;type=image/jpeg\""
    echo "output = \"$work/curl.reply\""
} >"$work/upload.curl"

# The photo the fake made last holds the source's bytes; its copy goes once compared.
uploaded_same() { # <who>
    set -- "$1" $(fake_command last)
    [ "$3" = "$size" ] || { echo "$1: the upload arrived as $3 bytes of $size" >&2; exit 1; }
    cmp -s "$4" "$source" || { echo "$1: the upload's bytes differ" >&2; exit 1; }
    rm -f "$4"
}
put_ours() {
    figures=$(wall_ms_and_peak_mib "$ours_bin" upload "$flickr_base/services/upload/" "$source" "$title")
    uploaded_same ours
    echo "$figures"
}
put_curl() {
    figures=$(wall_ms_and_peak_mib curl -sSf -K "$work/upload.curl" "$flickr_base/services/upload/")
    grep -q '<photoid>' "$work/curl.reply" || { echo "curl: no photo id in the answer" >&2; cat "$work/curl.reply" >&2; exit 1; }
    uploaded_same curl
    echo "$figures"
}

echo
alternate "upload of a $mib MiB photo" "ms, peak MiB" ours put_ours "curl -F" put_curl
exec 3>&-
echo
echo "upload of a $mib MiB photo: ours / curl time $ratio (goal 1.2 at most); our peak ${ours_medians#* } MiB (goal under 64)"
