#!/usr/bin/env bash
# Writes a picture of every screen and dialog into build/screens/: light and dark, English and
# German, at 1280 x 720 (and a narrow width where a layout changes), plus contact-sheet.png.
# The pictures come from the test kit's UI rig: the real app offscreen on private stores
# against a fake backend with sample data; nothing is installed, started or sent outside.
#
#   bash scripts/screens.sh            every picture
#   bash scripts/screens.sh sign-in    only those whose name contains "sign-in"
#
# CORVANE_BUILD_DIR picks the build folder (default build/); an existing test build such as
# build-tests/ works as well.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
out="$root/build/screens"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" >/dev/null
fi
cmake --build "$build" --target corvane_screens --parallel "${CORVANE_SCREENS_JOBS:-$(nproc)}"
rm -rf "$out"
mkdir -p "$out"
# Still spinners and bars: every run draws the same pictures.
QT_QPA_PLATFORM=offscreen CORVANE_REDUCED_MOTION=1 ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
  "$build/tests/screens/corvane_screens" "$out" "${1:-}"
