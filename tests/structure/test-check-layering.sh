#!/usr/bin/env bash
# The layering check on small fixture trees: each row writes one file with one include and says
# whether the check must refuse it. Without this, a check that never finds anything would pass.
set -euo pipefail

checker="$(cd "$(dirname "$0")" && pwd)/check-layering.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file under src | include line | expected result (ok / violation)
rows=(
    'platform/process.h|#include "core/logger.h"|violation'
    'core/logger.cpp|#include "tooling/progress/tool_install_session.h"|violation'
    'core/session/auth.h|#include <remote/agent.h>|violation'
    'tooling/install/plan.cpp|  #  include "ui/dialog.h"|violation'
    'ui/main_window.cpp|#include "app/corvane_app.h"|violation'
    'app/corvane_app.cpp|#include "host/main.h"|violation'
    'remote/agent.h|#include "ui/theme.h"|violation'
    'tooling/queue.cpp|#include "core/logger.h"|ok'
    'tooling/queue.cpp|#include "platform/process.h"|ok'
    'core/logger.cpp|#include "core/models/workspace_models.h"|ok'
    'app/corvane_app.cpp|#include "ui/main_window.h"|ok'
    'host/main.cpp|#include "app/corvane_app.h"|ok'
    'core/logger.cpp|#include <QtCore/QString>|ok'
    'core/logger.cpp|#include <nlohmann/json.hpp>|ok'
    'core/logger.cpp|// #include "ui/theme.h"|ok'
    'platform/process.h|#include "process_tree.h"|ok'
)

failures=0
index=0
for row in "${rows[@]}"; do
    IFS='|' read -r file include expected <<<"$row"
    index=$((index + 1))
    tree="$work/$index/src"
    mkdir -p "$tree/$(dirname "$file")"
    # A neighbour without includes, so the tree is never empty of sources.
    mkdir -p "$tree/core"
    printf '#pragma once\n' >"$tree/core/plain.h"
    printf '#pragma once\n\n%s\n\nint x();\n' "$include" >"$tree/$file"
    set +e
    output="$(bash "$checker" "$tree" 2>&1)"
    status=$?
    set -e
    case "$expected" in
    ok) want=0 ;;
    violation) want=1 ;;
    esac
    if ((status != want)); then
        echo "FAIL: $file with '$include': exit $status, expected $want ($expected)"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [[ "$expected" == violation && "$output" != *"$file:3:"* ]]; then
        echo "FAIL: $file with '$include': the report does not name the file and line"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done

# A tree without sources is an error, not a pass: a wrong path must not look like a clean tree.
mkdir -p "$work/empty/src"
set +e
bash "$checker" "$work/empty/src" >/dev/null 2>&1
status=$?
set -e
if ((status != 2)); then
    echo "FAIL: an empty tree gave exit $status, expected 2"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures of $((${#rows[@]} + 1)) fixture cases failed"
    exit 1
fi
echo "all $((${#rows[@]} + 1)) fixture cases behave"
