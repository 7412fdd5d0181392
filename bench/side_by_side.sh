# Sourced by the scripts that run our server beside nginx: the tools they need, a work folder
# removed at the end, the two servers stopped at the end, free loopback ports, and the
# machine's load printed at the start and the end.
#   need_tools <tool>...
need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
    done
}

machine_load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(machine_load)"

work=$(mktemp -d)
ours_pid=
nginx_pid=
pids= # further servers a script starts
cleanup() {
    [ -n "$ours_pid" ] && kill "$ours_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
    echo "load average at the end: $(machine_load)"
}
trap cleanup EXIT INT TERM

# Prints "  <label>: <each value>; median <m>" to standard error and the median to standard
# output (the lower middle one of an even count).   median_of <label> <values...>
median_of() {
    python3 - "$@" <<'PY'
import sys
label, values = sys.argv[1], sys.argv[2:]
middle = sorted(values, key=float)[(len(values) - 1) // 2]
print(f"  {label}: {', '.join(values)}; median {middle}", file=sys.stderr)
print(middle)
PY
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Writes $work/nginx/nginx.conf: one worker in the foreground keeping its files in $work/nginx,
# with <connections> connections; standard input gives the rest of the http block (its further
# settings and the server).   write_nginx_conf <connections> <<CONF ... CONF
write_nginx_conf() {
    mkdir -p "$work/nginx"
    {
        cat <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections $1; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
CONF
        cat
        echo "}"
    } >"$work/nginx/nginx.conf"
}
