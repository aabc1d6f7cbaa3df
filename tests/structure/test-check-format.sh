#!/usr/bin/env bash
# The format check itself, on a small tree of its own: a drifting file fails the check and is
# named, a tree that follows the style passes.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
cp "$here/../../.clang-format" "$tree/"
mkdir -p "$tree/src/topic" "$tree/tests" "$tree/bench" "$tree/tests/peers/node_modules"
printf 'int answer()\n{\n    return 42;\n}\n' >"$tree/src/topic/good.cpp"
printf 'int  answer( ) { return 42 ; }\n' >"$tree/src/topic/bad.cpp"
# Not ours: never looked at.
printf 'int  answer( ) { return 42 ; }\n' >"$tree/tests/peers/node_modules/vendored.h"

failed=0
out="$(bash "$here/check-format.sh" "$tree")"
if [[ $? -eq 0 ]] || ! grep -q 'src/topic/bad.cpp' <<<"$out" || grep -q 'good.cpp\|vendored' <<<"$out"; then
  echo "FAIL a drifting file fails the check and only it is named:"
  echo "$out"
  failed=1
fi
rm "$tree/src/topic/bad.cpp"
if ! out="$(bash "$here/check-format.sh" "$tree")"; then
  echo "FAIL a tree that follows the style passes:"
  echo "$out"
  failed=1
fi
exit $failed
