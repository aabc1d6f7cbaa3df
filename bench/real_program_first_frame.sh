#!/usr/bin/env bash
# The real program under Xvfb against the local stand-in (as scripts/run.sh starts it): time from
# the program's start to its window on screen, and its resident memory 3 s later, beside a bare
# Qt window measured the same way. Needs a Release build with the benchmarks:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON
#   cmake --build build-release --target seldway_toolbox corvane_standin bench_main_window
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build-release}"
command -v xwininfo >/dev/null || { echo "xwininfo is missing (apt-get install x11-utils)" >&2; exit 1; }
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1440x900x24 >/dev/null 2>&1 &
xvfb=$!
work="$(mktemp -d)"
trap 'kill $xvfb 2>/dev/null || true; [ -n "${standin:-}" ] && kill $standin 2>/dev/null || true; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY="$display"

# Milliseconds from the start of a command until a window with that title is mapped, then its
# resident memory in MB 3 s later.
measure() {
  local title="$1" name="$2"; shift 2
  local start now pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; then break; fi
    sleep 0.01
  done
  now=$(date +%s%N)
  sleep 3
  local child rss
  child=$(pgrep -n -f "$name" || echo "$pid")
  rss=$(awk '/VmRSS/ {print $2/1024}' "/proc/$child/status" 2>/dev/null || echo 0)
  echo "$title: window after $(( (now - start) / 1000000 )) ms, resident memory ${rss} MB"
  kill "$pid" 2>/dev/null || true
  pkill -f "$name" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

measure "Bare window" "bench_main_window --child hold-bare" env QT_QPA_PLATFORM=xcb "$build/bench/bench_main_window" --child hold-bare

profile="$work/profile"
mkdir -p "$profile/tmp" "$profile/run" "$profile/appdata" "$profile/localappdata"
chmod 700 "$profile/run"
TMPDIR="$profile/tmp" XDG_RUNTIME_DIR="$profile/run" "$build/tests/support/corvane_standin" "$profile" >/dev/null 2>&1 &
standin=$!
for _ in $(seq 1 200); do [ -f "$profile/standin.env" ] && break; sleep 0.05; done
# shellcheck disable=SC1091
. "$profile/standin.env"
measure "Corvane App" "src/host/seldway_toolbox" env HOME="$profile" USERPROFILE="$profile" APPDATA="$profile/appdata" \
  LOCALAPPDATA="$profile/localappdata" XDG_RUNTIME_DIR="$profile/run" TMPDIR="$profile/tmp" \
  bash "$root/tests/app/run_with_private_keyring.sh" env PATH="$CORVANE_STANDIN_PATH" "$build/src/host/seldway_toolbox"
