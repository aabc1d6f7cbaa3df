#!/usr/bin/env bash
# Set-up, build and start the app. A build without a configured service (the backend address is
# the placeholder of cmake/BuildSettings.cmake) starts against a local stand-in with sample data,
# signed in to a workspace, in a throw-away profile; --xvfb runs it on a virtual display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"

xvfb=0
if [ "${1:-}" = "--xvfb" ]; then
  xvfb=1
  shift
fi

if [ "$xvfb" = 1 ]; then bash "$root/scripts/setup.sh" --run --xvfb; else bash "$root/scripts/setup.sh" --run; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" >/dev/null
backend="$(sed -n 's/^CORVANE_BACKEND_BASE_URL:[A-Z]*=//p' "$build/CMakeCache.txt")"
program="$build/src/host/seldway_toolbox"

# The placeholder addresses all lie under corvane.example.
if [[ "$backend" != *"://api.corvane.example"* ]]; then
  cmake --build "$build" --target seldway_toolbox --parallel "$(nproc)"
  exec "$program" "$@"
fi

cmake --build "$build" --target seldway_toolbox corvane_standin --parallel "$(nproc)"

if [ "$xvfb" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set. Run on a desktop, or add --xvfb." >&2
  exit 1
fi

profile="$(mktemp -d "${TMPDIR:-/tmp}/corvane-standin.XXXXXX")"
standin_pid=""
cleanup() {
  trap - EXIT INT TERM
  if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
    kill -TERM "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$profile"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$profile/tmp" "$profile/run" "$profile/appdata" "$profile/localappdata" "$profile/config" "$profile/data"
chmod 700 "$profile/run"
TMPDIR="$profile/tmp" XDG_RUNTIME_DIR="$profile/run" "$build/tests/support/corvane_standin" "$profile" &
standin_pid=$!
for _ in $(seq 1 200); do
  [ -f "$profile/standin.env" ] && break
  kill -0 "$standin_pid" 2>/dev/null || { echo "The stand-in did not start." >&2; exit 1; }
  sleep 0.05
done
[ -f "$profile/standin.env" ] || { echo "The stand-in did not get ready." >&2; exit 1; }
# shellcheck disable=SC1091
. "$profile/standin.env"
echo "Signed in to a local stand-in of the service ($CORVANE_STANDIN_URL) with sample data; the profile is thrown away when the window closes."

# Everything the app reads of the user lives in the profile. The tools it finds are the
# stand-in's fakes and the system's git; the stand-in's link opener approves a sign-in at once
# and hands every other address to the desktop's own.
passthrough="$profile/passthrough"
mkdir -p "$passthrough"
if command -v xdg-open >/dev/null 2>&1; then ln -s "$(command -v xdg-open)" "$passthrough/xdg-open"; fi
app_env=(
  HOME="$profile" USERPROFILE="$profile" APPDATA="$profile/appdata" LOCALAPPDATA="$profile/localappdata"
  XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" XDG_RUNTIME_DIR="$profile/run"
  TMPDIR="$profile/tmp" GIT_CONFIG_NOSYSTEM=1
  # The stand-in's GitLab speaks TLS with a certificate made for this run; git trusts it here.
  GIT_SSL_CAINFO="$GIT_SSL_CAINFO"
)
# The protected store is the Secret Service: a private session bus with a throw-away unlocked
# keyring (as the tests have it), so that the user's own keyring never holds the sample session.
launch=(env "${app_env[@]}" bash "$root/tests/app/run_with_private_keyring.sh"
  env PATH="$CORVANE_STANDIN_PATH:$passthrough" "$program" "$@")
if [ "$xvfb" = 1 ]; then
  launch=(xvfb-run -a -s "-screen 0 1440x900x24" "${launch[@]}")
fi
# A process group of its own: the bus, the keyring and the app end together.
setsid "${launch[@]}" &
app_pid=$!
stop_app() {
  kill -TERM -- "-$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}
trap 'stop_app; exit 130' INT TERM
status=0
wait "$app_pid" || status=$?
# Whatever the bus session left behind (the keyring daemon) goes with the window.
kill -TERM -- "-$app_pid" 2>/dev/null || true
exit "$status"
