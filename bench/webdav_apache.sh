# Sourced by the WebDAV benchmarks after side_by_side.sh: Apache httpd with mod_dav as the tests
# set it up (webdav_apache, a program of this build), in $work/apache, on $CPUS like the sides it
# serves. /basic/ asks Basic ("bob", "secret"), /open/ nothing.
#   start_apache        sets apache_port and apache_root (the folder httpd serves as /)
start_apache() {
    mkdir -p "$work/apache"
    chmod 755 "$work"
    start_pinned "$build/bench/webdav_apache" "$work/apache" >"$work/apache.out" 2>&1
    for _ in $(seq 600); do
        grep -q '^listening ' "$work/apache.out" 2>/dev/null && break
        kill -0 "$started" 2>/dev/null || { cat "$work/apache.out" >&2; exit 1; }
        sleep 0.1
    done
    set -- $(grep '^listening ' "$work/apache.out")
    [ $# -eq 3 ] || { echo "httpd did not come up:" >&2; cat "$work/apache.out" >&2; exit 1; }
    apache_port=$2
    apache_root=$3
    echo "httpd $(apache2 -v | sed -n 's/^Server version: //p') on port $apache_port"
}
