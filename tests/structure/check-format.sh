#!/usr/bin/env bash
# Fails when a C++ source of ours drifts from .clang-format, naming each file that does.
# Usage: check-format.sh <source root>
set -uo pipefail
root="$1"
tool=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then tool="$candidate"; break; fi
done
if [[ -z "$tool" ]]; then
  echo "clang-format is not installed (scripts/setup.sh --tests installs it)"
  exit 1
fi
cd "$root" || exit 1
# Our own sources only: the Node peers and the third-party archives are not ours to format.
mapfile -t files < <(find src tests bench \( -name node_modules -o -name peers \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
# One run over every file; each drifting line is reported as "<file>:<line>:<column>: error: ...".
report="$("$tool" --dry-run -Werror "${files[@]}" 2>&1)"
status=$?
mapfile -t drifting < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if ((status != 0 && ${#drifting[@]} == 0)); then
  echo "$tool failed:"
  echo "$report"
  exit 1
fi
if ((${#drifting[@]})); then
  echo "${#drifting[@]} of ${#files[@]} files drift from .clang-format (run: $tool -i <file>):"
  printf '  %s\n' "${drifting[@]}"
  exit 1
fi
echo "${#files[@]} files follow .clang-format"
