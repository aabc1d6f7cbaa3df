#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 against the cache of scripts/win-deps.sh and
# lays it out as the installer does: <out>/program/seldway_toolbox.exe, corvane_engine.dll,
# data\app.so, data\fonts (the icon font), the Qt and MinGW runtime DLLs, Qt's plug-ins and
# Qt's translations beside it, all without debug sections.
#
#   scripts/win-build.sh [--tests] [out-dir]     (out-dir defaults to build-win/)
#
# --tests also builds the platform tests of the Windows code paths into <out>/tests, laid out
# with their DLLs the same way (run them under Wine with tests/win32/run-wine-platform.sh).
# A missing cache is built first (scripts/win-deps.sh), unless CORVANE_WIN_REQUIRE_CACHE=1:
# then the script says why it skipped and ends with exit code 77.
# CORVANE_WIN_JOBS: parallel jobs (default 4).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tests=OFF
if [[ "${1:-}" == --tests ]]; then
  tests=ON
  shift
fi
out="$(realpath -m "${1:-$root/build-win}")"
jobs="${CORVANE_WIN_JOBS:-4}"
mingw_triple=x86_64-w64-mingw32

if ! bash "$root/scripts/win-deps.sh" --check; then
  if [[ "${CORVANE_WIN_REQUIRE_CACHE:-0}" == 1 ]]; then
    echo "Windows build skipped: no cache of the Windows libraries at $(bash "$root/scripts/win-deps.sh" --prefix)" \
      "(scripts/win-deps.sh builds it; scripts/test.sh does when the machine has 6 cores or more, or with --windows)"
    exit 77
  fi
  bash "$root/scripts/win-deps.sh"
fi
prefix="$(bash "$root/scripts/win-deps.sh" --prefix)"
mkdir -p "$out"
rm -f "$out/built"

# The icon is drawn on the build machine by a native build of make_host_icon.
icon_tool="$out/tools/make_host_icon"
icon_source="$root/src/host/resources/make_host_icon.cpp"
if [[ ! -x "$icon_tool" || "$icon_source" -nt "$icon_tool" ]]; then
  mkdir -p "$out/tools"
  # shellcheck disable=SC2046
  g++ -std=c++20 -O1 -fPIC "$icon_source" $(pkg-config --cflags --libs Qt6Gui) -o "$icon_tool"
fi

build="$out/build"
launcher="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
"$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_BUILD_TESTS="$tests" -DCORVANE_HOST_ICON_TOOL="$icon_tool" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" >"$out/build.log" 2>&1 || { grep -B3 -A12 -m10 'error' "$out/build.log" | head -150; exit 1; }

# The DLLs a folder's programs and libraries import, found among Qt's, the libraries' and the
# MinGW runtime's and copied beside them, recursively; the system's own DLLs stay out.
dll_dirs=("$prefix/bin" "$prefix/lib" "/usr/lib/gcc/$mingw_triple/12-posix" "/usr/$mingw_triple/lib")
deploy_dlls() { # folder
  local folder="$1" changed=1
  while ((changed)); do
    changed=0
    local name dir
    while read -r name; do
      [[ -e "$folder/$name" ]] && continue
      for dir in "${dll_dirs[@]}"; do
        if [[ -f "$dir/$name" ]]; then
          cp "$dir/$name" "$folder/$name"
          changed=1
          break
        fi
      done
    done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' -o -name '*.so' \) -print0 |
      xargs -0 -n1 "$mingw_triple-objdump" -p 2>/dev/null | sed -n 's/^\s*DLL Name: //p' | sort -u)
  done
}

program="$out/program"
rm -rf "$program"
mkdir -p "$program/data"
cp "$build/src/host/seldway_toolbox.exe" "$build/src/host/corvane_engine.dll" "$program/"
cp "$build/src/host/data/app.so" "$program/data/"
# Qt finds its plug-ins in folders named by kind beside the program; of the platform plug-ins
# only Windows' own.
for kind in styles tls imageformats iconengines; do
  [[ -d "$prefix/plugins/$kind" ]] && cp -r "$prefix/plugins/$kind" "$program/"
done
mkdir -p "$program/platforms"
cp "$prefix/plugins/platforms/qwindows.dll" "$program/platforms/"
# app.so's imports too: the engine loads it so that they are looked up beside the program.
deploy_dlls "$program"

# The icon font the screens draw their icons with, and its licence: Windows has no such font.
font_package=/usr/share/fonts/truetype/material-design-icons-iconfont
mkdir -p "$program/data/fonts"
cp "$font_package/MaterialIcons-Regular.ttf" "$program/data/fonts/"
cp /usr/share/doc/fonts-material-design-icons-iconfont/copyright "$program/data/fonts/MaterialIcons-COPYRIGHT.txt"
cp /usr/share/common-licenses/Apache-2.0 "$program/data/fonts/MaterialIcons-LICENSE.txt"

# Qt's own texts (standard controls and dialogs) in the app's seven languages, Debian's build of
# the same Qt version; the app looks for them in "translations" beside the program.
mkdir -p "$program/translations"
for language in de en es fr it nl pl; do
  cp "/usr/share/qt6/translations/qtbase_$language.qm" "$program/translations/"
done

# What ships carries no debug sections: they make up most of the DLLs' size.
find "$program" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \) -print0 |
  xargs -0 "$mingw_triple-strip" --strip-debug

if [[ "$tests" == ON ]]; then
  rm -rf "$out/tests"
  cp -r "$build/wine-tests" "$out/tests"
  deploy_dlls "$out/tests"
fi
touch "$out/built"
echo "Windows program in $program ($(du -sh "$program" | cut -f1))"
