#!/usr/bin/env bash
# Runs a program in a D-Bus session of its own with a throw-away unlocked keyring, so that the
# secrets it stores neither meet another test's nor outlive it. XDG_RUNTIME_DIR and
# XDG_DATA_HOME come from the caller and hold the keyring's socket and files.
set -euo pipefail
if [ -z "${CORVANE_PRIVATE_SESSION:-}" ]; then
  export CORVANE_PRIVATE_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi
eval "$(printf 'corvane-test' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
eval "$(gnome-keyring-daemon --start --components=secrets)" >/dev/null
export CORVANE_SECRET_SERVICE_AVAILABLE=1
exec "$@"
