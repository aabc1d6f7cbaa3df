#!/usr/bin/env bash
# The real Windows program under Wine, in local mode in a fresh prefix: its window appears with
# content, shows the start-up screen and settles on the sign-in screen, and closing it ends the
# program with exit code 0.
# The pictures are kept in <work>/app-test. Usage: run-wine-app.sh <work> <window_shot>
set -uo pipefail
work="$1"
shot_tool="$2"
if [[ ! -f "$work/built" ]]; then
  echo "win32.app skipped: the Windows program was not built (see win32.program)"
  exit 77
fi
# In local mode the start-up screen's work may end before the window's first paint, and then
# the window opens on the sign-in screen: about one run in four, with the window watched from
# the moment it is mapped. A failing run is run again, up to three runs, each one's output
# shown: a fault of ours fails them all.
if [[ -z "${CORVANE_WINE_APP_RUN:-}" ]]; then
  for run in 1 2 3; do
    CORVANE_WINE_APP_RUN=$run bash "$0" "$@" && exit 0
    [[ $run -lt 3 ]] && echo "once more: run $run above failed"
  done
  exit 1
fi
# shellcheck source=tests/win32/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
out="$work/app-test"
rm -rf "$out"
mkdir -p "$out"
new_wine_prefix "$out/prefix" || exit 1

failed=0
check() { # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=1; fi
}

# The watcher is started first and gets the window once it exists: a Qt program takes a moment
# to start, and in local mode the start-up screen may show for little longer than that. It
# samples the window and reports the first picture with content, the start-up screen and the
# picture the window settles on: the sign-in screen, told by its sign-in button in the brand
# colour (a clear share of the window; the start-up screen shows the colour only in its small
# logo).
brand='#6366f1'
coproc WATCH { "$shot_tool" watch - "$out" 60 "$brand" 2>/dev/null; }
# Bash drops a coprocess's descriptors once it has ended; copies of them stay.
exec {watch_in}>&"${WATCH[1]}" {watch_out}<&"${WATCH[0]}"
"$wine" "$work/program/seldway_toolbox.exe" >"$out/program.log" 2>&1 &
pid=$!

# The program's top-level window: the largest one with the app's title.
window=""
for _ in $(seq 1 1200); do
  window="$(xwininfo -root -tree 2>/dev/null | grep '"Corvane App"' |
    awk '{ split($0, g, /\) +/); split(g[2], s, /[x+]/); print s[1] * s[2], $1 }' | sort -n | tail -1 | cut -d' ' -f2)"
  [[ -n "$window" ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
echo "$window" >&"$watch_in"
exec {watch_in}>&-
check "the window appears" test -n "$window"
if [[ -z "$window" ]]; then
  kill "$pid" 2>/dev/null
  "$wineserver" -k
  sed 's/^/     | /' "$out/program.log" | tail -20
  exit 1
fi
seen="$(cat <&"$watch_out")"
saw() { grep -qx "$1 yes" <<<"$seen"; }
check "the window shows a picture, not an empty window" saw first
check "the window shows the start-up screen first" saw startup
check "the window settles on the sign-in screen" saw signin
if saw startup && saw signin; then
  check "the start-up and sign-in screens differ" \
    awk -v d="$("$shot_tool" differ "$out/startup.png" "$out/sign-in.png" 2>/dev/null)" 'BEGIN { exit !(d > 0.02) }'
fi

# As the title bar's close button does: WM_CLOSE to the program's windows.
"$wine" taskkill /im seldway_toolbox.exe >/dev/null 2>&1
code=""
for _ in $(seq 1 120); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    code=$?
    break
  fi
  sleep 0.25
done
if [[ -z "$code" ]]; then
  kill "$pid" 2>/dev/null
  code=timeout
fi
check "closing the window ends the program with exit code 0 (got $code)" test "$code" = 0
"$wineserver" -k >/dev/null 2>&1
echo "pictures in $out"
exit $failed
