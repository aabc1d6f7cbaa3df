#!/usr/bin/env python3
"""Fails when a full-expression with a co_await also makes a temporary that g++ 12 destroys twice.

g++ 12 runs the destructor of a brace-initialised temporary (an aggregate such as
`ProcessRequest{...}` or `{.program = ...}`) and of a lambda with captures that need destroying
(`[producer] { ... }`) twice when the expression that makes it also holds a co_await. A shared
pointer or a QString inside is then released once too often: the heap is corrupted, and the crash
comes later and elsewhere. Naming the object in a statement of its own before the await is safe.

The check asks clang for the AST of every translation unit in the build that holds a coroutine
and reports each such temporary in our own sources.

Usage: check-coroutine-temporaries.py <build dir with compile_commands.json> <source root>
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CLANG_QUERY = os.environ.get("CORVANE_CLANG_QUERY", "clang-query-14")
CLANG = os.environ.get("CORVANE_CLANG", "clang++-14")
# Flags of g++ that clang does not take.
GCC_ONLY_FLAGS = {"-fcoroutines"}

# A temporary with a destructor, made by brace initialisation or by a lambda, in a full-expression
# that also awaits, both in the same function (a lambda's body is a function of its own). Default
# arguments are left out: they are made at the call, where g++ gets them right.
MATCHER = (
    "cxxBindTemporaryExpr("
    'isExpansionInFileMatching("{root}"),'
    "has(anyOf(initListExpr(), lambdaExpr())),"
    "unless(hasAncestor(parmVarDecl())),"
    'forFunction(functionDecl().bind("function")),'
    "hasAncestor(exprWithCleanups("
    'forFunction(equalsBoundNode("function")),'
    'hasDescendant(coawaitExpr(forFunction(equalsBoundNode("function"))))))'
    ').bind("temporary")'
)

REPORT = re.compile(r'^(?P<where>[^:\s]+:\d+:\d+): note: "temporary" binds here$')


def headers_with_coroutines(root):
    """Our headers that hold a co_await: a unit that includes one is checked as well."""
    headers = []
    for folder, subfolders, files in os.walk(root):
        # Build folders sit at the top of the tree; a topic folder may well start with "build".
        subfolders[:] = [s for s in subfolders if s not in (".git", "node_modules") and
                         not (folder == root and s.startswith("build"))]
        for name in files:
            if name.endswith((".h", ".hpp")):
                path = os.path.join(folder, name)
                with open(path, errors="ignore") as f:
                    if "co_await" in f.read():
                        headers.append(name)
    return headers


def units(build, root):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    headers = headers_with_coroutines(root)
    chosen = []
    for entry in entries:
        path = entry["file"]
        if not path.startswith(root + os.sep) or "_autogen" in path:
            continue
        with open(path, errors="ignore") as f:
            text = f.read()
        if "co_await" not in text and not any(h in text for h in headers):
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        arguments = [CLANG] + [a for a in arguments[1:] if a not in GCC_ONLY_FLAGS]
        chosen.append({"directory": entry["directory"], "file": path, "arguments": arguments})
    return chosen


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    root = os.path.realpath(sys.argv[2])
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print(f"check-coroutine-temporaries: no compile_commands.json in {build}", file=sys.stderr)
        return 2
    chosen = units(build, root)
    if not chosen:
        print("check-coroutine-temporaries: no translation unit with a coroutine found", file=sys.stderr)
        return 2

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "compile_commands.json"), "w") as f:
            json.dump(chosen, f)
        query = os.path.join(work, "query")
        with open(query, "w") as f:
            f.write("set traversal AsIs\nset output diag\nset bind-root false\n")
            f.write("match " + MATCHER.replace("{root}", "^" + re.escape(root + os.sep)) + "\n")

        def run(batch):
            return subprocess.run([CLANG_QUERY, "-p", work, "-f", query] + batch,
                                  capture_output=True, text=True)

        files = [u["file"] for u in chosen]
        batches = [files[i:i + 4] for i in range(0, len(files), 4)]
        # Half the machine: the suite runs beside it, and its timing-bound tests must not starve.
        with ThreadPoolExecutor(max_workers=max(1, (os.cpu_count() or 2) // 2)) as pool:
            results = list(pool.map(run, batches))

    findings = set()
    broken = []
    for batch, result in zip(batches, results):
        # A unit clang cannot read would be checked only in part.
        if result.returncode != 0 or " error: " in result.stderr or " error: " in result.stdout:
            broken.append((batch, (result.stderr + result.stdout).strip()))
        for line in result.stdout.splitlines():
            match = REPORT.match(line.strip())
            if match:
                findings.add(match.group("where"))

    for batch, output in broken:
        print(f"check-coroutine-temporaries: clang could not read {' '.join(batch)}:\n{output[:4000]}",
              file=sys.stderr)
    for where in sorted(findings):
        print(f"{where}: a temporary made in an expression that awaits; g++ 12 destroys it twice."
              " Name it in a statement of its own before the co_await.")
    print(f"check-coroutine-temporaries: {len(chosen)} translation units, {len(findings)} findings")
    return 1 if findings or broken else 0


if __name__ == "__main__":
    sys.exit(main())
