#!/usr/bin/env bash
# Fails when a library includes a header of a library above it. The libraries, lowest first:
#   platform < core < tooling < remote < ui < app < engine < host
# A file under src/<library>/ may include headers of its own library and of those below it;
# `#include "ui/..."` (or <ui/...>) from src/core is a violation.
#
# Inside a library, the topic folders (src/<library>/<topic>/) sit below the library's root:
#   - a root header that includes a topic header (directly, or through another such root header)
#     is part of the library's façade, and no topic folder includes it: that would make the root
#     and the topics one include cycle. Root headers that include no topic are shared pieces and
#     may be included from anywhere in the library.
#   - common/ is the bottom folder: from its own library it includes only common/ headers.
# Topic folders include common/ and each other's headers freely.
#
# Usage: check-layering.sh <src dir>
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

include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([A-Za-z_]+)/([^">]+)[">]'

# The own-library include paths ("name.h", "topic/name.h") of one file, one a line.
own_includes() {
    local library="$1" file="$2" line
    while IFS= read -r line; do
        [[ "$line" =~ $include_pattern ]] || continue
        [[ "${BASH_REMATCH[1]}" == "$library" ]] && echo "${BASH_REMATCH[2]}"
    done <"$file"
    return 0
}

violations=0
checked=0
for library in "${layers[@]}"; do
    [[ -d "$src/$library" ]] || continue
    own_rank="${rank[$library]}"
    files="$(find "$src/$library" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.h.in' \) | wc -l)"
    checked=$((checked + files))
    ((files > 0)) || continue

    # The library's façade: root headers that include a topic header, then, until nothing is
    # added, root headers that include one of those. Keyed by the name they are included by.
    declare -A root_includes=()
    declare -A facade=()
    while IFS= read -r header; do
        name="$(basename "$header")"
        name="${name%.in}"
        root_includes[$name]="$(own_includes "$library" "$header")"
        if grep -q / <<<"${root_includes[$name]}"; then
            facade[$name]=1
        fi
    done < <(find "$src/$library" -maxdepth 1 -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.h.in' \))
    added=1
    while ((added)); do
        added=0
        for name in "${!root_includes[@]}"; do
            [[ -z "${facade[$name]+set}" ]] || continue
            while IFS= read -r included; do
                if [[ -n "$included" && -n "${facade[$included]+set}" ]]; then
                    facade[$name]=1
                    added=1
                    break
                fi
            done <<<"${root_includes[$name]}"
        done
    done

    # An include directive, with any spacing, naming a path that starts with a folder name.
    while IFS= read -r hit; do
        file="${hit%%:*}"
        rest="${hit#*:}"
        line_number="${rest%%:*}"
        line="${rest#*:}"
        [[ "$line" =~ $include_pattern ]] || continue
        target="${BASH_REMATCH[1]}"
        included="${BASH_REMATCH[2]}"
        # Folders that are not libraries (QtCore/, nlohmann/, a library's own subfolder) pass.
        [[ -n "${rank[$target]+set}" ]] || continue
        if ((rank[$target] > own_rank)); then
            echo "${file#"$src"/}:$line_number: $library includes $target, which is above it: $line"
            violations=$((violations + 1))
            continue
        fi
        [[ "$target" == "$library" ]] || continue
        in_library="${file#"$src/$library/"}"
        [[ "$in_library" == */* ]] || continue
        topic="${in_library%%/*}"
        if [[ "$included" != */* && -n "${facade[$included]+set}" ]]; then
            echo "${file#"$src"/}:$line_number: the topic folder $library/$topic includes the façade" \
                "$library/$included, which includes the topics: $line"
            violations=$((violations + 1))
        elif [[ "$topic" == common && "$included" != common/* ]]; then
            echo "${file#"$src"/}:$line_number: $library/common is the bottom of $library and includes" \
                "$library/$included, which is not in common/: $line"
            violations=$((violations + 1))
        fi
    done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.h.in' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][A-Za-z_]+/' "$src/$library" | sort || true)
    unset root_includes facade
done

if ((checked == 0)); then
    echo "check-layering: no sources found under $src" >&2
    exit 2
fi
if ((violations > 0)); then
    echo "check-layering: $violations include(s) point up the library order (${layers[*]})," \
        "or up from a library's topic folders" >&2
    exit 1
fi
echo "check-layering: $checked files, every include points down the library order and down from the topic folders"
