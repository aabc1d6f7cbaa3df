#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $CORVANE_FUZZ_BUILD_DIR) and runs
# each over its checked-in corpus, tests/fuzz/corpus/<name without "fuzz_">, then mutates that
# for $CORVANE_FUZZ_SECONDS seconds (by default 20, or the target's own budget below), helped
# by the tokens in tests/fuzz/dict/<name without "fuzz_">.dict. A crash, a sanitizer report, a
# broken invariant or a hang fails the script; the input is kept under <build>/fuzz-findings/.
# Arguments name targets to run (e.g. fuzz_models); none runs all.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${CORVANE_FUZZ_SECONDS:-}"
# Targets with a budget of their own: their inputs are small languages that a shorter run covers,
# and the step must stay well inside CI's time also on two cores.
declare -A target_seconds=([fuzz_deep_link]=10 [fuzz_tool_outputs]=10 [fuzz_tunnel_web_socket]=10
                          [fuzz_version_manifests]=10)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$build"/tests/fuzz/fuzz_*; do
    if [ -f "$exe" ] && [ -x "$exe" ]; then targets+=("$(basename "$exe")"); fi
  done
fi

findings="$build/fuzz-findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
rm -rf "$findings"
mkdir -p "$findings"
failed=()
# The targets run side by side, as many at once as there are cores: each has its own time
# budget, so the step takes about one budget instead of one per target.
run_target() { # name
  local name="$1" corpus dict
  corpus="$root/tests/fuzz/corpus/${name#fuzz_}"
  if [ ! -d "$corpus" ]; then
    echo "no seed corpus at $corpus" >"$scratch/$name.log"
    return 1
  fi
  local budget="${seconds:-${target_seconds[$name]:-20}}"
  local options=(-max_total_time="$budget" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/$name-")
  # Tokens of the input's language (JSON syntax, the readers' keys) help mutation get past
  # the first check.
  dict="$root/tests/fuzz/dict/${name#fuzz_}.dict"
  if [ -f "$dict" ]; then options+=(-dict="$dict"); fi
  # New inputs go to a scratch folder; the checked-in corpus changes only by hand.
  mkdir -p "$scratch/$name"
  "$build/tests/fuzz/$name" "${options[@]}" "$scratch/$name" "$corpus" >"$scratch/$name.log" 2>&1
}
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  (
    start=$SECONDS
    if run_target "$name"; then
      echo "passed ($(grep -o 'Done [0-9]* runs' "$scratch/$name.log" || true), $((SECONDS - start)) s)" >"$scratch/$name.verdict"
    else
      echo "FAILED" >"$scratch/$name.verdict"
    fi
  ) &
  running=$((running + 1))
done
wait
for name in "${targets[@]}"; do
  verdict="$(cat "$scratch/$name.verdict" 2>/dev/null || echo FAILED)"
  if [[ "$verdict" == passed* ]]; then
    echo "$name: $verdict"
  else
    # The finding and its stack, without libFuzzer's progress lines.
    grep -v -E '^(INFO:|#[0-9]+|\s+NEW_FUNC)' "$scratch/$name.log" | head -n 60 >&2
    echo "$name: FAILED; the input is in $findings" >&2
    failed+=("$name")
  fi
done
echo "fuzz: $(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
