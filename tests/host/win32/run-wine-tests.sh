#!/usr/bin/env bash
# The Windows host program under Wine: cross-compiles it with MinGW-w64 against the stand-in
# engine, then runs it as a user would and checks what the engine, the title bar and the
# resources show. Usage: run-wine-tests.sh <source dir> <work dir> <make_host_icon>
set -uo pipefail
source_dir="$1"
work="$2"
icon_tool="$3"
wine="${CORVANE_WINE:-/usr/lib/wine/wine64}"
wineserver="${CORVANE_WINESERVER:-/usr/lib/wine/wineserver}"

rm -rf "$work"
mkdir -p "$work"
if ! cmake -S "$source_dir" -B "$work/build" -G Ninja -DCORVANE_HOST_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCORVANE_APP_VERSION=0.14.2 -DCORVANE_APP_BUILD_NUMBER=94 \
    -DCORVANE_HOST_ICON_TOOL="$icon_tool" >"$work/configure.log" 2>&1 ||
  ! cmake --build "$work/build" >"$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log" >&2
  echo "win32 host: 0 passed, 1 failed"
  exit 1
fi
bin="$work/build/host"
exe="$bin/seldway_toolbox.exe"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="dwmapi=n,b;mscoree,mshtml="
log="$work/engine.log"
export FAKE_ENGINE_LOG="$log"
passed=0
failed=0
check() { # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/     | /' "$log" 2>/dev/null
  fi
}
has() { grep -qxF -- "$1" "$log"; }
lacks() { ! grep -q -- "$1" "$log"; }
in_order() { # each line appears, in this order
  local previous=0 line number
  for line in "$@"; do
    number=$(grep -nxF -- "$line" "$log" | head -1 | cut -d: -f1)
    [[ -n "$number" && "$number" -gt "$previous" ]] || return 1
    previous=$number
  done
}
personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
theme() { # a DWORD value or "missing"
  if [[ "$1" == missing ]]; then
    "$wine" reg delete "$personalize" /v AppsUseLightTheme /f >/dev/null 2>&1
  else
    "$wine" reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  fi
}
run() { # exit code of the program, given its arguments; the log starts empty
  rm -f "$log"
  timeout 60 "$wine" "$exe" "$@" >/dev/null 2>&1
}

"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add "$personalize" /f >/dev/null 2>&1

# The program's Windows path, for the app library's path and the launcher; winepath can come
# back empty while a busy wineserver is still settling, so it is asked again.
exe_windows=""
for attempt in 1 2 3; do
  exe_windows="$(WINEPREFIX=$WINEPREFIX "$wine" winepath -w "$exe" 2>/dev/null)"
  [ -n "$exe_windows" ] && break
  sleep 1
done
theme 0
FAKE_ENGINE_DPI=144 run --workspace-mode "ä"
code=$?
check "closing the window ends with exit code 0" test "$code" -eq 0
check "at 144 DPI the window covers (15,15)-(1935,1095)" has "rect 15 15 1935 1095"
check "hidden until the first frame, shown after it" in_order "visible-before-frame 0" "visible-after-frame 1"
check "the app library comes from data beside the program" has "library ${exe_windows%\\*}\\data\\app.so"
check "the arguments reach the engine as UTF-8, without the program name" \
  in_order "arg --workspace-mode" "arg ä" redraw
check "exactly two arguments" test "$(grep -c '^arg ' "$log")" -eq 2
check "plug-ins: deep links, then the URL opener" in_order "registrar CorvaneDeepLinkPlugin" \
  "plugin deep-link CorvaneDeepLinkPlugin" "registrar CorvaneUrlOpenerPlugin" "plugin url-opener CorvaneUrlOpenerPlugin"
check "the engine is released and the window class unregistered" in_order release "class-registered-at-exit 0"
check "AppsUseLightTheme 0 gives a dark title bar" has "dwm 20 1"

theme 1
run
check "AppsUseLightTheme 1 gives a light title bar" has "dwm 20 0"
check "no arguments, none passed on" lacks "^arg "
theme missing
run
check "no AppsUseLightTheme, no title-bar call" lacks "^dwm "

FAKE_ENGINE_NO_VIEW=1 run
code=$?
check "an engine without a view ends with exit code 1 and no loop" test "$code" -eq 1
check "no redraw is asked of an engine without a view" lacks "^redraw"

rm -f "$log"
timeout 60 "$wine" "$bin/launch_with_lone_surrogate.exe" "$exe_windows" >/dev/null 2>&1
code=$?
[ "$code" -eq 0 ] || echo "lone-surrogate launch: exit $code, Windows path '$exe_windows'" >&2
check "a lone surrogate becomes an empty argument in its place" \
  bash -c "test $code -eq 0 && test \"\$(grep '^arg' '$log' | tr '\n' '|')\" = 'arg a|arg |arg b|'"

# The resources, read back from the program file.
wrestool -x --type=14 --name=101 "$exe" -o "$work/group.ico" 2>/dev/null
icons="$(icotool -l "$work/group.ico" 2>/dev/null)"
echo "$icons" >"$log"
check "icon group 101: 16 at 8 bpp" grep -q -- "--width=16 --height=16 --bit-depth=8" "$log"
check "icon group 101: 16, 32, 48 and 256 at 32 bpp" bash -c "grep -q -- '--width=16 --height=16 --bit-depth=32' '$log' &&
  grep -q -- '--width=32 --height=32 --bit-depth=32' '$log' &&
  grep -q -- '--width=48 --height=48 --bit-depth=32' '$log' && grep -q -- '--width=256 --height=256 --bit-depth=32' '$log' &&
  test \$(wc -l <'$log') -eq 5"
wrestool -x --raw --type=16 "$exe" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' >"$log"
check "file and product version read 0.14.2+94" bash -c "test \$(grep -cx '0.14.2+94' '$log') -eq 2"
wrestool -x --raw --type=24 "$exe" >"$log" 2>/dev/null
check "the manifest asks for no elevation and per-monitor DPI awareness" bash -c \
  "grep -q 'level=\"asInvoker\" uiAccess=\"false\"' '$log' && grep -q '>PerMonitorV2<' '$log' &&
   grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' '$log'"

"$wineserver" -k >/dev/null 2>&1 || true
echo "win32 host: $passed passed, $failed failed"
test "$failed" -eq 0
