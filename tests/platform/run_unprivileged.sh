#!/usr/bin/env bash
# Runs a test program as an unprivileged user: refusals that rest on file permissions (a file
# that cannot be read, a folder that cannot be written) only show when the permissions bind
# the user, and the suite runs as root here and in CI. Run as another user already, the
# program simply runs.
#   run_unprivileged.sh <test program> [test functions...]
set -euo pipefail
program="$1"
shift
if [ "$(id -u)" -ne 0 ]; then
  exec "$program" "$@"
fi
user="${CORVANE_UNPRIVILEGED_USER:-nobody}"
group="$(id -gn "$user")"
home="$(mktemp -d "${TMPDIR:-/tmp}/corvane-unprivileged.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/home" "$home/tmp" "$home/run" "$home/bin"
# The build folder may lie where that user cannot reach it (a clone under /root): run a copy.
cp "$program" "$home/bin/"
chown -R "$user:$group" "$home"
chmod 711 "$home"
chmod 700 "$home/run"
env -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$home/home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run" \
  XDG_CONFIG_HOME="$home/home/.config" XDG_DATA_HOME="$home/home/.local/share" XDG_CACHE_HOME="$home/home/.cache" \
  setpriv --reuid="$user" --regid="$group" --clear-groups -- "$home/bin/$(basename "$program")" "$@"
