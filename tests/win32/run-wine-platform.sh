#!/usr/bin/env bash
# The platform tests of the Windows code paths, built for Windows by win32.program, run under
# Wine in a fresh prefix that reports Windows 10. Usage: run-wine-platform.sh <work>
set -uo pipefail
work="$1"
if [[ ! -f "$work/built" || ! -d "$work/tests" ]]; then
  echo "win32.platform skipped: the Windows tests were not built (see win32.program)"
  exit 77
fi
# shellcheck source=tests/win32/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
out="$work/platform-test"
rm -rf "$out"
mkdir -p "$out"
new_wine_prefix "$out/prefix" || exit 1

run_one() { # test name
  (cd "$work/tests" && timeout 300 "$wine" "$1" -o "$2.txt,txt" >"$out/$2.console" 2>&1)
  code=$?
  mv "$work/tests/$2.txt" "$out/$2.txt" 2>/dev/null || : >"$out/$2.txt"
  summary="$(grep -a '^Totals:' "$out/$2.txt" | tr -d '\r')"
  [[ "$code" -eq 0 && -n "$summary" ]]
}
failures() { # name
  grep -a -E '^(FAIL!|   Loc:|   Actual|   Expected)' "$out/$1.txt" | tr -d '\r' | sed 's/^/     | /' | head -30
}

failed=0
for test in "$work"/tests/*_tst_*.exe; do
  name="$(basename "$test" .exe)"
  # Qt Test's own output file: what a console program writes to a pipe does not come through Wine.
  if run_one "$test" "$name"; then
    echo "ok   $name: $summary"
  else
    # Wine under a heavy load now and then fails a child process start that passes on any
    # rerun. A program is run once more, and its first failure is shown either way: a fault
    # of ours fails both runs.
    echo "once $name (exit $code): ${summary:-no totals}"
    failures "$name"
    if run_one "$test" "$name"; then
      echo "ok   $name on the second run: $summary"
    else
      echo "FAIL $name (exit $code): ${summary:-no totals}"
      failures "$name"
      failed=1
    fi
  fi
  grep -a '^SKIP' "$out/$name.txt" | tr -d '\r' | sed 's/^/     | /'
done
"$wineserver" -k >/dev/null 2>&1
exit $failed
