#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throw-away unlocked keyring, then CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"

keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data"
export XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A throw-away password creates and unlocks the default "login" collection.
eval "$(printf 'corvane-test' | gnome-keyring-daemon --unlock --components=secrets)"
eval "$(gnome-keyring-daemon --start --components=secrets)"
export CORVANE_SECRET_SERVICE_AVAILABLE=1

# Leak reports are left out: Qt, GLib and D-Bus keep allocations until exit on purpose. A
# sanitizer finding ends the test with a failure.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
