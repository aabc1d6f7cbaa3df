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

failed=0
for test in "$work"/tests/*_tst_*.exe; do
  name="$(basename "$test" .exe)"
  # Qt Test's own output file: what a console program writes to a pipe does not come through Wine.
  (cd "$work/tests" && timeout 300 "$wine" "$test" -o "$name.txt,txt" >"$out/$name.console" 2>&1)
  code=$?
  mv "$work/tests/$name.txt" "$out/$name.txt" 2>/dev/null || : >"$out/$name.txt"
  summary="$(grep -a '^Totals:' "$out/$name.txt" | tr -d '\r')"
  if [[ "$code" -eq 0 && -n "$summary" ]]; then
    echo "ok   $name: $summary"
  else
    echo "FAIL $name (exit $code): ${summary:-no totals}"
    grep -a -E '^(FAIL!|   Loc:|   Actual|   Expected)' "$out/$name.txt" | tr -d '\r' | sed 's/^/     | /' | head -30
    failed=1
  fi
  grep -a '^SKIP' "$out/$name.txt" | tr -d '\r' | sed 's/^/     | /'
done
"$wineserver" -k >/dev/null 2>&1
exit $failed
