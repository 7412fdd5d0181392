#!/bin/sh
# Runs a command on a private session bus with a keyring daemon of its own, unlocked, in a
# throw-away home: the credential store then meets a real Secret Service without ever touching
# the user's keyring. Usage: keychain-session.sh <test binary> [arguments...]
set -eu

for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "keychain-session: $tool is missing (install dbus, gnome-keyring, libsecret-tools)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessadrive-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

status=0
env -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_RUNTIME_DIR="$scratch/runtime" \
    dbus-run-session -- sh -c '
        set -eu
        # The daemon reads the keyring password from stdin and prints the variables its
        # clients need, one NAME=value a line.
        printed=$(printf "%s" "keychain-test-password" | gnome-keyring-daemon --unlock --components=secrets)
        for assignment in $printed; do
            export "$assignment"
        done
        TESSADRIVE_KEYCHAIN=secret-service exec "$@"
    ' keychain-session "$@" || status=$?
exit "$status"
