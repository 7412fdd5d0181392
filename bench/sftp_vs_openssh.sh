#!/bin/sh
# The SFTP session beside OpenSSH's sftp client, both to the same sshd on loopback in the same
# run: one file of <MiB> (default 1 GiB) downloaded and uploaded, with a key; each side's wall
# time and peak memory. Every copy is checked by its size and the first of each side byte for
# byte, outside the time. sshd lets root in only when started as root: run this as root.
#   bench/sftp_vs_openssh.sh [build-dir] [MiB]
#       (default: $BUILD or build/default, 1024; build sftp_session first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
mib=${2:-1024}
ours_bin=$build/bench/sftp_session
[ -x "$ours_bin" ] || { echo "no $ours_bin: build the target sftp_session first" >&2; exit 1; }
need_tools /usr/sbin/sshd sftp ssh-keygen cmp /usr/bin/time
[ "$(id -u)" = 0 ] || { echo "sshd lets root in only when started as root: run this as root" >&2; exit 1; }
echo "measuring $build"

ssh-keygen -q -t ed25519 -N '' -f "$work/host_ed25519"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_ed25519"
cp "$work/client_ed25519.pub" "$work/authorized_keys"
mkdir -p /run/sshd "$work/files"
port=$(free_port)
cat >"$work/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_ed25519
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
CONF
# Both sides must speak to one and the same server program, with the same cipher.
start_pinned /usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log"
pids="$pids $started"
for _ in $(seq 100); do
    [ -s "$work/sshd.pid" ] && break
    sleep 0.1
done
[ -s "$work/sshd.pid" ] || { cat "$work/sshd.log" >&2; echo "sshd did not start" >&2; exit 1; }
echo "[127.0.0.1]:$port $(cut -d' ' -f1-2 "$work/host_ed25519.pub")" >"$work/known_hosts"

source=$work/source.bin
head -c "${mib}M" /dev/urandom >"$source"
remote=$work/files/remote.bin
cp "$source" "$remote"
bytes=$(stat -c %s "$source")

in_mib() { awk '{ printf "%.1f %.1f\n", $1, $2 / 1024 }'; }
# The copy must be whole; the first of each side is compared byte for byte.
check() { # copy
    size=$(stat -c %s "$1")
    [ "$size" = "$bytes" ] || { echo "$1 has $size bytes, not $bytes" >&2; exit 1; }
    if [ ! -e "$1.compared" ]; then
        cmp -s "$1" "$source" || { echo "$1 differs from the file sent" >&2; exit 1; }
        touch "$1.compared"
    fi
    rm -f "$1"
}
# Runs one side's copy, checks the copy it made and prints its figures.
#   measured <copy> <command...>
measured() {
    copy=$1
    shift
    figures=$(wall_ms_and_peak "$@" | in_mib)
    check "$copy"
    echo "$figures"
}
# OpenSSH's client runs one batch line: "get <remote> <local>" or "put <local> <remote>".
#   openssh <copy> <batch line>
openssh() {
    printf '%s\n' "$2" >"$work/batch"
    measured "$1" sftp -q -b "$work/batch" -i "$work/client_ed25519" -P "$port" \
        -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes root@127.0.0.1
}
get_ours() { measured "$work/ours.got" "$ours_bin" get "$port" root "$work/client_ed25519" "$remote" "$work/ours.got"; }
get_openssh() { openssh "$work/openssh.got" "get $remote $work/openssh.got"; }
put_ours() { measured "$work/files/ours.put" "$ours_bin" put "$port" root "$work/client_ed25519" "$source" "$work/files/ours.put"; }
put_openssh() { openssh "$work/files/openssh.put" "put $source $work/files/openssh.put"; }

echo
alternate "get of $mib MiB" "ms, peak MiB" ours get_ours openssh get_openssh
get_ratio=$ratio get_peak=${ours_medians#* }
echo
alternate "put of $mib MiB" "ms, peak MiB" ours put_ours openssh put_openssh
put_ratio=$ratio put_peak=${ours_medians#* }

echo
echo "get of $mib MiB: ours / sftp time $get_ratio (aim: at most 1.25); our peak $get_peak MiB"
echo "put of $mib MiB: ours / sftp time $put_ratio (aim: at most 1.25); our peak $put_peak MiB"
