#!/usr/bin/env bash
# Set-up, build and start the app.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${CORVANE_BUILD_DIR:-$root/build}/src/host/seldway_toolbox" "$@"
