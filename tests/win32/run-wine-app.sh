#!/usr/bin/env bash
# The real Windows program under Wine, installed as the installer lays it out: a copy under
# C:\Program Files\Corvane App in a fresh prefix set to Windows 10.
# - The layout ships the icon font with its licence and Qt's translations, without debug
#   sections.
# - Local mode: the window appears with content, shows the start-up screen and settles on the
#   sign-in screen; closing it ends the program with exit code 0.
# - Workspace mode against the stand-in of the service (tests/support/standin): the window
#   reaches the signed-in main window with its icons drawn and follows the system's app mode
#   while it runs; a second start hands over, ends with exit code 0 and leaves one window; and
#   closing the window with the agent serving, connections held open to it, ends the program
#   with exit code 0 within seconds, every time.
# The pictures are kept in <work>/app-test. Usage: run-wine-app.sh <work> <window_shot> <standin>
set -uo pipefail
work="$1"
shot_tool="$2"
standin="$3"
if [[ ! -f "$work/built" ]]; then
  echo "win32.app skipped: the Windows program was not built (see win32.program)"
  exit 77
fi
# shellcheck source=tests/win32/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
out="$work/app-test"
program="$work/program"
exe='C:\Program Files\Corvane App\seldway_toolbox.exe'
brand='#6366f1'
dark_background='#050508'

check() { # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failed=1; fi
}
# A copy of the prefix with the program installed, made once.
fresh_prefix() { # folder
  rm -rf "$1"
  cp -a "$out/template" "$1"
  export WINEPREFIX="$1"
}
# The program's top-level window: the largest one with the app's title.
largest_window() {
  xwininfo -root -tree 2>/dev/null | grep '"Corvane App"' |
    awk '{ split($0, g, /\) +/); split(g[2], s, /[x+]/); print s[1] * s[2], $1 }' | sort -n | tail -1 | cut -d' ' -f2
}
find_window() { # pid of the program
  local window=""
  for _ in $(seq 1 1200); do
    window="$(largest_window)"
    [[ -n "$window" ]] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  echo "$window"
}
# The app's windows a user sees: top-level, mapped, with the app's title.
shown_windows() {
  local id count=0
  for id in $(xwininfo -root -children 2>/dev/null | grep '"Corvane App"' | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}
# Sets `code` to the program's exit code, or "timeout" (then it is killed). Not in a
# subshell: only the shell that started the program can wait for it.
wait_for_exit() { # pid, seconds
  local pid="$1" tenths=$(($2 * 10))
  code=timeout
  for _ in $(seq 1 "$tenths"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      return
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
}
# As the title bar's close button does: WM_CLOSE to the program's windows.
close_program() {
  "$wine" taskkill /im seldway_toolbox.exe >/dev/null 2>&1
}
# Until two pictures a second apart hardly differ; the last one is kept as <png>.
settled_shot() { # window, png
  local previous="$out/settle-previous.png"
  "$shot_tool" shot "$1" "$previous" >/dev/null 2>&1
  for _ in $(seq 1 60); do
    sleep 1
    "$shot_tool" shot "$1" "$2" >/dev/null 2>&1 || continue
    if awk -v d="$("$shot_tool" differ "$previous" "$2" 2>/dev/null)" 'BEGIN { exit !(d < 0.002) }'; then
      return 0
    fi
    cp "$2" "$previous"
  done
  return 1
}
share_of() { "$shot_tool" share "$1" "$2" 2>/dev/null; }
at_least() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v >= m) }'; }
at_most() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v <= m) }'; }

# One local-mode start, in a prefix of its own. In local mode the start-up screen's work may end
# before the window's first paint, and then the window opens on the sign-in screen: about one
# run in four, with the window watched from the moment it is mapped. A failing run is run again,
# up to three runs, each one's output shown: a fault of ours fails them all.
local_mode_run() {
  failed=0
  fresh_prefix "$out/local"
  # The watcher is started first and gets the window once it exists: a Qt program takes a
  # moment to start, and in local mode the start-up screen may show for little longer than that.
  # It samples the window and reports the first picture with content, the start-up screen and
  # the picture the window settles on: the sign-in screen, told by its sign-in button in the
  # brand colour (a clear share of the window; the start-up screen shows the colour only in its
  # small logo).
  local pictures="$out/local-pictures"
  mkdir -p "$pictures"
  coproc WATCH { "$shot_tool" watch - "$pictures" 60 "$brand" 2>/dev/null; }
  # Bash drops a coprocess's descriptors once it has ended; copies of them stay.
  exec {watch_in}>&"${WATCH[1]}" {watch_out}<&"${WATCH[0]}"
  "$wine" "$exe" >"$out/local.log" 2>&1 &
  local pid=$!
  local window
  window="$(find_window "$pid")"
  echo "$window" >&"$watch_in"
  exec {watch_in}>&-
  check "local mode: the window appears" test -n "$window"
  if [[ -z "$window" ]]; then
    kill "$pid" 2>/dev/null
    "$wineserver" -k
    sed 's/^/     | /' "$out/local.log" | tail -20
    return 1
  fi
  local seen
  seen="$(cat <&"$watch_out")"
  saw() { grep -qx "$1 yes" <<<"$seen"; }
  check "local mode: the window shows a picture, not an empty window" saw first
  check "local mode: the window shows the start-up screen first" saw startup
  check "local mode: the window settles on the sign-in screen" saw signin
  if saw startup && saw signin; then
    check "local mode: the start-up and sign-in screens differ" \
      at_least "$("$shot_tool" differ "$pictures/startup.png" "$pictures/sign-in.png" 2>/dev/null)" 0.02
  fi
  close_program
  wait_for_exit "$pid" 30
  check "local mode: closing the window ends the program with exit code 0 (got $code)" test "$code" = 0
  "$wineserver" -k >/dev/null 2>&1
  return $failed
}

if [[ -n "${CORVANE_WINE_APP_LOCAL_RUN:-}" ]]; then
  local_mode_run
  exit $?
fi

rm -rf "$out"
mkdir -p "$out"
failed=0

debug_sections="$(find "$program" -type f \( -iname '*.dll' -o -iname '*.exe' -o -name '*.so' \) -print0 |
  xargs -0 -n1 sh -c 'x86_64-w64-mingw32-objdump -h "$0" | grep -q " \.debug_" && basename "$0"')"
check "the shipped programs and DLLs have no debug sections${debug_sections:+: }$(echo $debug_sections)" \
  test -z "$debug_sections"
check "the icon font ships in data\\fonts with its licence" test -s "$program/data/fonts/MaterialIcons-Regular.ttf" \
  -a -s "$program/data/fonts/MaterialIcons-LICENSE.txt"
check "Qt's translations ship for the seven languages" bash -c \
  'for l in de en es fr it nl pl; do test -s "$0/translations/qtbase_$l.qm" || exit 1; done' "$program"

new_wine_prefix "$out/template" || exit 1
installed="$WINEPREFIX/drive_c/Program Files/Corvane App"
mkdir -p "$installed"
cp -r "$program/." "$installed/"
"$wineserver" -w

for run in 1 2 3; do
  CORVANE_WINE_APP_LOCAL_RUN=$run bash "$0" "$@" && break
  if [[ $run -eq 3 ]]; then
    failed=1
  else
    echo "once more: local-mode run $run above failed"
  fi
done

# Workspace mode: the stand-in serves the sample account and writes the workspace's files
# (context, bootstrap token, agent token, and the agent's port when 9400 is taken), which go
# into the prefix's roaming profile.
workspace="$out/workspace"
profile="$workspace/profile"
mkdir -p "$profile/tmp" "$profile/run"
chmod 700 "$profile/run"
QT_QPA_PLATFORM=offscreen TMPDIR="$profile/tmp" XDG_RUNTIME_DIR="$profile/run" \
  "$standin" "$profile" >"$workspace/standin.log" 2>&1 &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null; "$wineserver" -k >/dev/null 2>&1' EXIT
for _ in $(seq 1 200); do
  [[ -f "$profile/standin.env" ]] && break
  kill -0 "$standin_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -f "$profile/standin.env" ]]; then
  echo "FAIL the stand-in of the service did not start"
  sed 's/^/     | /' "$workspace/standin.log" | tail -20
  exit 1
fi
# shellcheck disable=SC1091
source "$profile/standin.env"
agent_port="$CORVANE_STANDIN_AGENT_PORT"
fresh_prefix "$workspace/prefix"
roaming="$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -1)"
cp -r "$profile/appdata/application-corvane" "$roaming/"

tunnels() { grep -c 'tunnel connected' "$workspace/standin.log"; }
# A start in workspace mode: the window appears and, once the agent has connected its tunnel
# (the session is signed in and the agent serves), it settles on the main window.
start_workspace() { # name of the run, png
  local before
  before="$(tunnels)"
  # Started from C:\, as from the desktop: a path from the root then names nothing of the
  # build machine's.
  (cd "$WINEPREFIX/drive_c" && exec "$wine" "$exe") >"$workspace/$1.log" 2>&1 &
  pid=$!
  window="$(find_window "$pid")"
  check "$1: the window appears" test -n "$window"
  [[ -n "$window" ]] || return 1
  local connected=0
  for _ in $(seq 1 900); do
    if [[ "$(tunnels)" -gt "$before" ]]; then
      connected=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check "$1: signed in, the agent connects its tunnel" test "$connected" = 1
  # The start-up screen runs on after the agent has connected (the tool check among it); it is
  # told by its large logo, a clear share of the brand colour that the main window lacks.
  local left=0
  for _ in $(seq 1 240); do
    "$shot_tool" shot "$window" "$2" >/dev/null 2>&1 &&
      at_most "$(share_of "$2" "$brand")" 0.004 && left=1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  check "$1: the start-up screen hands over to the main window" test "$left" = 1
  check "$1: the window settles" settled_shot "$window" "$2"
}
# Closing while the agent serves: one connection idle, one halfway through its request's head,
# one kept alive after an answer.
close_with_agent_busy() { # name of the run
  local idle partial kept
  exec {idle}<>"/dev/tcp/127.0.0.1/$agent_port" {partial}<>"/dev/tcp/127.0.0.1/$agent_port" \
    {kept}<>"/dev/tcp/127.0.0.1/$agent_port"
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n' >&"$partial"
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&"$kept"
  timeout 10 head -c 12 <&"$kept" >"$workspace/$1-answer.txt"
  check "$1: the agent answers while connections are held open" grep -q '^HTTP/1.1' "$workspace/$1-answer.txt"
  close_program
  wait_for_exit "$pid" 15
  exec {idle}>&- {partial}>&- {kept}>&-
  check "$1: closing with the agent busy ends the program with exit code 0 in seconds (got $code)" test "$code" = 0
  [[ "$code" == timeout ]] && "$wineserver" -k >/dev/null 2>&1
}

if start_workspace "workspace run 1" "$workspace/main.png"; then
  # The sample data's main window opens light; the system's app mode switches it while it runs.
  check "the main window is light at first" at_most "$(share_of "$workspace/main.png" "$dark_background")" 0.05
  "$wine" "$work/tests/broadcast_app_mode.exe" 0 >/dev/null 2>&1
  check "switched to the dark app mode, the window turns dark" bash -c \
    "for _ in \$(seq 1 50); do '$shot_tool' shot '$window' '$workspace/dark.png' >/dev/null 2>&1
       awk -v s=\"\$('$shot_tool' share '$workspace/dark.png' '$dark_background')\" 'BEGIN { exit !(s > 0.4) }' && exit 0
       sleep 0.2; done; exit 1"
  "$wine" "$work/tests/broadcast_app_mode.exe" 1 >/dev/null 2>&1
  check "switched back to the light app mode, the window turns light" bash -c \
    "for _ in \$(seq 1 50); do '$shot_tool' shot '$window' '$workspace/light.png' >/dev/null 2>&1
       awk -v s=\"\$('$shot_tool' share '$workspace/light.png' '$dark_background')\" 'BEGIN { exit !(s < 0.05) }' && exit 0
       sleep 0.2; done; exit 1"

  windows_before="$(shown_windows)"
  check "the running app shows its window" test "$windows_before" -ge 1
  "$wine" "$exe" >"$workspace/second-start.log" 2>&1 &
  second=$!
  wait_for_exit "$second" 60
  check "a second start hands over and ends with exit code 0 (got $code)" test "$code" = 0
  check "the second start leaves the running app's window alone, and opens none" test "$(shown_windows)" = "$windows_before"
  check "the running app runs on" kill -0 "$pid"
  close_with_agent_busy "workspace run 1"
fi

if start_workspace "workspace run 2" "$workspace/main-2.png"; then
  close_with_agent_busy "workspace run 2"
fi

# Without the icon font the sidebar's icons are blank: what differs there is the icons.
rm -rf "$WINEPREFIX/drive_c/Program Files/Corvane App/data/fonts"
if start_workspace "workspace run 3, without the icon font" "$workspace/main-without-font.png"; then
  close_with_agent_busy "workspace run 3"
  check "the sidebar's icons are drawn (they differ from a run without the font)" \
    at_least "$("$shot_tool" differ "$workspace/main.png" "$workspace/main-without-font.png" 28 155 24 175)" 0.05
fi

kill "$standin_pid" 2>/dev/null
wait "$standin_pid" 2>/dev/null
"$wineserver" -k >/dev/null 2>&1
trap - EXIT
echo "pictures in $out"
exit $failed
