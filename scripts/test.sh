#!/usr/bin/env bash
# Set-up, build and run the whole test suite, then the fuzz targets. The protected store is
# tested against a real Secret Service: the suite runs inside its own session bus with an
# unlocked keyring.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --tests
# The suite's build is sanitized and kept apart from the app's build/ folder.
export CORVANE_BUILD_DIR="${CORVANE_BUILD_DIR:-$root/build-tests}"
bash "$root/scripts/build.sh" -DCORVANE_SANITIZE=ON
dbus-run-session -- bash "$root/scripts/test-session.sh" "$@"
# Then the parsers of outside input, briefly, under libFuzzer and the sanitizers.
bash "$root/scripts/fuzz.sh"
