#!/usr/bin/env bash
# Fails when a library includes a header of a library above it. The libraries, lowest first:
#   platform < core < tooling < remote < ui < app < engine < host
# A file under src/<library>/ may include headers of its own library and of those below it;
# `#include "ui/..."` (or <ui/...>) from src/core is a violation. Usage: check-layering.sh <src dir>
set -euo pipefail

src="${1:?usage: check-layering.sh <src dir>}"
layers=(platform core tooling remote ui app engine host)

if [[ ! -d "$src" ]]; then
    echo "check-layering: no such folder: $src" >&2
    exit 2
fi

declare -A rank
for i in "${!layers[@]}"; do
    rank[${layers[$i]}]=$i
done

violations=0
checked=0
for library in "${layers[@]}"; do
    [[ -d "$src/$library" ]] || continue
    own_rank="${rank[$library]}"
    files="$(find "$src/$library" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.h.in' \) | wc -l)"
    checked=$((checked + files))
    ((files > 0)) || continue
    # An include directive, with any spacing, naming a path that starts with a folder name.
    while IFS= read -r hit; do
        file="${hit%%:*}"
        rest="${hit#*:}"
        line_number="${rest%%:*}"
        line="${rest#*:}"
        [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([A-Za-z_]+)/ ]] || continue
        target="${BASH_REMATCH[1]}"
        # Folders that are not libraries (QtCore/, nlohmann/, a library's own subfolder) pass.
        [[ -n "${rank[$target]+set}" ]] || continue
        if ((rank[$target] > own_rank)); then
            echo "${file#"$src"/}:$line_number: $library includes $target, which is above it: $line"
            violations=$((violations + 1))
        fi
    done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.h.in' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][A-Za-z_]+/' "$src/$library" | sort || true)
done

if ((checked == 0)); then
    echo "check-layering: no sources found under $src" >&2
    exit 2
fi
if ((violations > 0)); then
    echo "check-layering: $violations include(s) point up the library order (${layers[*]})" >&2
    exit 1
fi
echo "check-layering: $checked files, every include points down the library order"
