#!/bin/sh
# Builds one fuzz target with the "fuzz" preset and runs it over a copy of its seed corpus.
#   fuzz/run.sh <target> [seconds]     (default 180; without a target, http_fuzzer)
# Targets and their corpora:
#   http_fuzzer       fuzz/corpus           real requests as curl and python3 send them, and the
#                                           share's pages, forms and uploads, behind one byte of
#                                           settings
#   palmdoc_fuzzer    fuzz/corpus-palmdoc   Palm DOC books written by txt2pdbdoc
#   htmlfixer_fuzzer  fuzz/corpus-htmlfixer converted pages, behind one byte of settings
#   plucker_fuzzer    fuzz/corpus-plucker   Plucker books of the tests' book maker
#   chm_metadata_fuzzer fuzz/corpus-chm-metadata  the inner metadata files of chmcmd's help files
#   sitemap_fuzzer    fuzz/corpus-sitemap   contents and index files as chmcmd compiles them
#   keyed_archive_fuzzer fuzz/corpus-keyed-archive  headers of the nearby exchange, as a plistlib
#                                           peer writes them
#   exchange_fuzzer   fuzz/corpus-exchange  a batch and its packets as the tests' Python peer sends
#                                           them, kept and broken
#   rar_links_fuzzer  fuzz/corpus-rar-links RAR archives with hard links as the tests craft
#                                           them, and entry lists behind one odd byte
#   ftp_reply_fuzzer  fuzz/corpus-ftp-reply  control-connection replies of vsftpd and pyftpdlib,
#                                           multi-line and malformed ones
#   ftp_listing_fuzzer fuzz/corpus-ftp-listing  LIST output of vsftpd, pyftpdlib and a DOS-style
#                                           server, behind one byte of encoding and chunk size
#   soap_fuzzer       fuzz/corpus-soap      4shared replies as the tests' fake service writes them,
#                                           its faults and broken records among them
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
    ''|[0-9]*) target=http_fuzzer; seconds=${1:-180} ;; # the web server's target, as before
    *) target=$1; seconds=${2:-180} ;;
esac
case "$target" in
    http_fuzzer) corpus=fuzz/corpus; max_len=4096 ;;
    palmdoc_fuzzer) corpus=fuzz/corpus-palmdoc; max_len=65536 ;;
    htmlfixer_fuzzer) corpus=fuzz/corpus-htmlfixer; max_len=8192 ;;
    plucker_fuzzer) corpus=fuzz/corpus-plucker; max_len=8192 ;;
    chm_metadata_fuzzer) corpus=fuzz/corpus-chm-metadata; max_len=8192 ;;
    sitemap_fuzzer) corpus=fuzz/corpus-sitemap; max_len=8192 ;;
    keyed_archive_fuzzer) corpus=fuzz/corpus-keyed-archive; max_len=4096 ;;
    exchange_fuzzer) corpus=fuzz/corpus-exchange; max_len=8192 ;;
    rar_links_fuzzer) corpus=fuzz/corpus-rar-links; max_len=4096 ;;
    ftp_reply_fuzzer) corpus=fuzz/corpus-ftp-reply; max_len=4096 ;;
    ftp_listing_fuzzer) corpus=fuzz/corpus-ftp-listing; max_len=4096 ;;
    soap_fuzzer) corpus=fuzz/corpus-soap; max_len=8192 ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
esac
[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target "$target" -j3
work=build/fuzz/corpus-$target
mkdir -p "$work"
cp "$corpus"/* "$work/"
ASAN_OPTIONS=detect_leaks=1 build/fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=20 -rss_limit_mb=2048 "$work"
