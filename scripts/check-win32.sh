#!/usr/bin/env bash
# Compiles every Win32 source (*_win.cpp) with MinGW-w64 as a syntax and type check. There is
# no Windows build of Qt on Debian, so Qt's own headers stand in; that is enough to catch the
# mistakes that otherwise only show up on a Windows build machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cxx="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "MinGW-w64 compiler $cxx not found" >&2
  exit 1
fi
qt_include="$(dirname "$(find /usr/include -path '*qt6/QtCore/qglobal.h' -print -quit)")/.."
mapfile -t sources < <(cd "$root" && find src -name '*_win.cpp' | sort)
# One compiler per core: the sources are many, and each pulls in most of Qt's headers.
check_one() {
  if "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -DUNICODE -D_UNICODE \
      -I"$root/src" ${CORVANE_GENERATED_INCLUDE:+-I"$CORVANE_GENERATED_INCLUDE"} -I"$qt_include" -I"$qt_include/QtCore" -I"$qt_include/QtNetwork" \
      -I"$qt_include/QtGui" -I"$qt_include/QtWidgets" "$root/$1" 2>"$results/$(echo "$1" | tr / _).log"; then
    echo "ok   $1"
  else
    cat "$results/$(echo "$1" | tr / _).log" >&2
    echo "FAIL $1"
  fi
}
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
export -f check_one
export cxx root qt_include results CORVANE_GENERATED_INCLUDE
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c 'check_one "$1"' _ {} | tee "$results/summary"
echo "${#sources[@]} Win32 sources checked"
! grep -q '^FAIL' "$results/summary"
