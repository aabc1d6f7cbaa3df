#!/usr/bin/env bash
# The layering check on small fixture trees: each row writes one file with one include and says
# whether the check must refuse it. Without this, a check that never finds anything would pass.
# Every tree also holds the neighbours below: a façade of tooling and one of remote (root
# headers that include their topics), a root header of tooling that is a façade only through
# the first, a root header of core that includes no topic, and a common/ header.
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
    'tooling/git/gitlab_access.cpp|#include "tooling/developer_workspace_service.h"|violation'
    'tooling/install/plan.h|#include <tooling/developer_workspace_service.h>|violation'
    'tooling/install/steps/winget.cpp|#include "tooling/tooling.h"|violation'
    'remote/agent/agent_server.cpp|#include "remote/remote_service.h"|violation'
    'tooling/common/tool_descriptors.h|#include "tooling/git/git_identity_setup.h"|violation'
    'tooling/common/tool_descriptors.cpp|#include "tooling/developer_workspace_service.h"|violation'
    'tooling/common/tool_descriptors.cpp|#include "tooling/tooling_version.h"|violation'
    'tooling/git/gitlab_access.cpp|#include "tooling/common/tooling_context.h"|ok'
    'tooling/install/plan.cpp|#include "tooling/git/git_identity_setup.h"|ok'
    'tooling/git/gitlab_access.cpp|#include "tooling/tooling_version.h"|ok'
    'tooling/common/tool_descriptors.cpp|#include "tooling/common/tooling_context.h"|ok'
    'tooling/common/tool_descriptors.cpp|#include "core/logger.h"|ok'
    'core/session/auth.cpp|#include "core/logger.h"|ok'
    'tooling/developer_workspace_wiring.cpp|#include "tooling/developer_workspace_service.h"|ok'
    'ui/main_window.cpp|#include "tooling/developer_workspace_service.h"|ok'
)

# path under src | its one include line
neighbours=(
    'core/plain.h|'
    'core/logger.h|#include "platform/process.h"'
    'tooling/developer_workspace_service.h|#include "tooling/git/git_identity_setup.h"'
    'tooling/tooling.h|#include "tooling/developer_workspace_service.h"'
    'tooling/tooling_version.h|#include "core/logger.h"'
    'tooling/git/git_identity_setup.h|#include "tooling/common/tooling_context.h"'
    'tooling/common/tooling_context.h|'
    'remote/remote_service.h|#include "remote/agent/agent_server.h"'
)

failures=0
index=0
for row in "${rows[@]}"; do
    IFS='|' read -r file include expected <<<"$row"
    index=$((index + 1))
    tree="$work/$index/src"
    mkdir -p "$tree/$(dirname "$file")"
    for neighbour in "${neighbours[@]}"; do
        IFS='|' read -r path line <<<"$neighbour"
        mkdir -p "$tree/$(dirname "$path")"
        printf '#pragma once\n\n%s\n' "$line" >"$tree/$path"
    done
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
