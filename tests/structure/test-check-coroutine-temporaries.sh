#!/usr/bin/env bash
# The coroutine-temporaries check on a small fixture: each row is the body of a coroutine of its
# own, on a line of its own, and says whether the check must report it. Without this, a check
# that never finds anything would pass.
set -euo pipefail

checker="$(cd "$(dirname "$0")" && pwd)/check-coroutine-temporaries.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# body of the coroutine | expected (report / ok)
rows=(
    'co_await take(Agg{p});|report'
    'co_await take({.s = p});|report'
    'co_await run([p] { (void)p; });|report'
    'const int n = use(Agg{p}) + co_await ready(); (void)n;|report'
    'if (co_await check(Agg{p})) co_return;|report'
    'Agg named{p}; co_await take(named);|ok'
    'auto f = [p] { (void)p; }; co_await run(f);|ok'
    'co_await run([this] {});|ok'
    'co_await run([] {});|ok'
    'co_await take(make(p));|ok'
    'co_await run([] { use(Agg{}); });|ok'
    'auto g = [p]() -> Task { co_await ready(); (void)p; }; (void)g;|ok'
    'use(Agg{p}); co_await ready();|ok'
    'co_await withDefault(1);|ok'
)

# write_tree <folder> <all|ok>: a source with the rows (all of them, or only those the check must
# let pass) and a compile database for it in the manner of a CMake build.
write_tree() {
    local tree="$1" which="$2"
    mkdir -p "$tree/src" "$tree/build"
    {
        cat <<'EOF'
#include <coroutine>
#include <functional>
#include <memory>
struct Task {
    struct promise_type {
        Task get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    bool await_resume() const noexcept { return true; }
};
struct Agg { std::shared_ptr<int> s; };
struct Options { std::shared_ptr<int> s = std::make_shared<int>(); };
Task take(Agg);
Task check(const Agg &);
Task run(std::function<void()>);
Task ready();
Task withDefault(int, Options = {});
int use(const Agg &);
Agg make(std::shared_ptr<int>);
struct Rows {
EOF
        for i in "${!rows[@]}"; do
            IFS='|' read -r body expected <<<"${rows[$i]}"
            [[ "$which" == all || "$expected" == ok ]] || continue
            printf 'Task row%d(std::shared_ptr<int> p) { %s }\n' "$i" "$body"
        done
        echo '};'
    } >"$tree/src/rows.cpp"
    cat >"$tree/build/compile_commands.json" <<EOF
[{"directory": "$tree/build", "file": "$tree/src/rows.cpp",
  "command": "/usr/bin/c++ -std=c++20 -fcoroutines -c $tree/src/rows.cpp -o rows.o"}]
EOF
}

write_tree "$work" all
first_row_line=$(($(grep -n '^struct Rows {$' "$work/src/rows.cpp" | cut -d: -f1) + 1))

set +e
output="$(python3 "$checker" "$work/build" "$work" 2>&1)"
status=$?
set -e

failures=0
for i in "${!rows[@]}"; do
    IFS='|' read -r body expected <<<"${rows[$i]}"
    line=$((first_row_line + i))
    if grep -q "rows.cpp:$line:" <<<"$output"; then found=report; else found=ok; fi
    if [[ "$found" != "$expected" ]]; then
        echo "FAIL: '$body' expected $expected, got $found"
        failures=$((failures + 1))
    fi
done
if grep -q "could not read" <<<"$output"; then
    echo "FAIL: the fixture did not parse"
    failures=$((failures + 1))
fi
if [[ $status -ne 1 ]]; then
    echo "FAIL: the check exited with $status on a tree with findings"
    failures=$((failures + 1))
fi

# A tree without findings passes.
clean="$work/clean"
write_tree "$clean" ok
if ! python3 "$checker" "$clean/build" "$clean" >"$work/clean.log" 2>&1; then
    echo "FAIL: a tree without findings was refused:"
    cat "$work/clean.log"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$output"
    exit 1
fi
echo "coroutine-temporaries check: ${#rows[@]} rows as expected"
