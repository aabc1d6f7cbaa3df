#!/usr/bin/env python3
"""The text generator refuses every data fault that would otherwise reach the running app.

Usage: check_text_generator.py <generator.py> <app_texts.json>
"""

import copy
import json
import os
import subprocess
import sys
import tempfile

generator, data_path = sys.argv[1], sys.argv[2]
with open(data_path, encoding="utf-8") as f:
    original = json.load(f)


def entry(doc, key):
    return next(e for e in doc["keys"] if e["key"] == key)


def run(doc):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)
        path = f.name
    try:
        result = subprocess.run([sys.executable, generator, "--check", path], capture_output=True, text=True)
        return result.returncode, result.stderr
    finally:
        os.unlink(path)


def drop_language(doc):
    del entry(doc, "local_action_open")["texts"]["pl"]


def drop_argument(doc):
    entry(doc, "local_clone_project_title")["texts"]["it"] = "Clona il progetto"


def unknown_placeholder(doc):
    entry(doc, "local_snackbar_copied")["texts"]["nl"] = "{lable} gekopieerd"


def shared_text_differs(doc):
    entry(doc, "local_action_update")["texts"]["fr"] = "Mettre à jour"


def every_language_differs(doc):
    entry(doc, "local_progress_percent")["texts"]["de"] = "{percent} %"


def plural_without_other(doc):
    del entry(doc, "local_org_project_count")["texts"]["es"]["other"]


def plural_form_the_language_lacks(doc):
    entry(doc, "local_org_project_count")["texts"]["de"]["few"] = "{count} Projekte"


def plural_other_without_count(doc):
    entry(doc, "local_org_project_count")["texts"]["nl"]["other"] = "projecten"


def duplicate_key(doc):
    doc["keys"].append(copy.deepcopy(entry(doc, "intro_title")))


def wrong_argument_type(doc):
    entry(doc, "local_install_log_show")["args"]["entries"] = "float"


def unbalanced_brace(doc):
    entry(doc, "local_action_open")["texts"]["es"] = "Abrir {"


def french_one_without_count(doc):
    entry(doc, "local_org_project_count")["texts"]["fr"]["one"] = "1 projet"


cases = [french_one_without_count, drop_language, drop_argument, unknown_placeholder, shared_text_differs, every_language_differs,
         plural_without_other, plural_form_the_language_lacks, plural_other_without_count, duplicate_key,
         wrong_argument_type, unbalanced_brace]

failures = 0
code, err = run(original)
if code != 0:
    print("FAIL the data file itself is refused: " + err)
    failures += 1
for case in cases:
    doc = copy.deepcopy(original)
    case(doc)
    code, err = run(doc)
    if code == 0:
        print("FAIL %s: accepted" % case.__name__)
        failures += 1
    else:
        print("PASS %s: %s" % (case.__name__, err.strip()))
sys.exit(1 if failures else 0)
