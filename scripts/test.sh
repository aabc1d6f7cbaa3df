#!/usr/bin/env bash
# Set-up, build and run the whole test suite. The protected store is tested against a real
# Secret Service: the suite runs inside its own session bus with an unlocked keyring.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --tests
bash "$root/scripts/build.sh"
exec dbus-run-session -- bash "$root/scripts/test-session.sh" "$@"
