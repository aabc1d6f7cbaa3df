#!/usr/bin/env bash
# Set-up, build and run the whole test suite, then the fuzz targets. The protected store is
# tested against a real Secret Service: the suite runs inside its own session bus with an
# unlocked keyring.
#
# The Windows program is cross-built and run under Wine by the suite's win32.* entries. They
# need Qt and the libraries built for Windows once (scripts/win-deps.sh, a cache outside the
# work tree). Without that cache it is built here first when the machine has 6 cores or more, or
# with --windows; otherwise the win32.* entries skip, and say why.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
windows=auto
args=()
for arg in "$@"; do
  if [[ "$arg" == --windows ]]; then windows=force; else args+=("$arg"); fi
done
bash "$root/scripts/setup.sh" --tests
if ! bash "$root/scripts/win-deps.sh" --check; then
  cores="$(nproc)"
  if [[ "$windows" == force || "$cores" -ge 6 ]]; then
    CORVANE_WIN_JOBS="${CORVANE_WIN_JOBS:-$cores}" bash "$root/scripts/win-deps.sh"
  else
    echo "Windows step skipped: no cache of the Windows libraries and only $cores cores (building it needs 6;" \
      "scripts/test.sh --windows builds it anyway)"
  fi
fi
# The suite's build is sanitized and kept apart from the app's build/ folder.
export CORVANE_BUILD_DIR="${CORVANE_BUILD_DIR:-$root/build-tests}"
bash "$root/scripts/build.sh" -DCORVANE_SANITIZE=ON
dbus-run-session -- bash "$root/scripts/test-session.sh" ${args[@]+"${args[@]}"}
# Then the parsers of outside input, briefly, under libFuzzer and the sanitizers.
bash "$root/scripts/fuzz.sh"
