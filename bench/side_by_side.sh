# Sourced by every script that measures us beside the tool a user would pick instead, so that
# each figure is taken the same way:
#  - both sides run on the same cores (CPUS, default 0,1) through taskset, servers and the
#    programs measured alike; clients and load makers run on cores of their own (CLIENT_CPUS,
#    default 2,3), so that they take no time from either side;
#  - the runs alternate, ours then the anchor's, RUNS times (default 3, never fewer), so that a
#    change in the machine's load falls on both sides;
#  - every run is printed, then the median of each side and their ratio;
#  - the load average is printed at the start and the end.
# It also gives the scripts the build folder to measure (their first argument, else BUILD, else
# build/default), a work folder removed at the end, the servers they start stopped at the end
# by process id, free loopback ports and an nginx configuration.
#
#   . bench/side_by_side.sh             then   build=$(build_folder "${1:-}") || exit 1
#   need_tools <tool>...
#   need_built <target>...              the build's benchmark programs, or stop
#   pinned <command...>                 runs a measured side on $CPUS
#   client <command...>                 runs a client or load maker on $CLIENT_CPUS
#   start_pinned / start_client <command...>   the same in the background; $started is its id
#   alternate <title> <figures> <ours name> <ours command> <anchor name> <anchor command>
#   wall_ms <command...>                prints the wall milliseconds of a pinned command
#   wall_ms_and_peak <command...>       the same and its peak memory
#   wall_ms_and_peak_mib <command...>   the same in MiB
#   cpu_seconds <pid>                   the CPU a process has used so far
#   median_of <label> <values...>       one figure's median, the values printed
#   next_run <side>                     the number of a side's run, counted across subshells
#   random_files <folder> <count> <KiB>
#   magick_program_limits              ImageMagick's tools under the program's resource limits
#   free_port, wait_for_url, write_nginx_conf, start_nginx
#   start_fake, start_fake_program, fake_command, start_picasa, start_flickr

CPUS=${CPUS:-0,1}
CLIENT_CPUS=${CLIENT_CPUS:-2,3}
RUNS=${RUNS:-3}

# The build folder a script measures, as an absolute path: its first argument, else $BUILD,
# else build/default of the repository. A build of an older commit can be measured this way.
#   build_folder <first argument>
build_folder() {
    folder=${1:-${BUILD:-$(dirname "$0")/../build/default}}
    (cd "$folder" 2>/dev/null && pwd) || { echo "no build folder $folder" >&2; exit 1; }
}

# Stops unless the build folder of build_folder ($build) has each benchmark program built.
#   need_built <target>...
need_built() {
    for target in "$@"; do
        [ -x "$build/bench/$target" ] || { echo "no $build/bench/$target: build the target $target first" >&2; exit 1; }
    done
}

need_tools() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/packages.txt)" >&2; exit 1; }
    done
}
need_tools taskset awk
[ "$RUNS" -ge 3 ] 2>/dev/null || { echo "RUNS must be a number of at least 3, not '$RUNS'" >&2; exit 1; }
taskset -c "$CPUS" true 2>/dev/null || { echo "cannot pin to cores '$CPUS'" >&2; exit 1; }
taskset -c "$CLIENT_CPUS" true 2>/dev/null || { echo "cannot pin to cores '$CLIENT_CPUS'" >&2; exit 1; }

pinned() { taskset -c "$CPUS" "$@"; }
client() { taskset -c "$CLIENT_CPUS" "$@"; }
# The same in the background, setting $started to the process id of the command itself (taskset
# and env replace themselves with it), so that it can be measured and stopped by that id. Give
# the command's environment through env.   start_pinned <command...> / start_client <command...>
# The ids go to a file too: one started in a command substitution is stopped all the same.
start_pinned() { taskset -c "$CPUS" "$@" & started=$!; echo "$started" >>"$work/.started"; }
start_client() { taskset -c "$CLIENT_CPUS" "$@" & started=$!; echo "$started" >>"$work/.started"; }

machine_load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average at the start: $(machine_load)"
echo "measured programs and servers on cores $CPUS, clients and load on cores $CLIENT_CPUS (taskset)"

work=$(mktemp -d)
ours_pid=
nginx_pid=
pids= # further processes a script starts
cleanup() {
    set +e # some may have ended already
    for pid in $ours_pid $nginx_pid $pids $(cat "$work/.started" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
    echo "load average at the end: $(machine_load)"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Prints "  <label>: <each value>; median <m>" to standard error and the median to standard
# output (the lower middle one of an even count).   median_of <label> <values...>
median_of() {
    label=$1
    shift
    printf '%s\n' "$@" | sort -g | awk -v label="$label" -v each="$*" '
        { v[NR] = $1 }
        END { m = v[int((NR + 1) / 2)]; gsub(/ /, ", ", each)
              printf "  %s: %s; median %s\n", label, each, m > "/dev/stderr"; print m }'
}

# Runs the two sides alternately, $RUNS times each: ours, the anchor's, ours, ... Each command
# (a shell function or command, given as one word list to eval) prints one line of figures; the
# first is the one compared, any further ones are shown and given medians too. <figures> names
# them. Prints every run, the medians and ours over the anchor's for each figure, and sets
# ours_median, anchor_median and ratio (of the first figure) and ours_medians, anchor_medians
# and ratios (of all).
#   alternate <title> <figures> <ours name> <ours command> <anchor name> <anchor command>
alternate() {
    title=$1 figures=$2 ours_name=$3 ours_command=$4 anchor_name=$5 anchor_command=$6
    echo "$title [$figures]: $ours_name and $anchor_name, alternating, $RUNS runs"
    : >"$work/.ours-runs"
    : >"$work/.anchor-runs"
    run=1
    while [ "$run" -le "$RUNS" ]; do
        ours_figures=$(eval "$ours_command")
        [ -n "$ours_figures" ] || { echo "  run $run of $ours_name gave no figure" >&2; exit 1; }
        anchor_figures=$(eval "$anchor_command")
        [ -n "$anchor_figures" ] || { echo "  run $run of $anchor_name gave no figure" >&2; exit 1; }
        echo "$ours_figures" >>"$work/.ours-runs"
        echo "$anchor_figures" >>"$work/.anchor-runs"
        printf '  run %d: %s %s   %s %s\n' "$run" "$ours_name" "$ours_figures" "$anchor_name" "$anchor_figures"
        run=$((run + 1))
    done
    ours_medians=$(column_medians "$work/.ours-runs")
    anchor_medians=$(column_medians "$work/.anchor-runs")
    ours_median=${ours_medians%% *}
    anchor_median=${anchor_medians%% *}
    ratios=$(printf '%s\n%s\n' "$ours_medians" "$anchor_medians" | awk '
        NR == 1 { for (i = 1; i <= NF; i++) o[i] = $i }
        NR == 2 { for (i = 1; i <= NF; i++) printf "%s%s", (i > 1 ? " " : ""), ($i != 0 ? sprintf("%.2f", o[i] / $i) : "-") }')
    ratio=${ratios%% *}
    printf '  median: %s %s   %s %s   %s/%s %s\n' "$ours_name" "$ours_medians" "$anchor_name" "$anchor_medians" \
        "$ours_name" "$anchor_name" "$ratios"
}

# The median of each column of a file of figures, one run a line.   column_medians <file>
column_medians() {
    columns=$(head -n 1 "$1" | awk '{ print NF }')
    c=1 out=
    while [ "$c" -le "$columns" ]; do
        out="$out${out:+ }$(awk -v c="$c" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
        c=$((c + 1))
    done
    echo "$out"
}

# The wall milliseconds of a command run on $CPUS, its output thrown away; the script stops if
# the command fails.   wall_ms <command...>
wall_ms() {
    start=$(date +%s%N)
    pinned "$@" >/dev/null 2>"$work/.err" || { echo "failed: $*" >&2; cat "$work/.err" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'
}

# "<wall ms> <peak KiB>" of a command run on $CPUS (the peak of the largest process it waited
# for), its output thrown away.   wall_ms_and_peak <command...>
wall_ms_and_peak() {
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/.peak" taskset -c "$CPUS" "$@" >/dev/null 2>"$work/.err" ||
        { echo "failed: $*" >&2; cat "$work/.err" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" -v k="$(tail -n 1 "$work/.peak")" 'BEGIN { printf "%.1f %d\n", (b - a) / 1e6, k }'
}

# The same as "<wall ms> <peak MiB>".   wall_ms_and_peak_mib <command...>
wall_ms_and_peak_mib() { wall_ms_and_peak "$@" | awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }

# CPU seconds (user and system) a process has used so far, from /proc/<pid>/stat.
cpu_seconds() { sed 's/.*) //' "/proc/$1/stat" | awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f\n", ($12 + $13) / hz }'; }

# The runs are evaluated in subshells: their numbers are kept in files.   next_run <side>
next_run() {
    n=$(($(cat "$work/.run-$1" 2>/dev/null || echo 0) + 1))
    echo "$n" >"$work/.run-$1"
    echo "$n"
}

# Puts ImageMagick's tools under the program's own resource limits (the resource lines of its
# bundled policy), every coder left open, so that convert works within what the editor may
# use: exports MAGICK_CONFIGURE_PATH to a folder of $work.   magick_program_limits
magick_program_limits() {
    mkdir -p "$work/magick"
    { echo '<policymap>'; grep 'domain="resource"' "$(dirname "$0")/../resources/magick/policy.xml"; echo '</policymap>'; } \
        >"$work/magick/policy.xml"
    export MAGICK_CONFIGURE_PATH="$work/magick"
}

# A new folder of <count> files of <KiB> random bytes, "file 00001.bin" and on.
#   random_files <folder> <count> <KiB>
random_files() {
    mkdir "$1"
    i=1
    while [ "$i" -le "$2" ]; do
        head -c "${3}K" /dev/urandom >"$1/$(printf 'file %05d.bin' "$i")"
        i=$((i + 1))
    done
}

# A folder of <count> empty files, "file-000000.txt" and on, made by one Python process (a shell
# loop takes minutes for 100,000).   empty_files <folder> <count>
empty_files() {
    mkdir -p "$1"
    /usr/bin/python3 - "$1" "$2" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, "file-%06d.txt" % i), "w").close()
PY
}

# pyftpdlib (tests/support/ftp_server.py, the system's interpreter with its packaged pyftpdlib)
# on a free port, set in $port, serving <root> to one user, on $CPUS.
#   start_pyftpdlib <root> <user> <password>
start_pyftpdlib() {
    /usr/bin/python3 -c "import pyftpdlib" 2>/dev/null || { echo "missing python3-pyftpdlib (scripts/packages.txt)" >&2; exit 1; }
    port=$(free_port)
    start_pinned /usr/bin/python3 "$(dirname "$0")/../tests/support/ftp_server.py" --port "$port" --root "$1" \
        --user "$2" --password "$3" --banner "bench ready" >"$work/ftp.out" 2>"$work/ftp.log"
    for _ in $(seq 600); do
        grep -q ready "$work/ftp.out" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$work/ftp.log" >&2
    echo "pyftpdlib did not start" >&2
    exit 1
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits until <url> answers <status> (default 200), for at most 60 s.   wait_for_url <url> [status] [method]
wait_for_url() {
    for _ in $(seq 600); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' -X "${3:-GET}" "$1")" = "${2:-200}" ] && return 0
        sleep 0.1
    done
    echo "no answer from $1" >&2
    return 1
}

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

# Starts nginx on $CPUS with $work/nginx/nginx.conf and sets nginx_pid (the master, which
# stays in the foreground) and nginx_worker (the one worker, whose CPU is counted).
start_nginx() {
    start_pinned nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log"
    nginx_pid=$started
    nginx_worker=
    for _ in $(seq 100); do
        nginx_worker=$(pgrep -P "$nginx_pid" | head -n 1) && [ -n "$nginx_worker" ] && return 0
        sleep 0.1
    done
    cat "$work/nginx/error.log" >&2
    echo "nginx did not start" >&2
    exit 1
}

# A fake service of tests/support that takes JSON commands on its standard input (one answer line
# each), run on $CPUS with its output in $work/fake.out, awaited until a line of its output
# matches <ready>. Its input is a pipe this script keeps open as descriptor 3 (read and write, so
# that neither end waits for the other to open).   start_fake <ready> <script> <arguments...>
start_fake() {
    ready=$1
    shift
    start_fake_program "$ready" /usr/bin/python3 "$@"
}
# The same for a fake that is a program of its own (bench/flickr_fake).
#   start_fake_program <ready> <program> <arguments...>
start_fake_program() {
    ready=$1
    shift
    mkfifo "$work/commands"
    exec 3<>"$work/commands"
    # Not through start_pinned: a command put in the background reads /dev/null unless its own
    # redirection says otherwise.
    taskset -c "$CPUS" "$@" <"$work/commands" >"$work/fake.out" 2>"$work/fake.err" 3>&- &
    pids="$pids $!"
    for _ in $(seq 600); do
        grep -q "$ready" "$work/fake.out" 2>/dev/null && return 0
        sleep 0.1
    done
    cat "$work/fake.err" >&2
    echo "the fake service did not start" >&2
    exit 1
}
# One command to the fake of start_fake, its answer's line awaited and printed.   fake_command <json>
fake_command() {
    lines=$(wc -l <"$work/fake.out")
    echo "$1" >&3
    while [ "$(wc -l <"$work/fake.out")" -le "$lines" ]; do sleep 0.05; done
    tail -n 1 "$work/fake.out"
}

# The photo-album fake (tests/support/fake_picasa.py) through start_fake, over HTTPS with a
# certificate made for the run, which curl and bench/picasa_client trust (and verify). Sets base
# (its address), api (the data API's base, without a closing slash) and escaped_login; exports
# PICASA_LOGIN, PICASA_PASSWORD and PICASA_CA for bench/picasa_client; takes a token outside any
# time and writes $work/curl.conf (the certificate, the token, "GData-Version: 2") for curl -K.
#   start_picasa <script>
start_picasa() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null ||
        { echo "openssl could not make a certificate for 127.0.0.1" >&2; exit 1; }
    export PICASA_LOGIN=bench@example.com PICASA_PASSWORD=bench-password PICASA_CA="$work/cert.pem"
    start_fake "^port " "$1" --log /dev/null --login "$PICASA_LOGIN" --password "$PICASA_PASSWORD" \
        --tls-cert "$work/cert.pem" --tls-key "$work/key.pem"
    base="https://127.0.0.1:$(sed -n 's/^port //p' "$work/fake.out")"
    api="$base/data"
    escaped_login=$(printf '%s' "$PICASA_LOGIN" | sed 's/@/%40/g')
    token=$(curl -sSf --cacert "$PICASA_CA" \
        -d "accountType=HOSTED_OR_GOOGLE&Email=$PICASA_LOGIN&Passwd=$PICASA_PASSWORD&service=lh2&source=bench" \
        "$base/accounts/ClientLogin" | sed -n 's/^Auth=//p')
    {
        echo "cacert = \"$PICASA_CA\""
        echo "header = \"Authorization: GoogleLogin auth=$token\""
        echo "header = \"GData-Version: 2\""
    } >"$work/curl.conf"
}

# The Flickr fake (bench/flickr_fake: the tests' fake as a process) through start_fake_program,
# over HTTPS with a certificate made for the run and written to $FLICKR_CA, which curl and
# bench/flickr_client trust (and verify); every answer waits <latency> ms (default 0). Exports
# FLICKR_KEY, FLICKR_SECRET, FLICKR_TOKEN (the one account's) and FLICKR_CA; sets flickr_port and
# flickr_base (https://127.0.0.1:<port>).   start_flickr <flickr_fake> [latency ms]
start_flickr() {
    export FLICKR_KEY=0b1e2c3d4a5f60718293a4b5c6d7e8f9 FLICKR_SECRET=bench-shared-secret
    export FLICKR_TOKEN=72157-bench-token FLICKR_CA="$work/flickr-cert.pem"
    start_fake_program "^port " "$1" "$FLICKR_CA" "${2:-0}"
    flickr_port=$(sed -n 's/^port //p' "$work/fake.out")
    flickr_base="https://127.0.0.1:$flickr_port"
}
