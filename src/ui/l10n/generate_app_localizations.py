#!/usr/bin/env python3
"""Generates the C++ text tables (AppLocalizations) from app_texts.json.

The data file holds one record per key: the key, its typed arguments, an optional plural
argument, an optional "shared" marker and the texts of all seven languages. Every fault the
running app could otherwise show (a language without a key, a text without one of its
arguments, a placeholder no argument fills, a shared text that differs) stops the build here.

Usage: generate_app_localizations.py <app_texts.json> <out.h> <out.cpp>
       generate_app_localizations.py --check <app_texts.json>
"""

import json
import re
import sys

LANGUAGES = ["de", "en", "es", "fr", "it", "nl", "pl"]
CLASS_SUFFIX = {"de": "De", "en": "En", "es": "Es", "fr": "Fr", "it": "It", "nl": "Nl", "pl": "Pl"}
ARG_TYPES = {"string": "const QString &", "int": "qint64 "}
PLURAL_FORMS = ["one", "few", "many", "other"]
# The forms each language's plural rule can select; "other" is the one every plural text needs.
LANGUAGE_FORMS = {lang: {"one", "other"} for lang in LANGUAGES}
LANGUAGE_FORMS["pl"] = {"one", "few", "many", "other"}
KEY_RE = re.compile(r"^[a-z][a-z0-9_]*$")
PLACEHOLDER_RE = re.compile(r"\{([^{}]*)\}")
CPP_KEYWORDS = {"delete", "new", "default", "switch", "case", "class", "template", "this", "return"}


class DataError(Exception):
    pass


def placeholders(text):
    found = PLACEHOLDER_RE.findall(text)
    stray = PLACEHOLDER_RE.sub("", text)
    if "{" in stray or "}" in stray:
        raise DataError("unbalanced brace in %r" % text)
    return found


def check_text(key, lang, form, text, args, plural_arg):
    where = "%s [%s%s]" % (key, lang, "/" + form if form else "")
    if not isinstance(text, str):
        raise DataError("%s: text is not a string" % where)
    if text == "":
        raise DataError("%s: empty text" % where)
    used = placeholders(text)
    for name in used:
        if name not in args:
            raise DataError("%s: placeholder {%s} names no argument" % (where, name))
    for name in args:
        if used.count(name) == 0:
            # The "one" form of a plural text may write the digit 1 in place of its count; the
            # runtime uses such a form for exactly 1 only.
            if form == "one" and name == plural_arg and "1" in text:
                continue
            raise DataError("%s: argument {%s} is missing" % (where, name))


def load(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    if doc.get("languages") != LANGUAGES:
        raise DataError("languages must be %s" % LANGUAGES)
    seen = set()
    keys = doc.get("keys")
    if not isinstance(keys, list) or not keys:
        raise DataError("no keys")
    for entry in keys:
        key = entry.get("key")
        if not isinstance(key, str) or not KEY_RE.match(key) or key in CPP_KEYWORDS:
            raise DataError("bad key name %r" % key)
        if key in seen:
            raise DataError("%s: duplicate key" % key)
        seen.add(key)
        unknown = set(entry) - {"key", "args", "plural", "shared", "texts"}
        if unknown:
            raise DataError("%s: unknown fields %s" % (key, sorted(unknown)))
        args = entry.get("args", {})
        for name, kind in args.items():
            if not KEY_RE.match(name) or kind not in ARG_TYPES:
                raise DataError("%s: bad argument %r: %r" % (key, name, kind))
        plural_arg = entry.get("plural")
        if plural_arg is not None and (args.get(plural_arg) != "int" or list(args)[0] != plural_arg):
            raise DataError("%s: the plural argument must be the first argument, an int" % key)
        texts = entry.get("texts", {})
        if sorted(texts) != sorted(LANGUAGES):
            missing = sorted(set(LANGUAGES) - set(texts))
            raise DataError("%s: languages missing or extra: %s" % (key, missing or sorted(set(texts) - set(LANGUAGES))))
        for lang in LANGUAGES:
            text = texts[lang]
            if plural_arg is None:
                check_text(key, lang, None, text, args, None)
                continue
            if not isinstance(text, dict) or "other" not in text or "one" not in text:
                raise DataError("%s [%s]: a plural text needs the forms one and other" % (key, lang))
            for form, form_text in text.items():
                if form not in LANGUAGE_FORMS[lang]:
                    raise DataError("%s [%s]: no plural form %r in this language" % (key, lang, form))
                check_text(key, lang, form, form_text, args, plural_arg)
            # French counts 0 as "one": its own "one" forms must show the count, not a digit 1.
            if lang == "fr" and entry.get("shared") is None and "{%s}" % plural_arg not in text["one"]:
                raise DataError("%s [fr/one]: the French one form must carry {%s}" % (key, plural_arg))
        shared = entry.get("shared")
        if shared is not None:
            group = {"english": ["es", "fr", "it", "nl", "pl"], "english_german": ["de"], "every": LANGUAGES}.get(shared)
            if group is None:
                raise DataError("%s: unknown shared marker %r" % (key, shared))
            for lang in group:
                if texts[lang] != texts["en"]:
                    raise DataError("%s [%s]: text must equal the English text (%s)" % (key, lang, shared))
    return keys


def cpp_string(text):
    out = []
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c == "\\" or c == '"':
            out.append("\\" + c)
        elif 32 <= ch < 127 and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % ch)
    return '"' + "".join(out) + '"'


def accessor_signature(entry):
    args = entry.get("args", {})
    params = ", ".join("%s%s" % (ARG_TYPES[kind], name) for name, kind in args.items())
    return "QString %s(%s) const" % (entry["key"], params)


def generate_header(keys):
    lines = [
        "// Generated from app_texts.json by generate_app_localizations.py; do not edit.",
        "#pragma once",
        "",
        '#include "ui/l10n/localization_runtime.h"',
        "",
        "#include <QLocale>",
        "#include <QString>",
        "#include <QStringList>",
        "",
        "#include <memory>",
        "",
        "namespace ui {",
        "",
        "// The text table of one language. Every key is a member, so a screen that asks for a text",
        "// the table lacks, or passes the wrong arguments, does not compile.",
        "class AppLocalizations",
        "{",
        "public:",
        "    static constexpr int kKeyCount = %d;" % len(keys),
        "",
        "    virtual ~AppLocalizations() = default;",
        "    AppLocalizations(const AppLocalizations &) = delete;",
        "    AppLocalizations &operator=(const AppLocalizations &) = delete;",
        "",
        "    // \"de\", \"en\", \"es\", \"fr\", \"it\", \"nl\" or \"pl\"; the plural rule reads it.",
        "    const QString &localeName() const { return m_localeName; }",
        "",
        "    // The table of the nearest widget (the object itself or a parent) that is a localization",
        "    // scope. Asking from outside every scope is a programming error and throws.",
        "    static const AppLocalizations &of(const QObject *object);",
        "",
        "    // The data behind the accessors, for the table checks.",
        "    static QString keyName(int index);",
        "    static QStringList argumentNames(int index);",
        "    static bool isPlural(int index);",
        "    // The raw text with its {name} placeholders; empty when the language has no such form.",
        "    QString templateText(int index, l10n::PluralForm form = l10n::PluralForm::other) const;",
        "",
    ]
    for i, entry in enumerate(keys):
        args = entry.get("args", {})
        names = list(args)
        values = []
        for name, kind in args.items():
            values.append(name if kind == "string" else "QString::number(%s)" % name)
        if entry.get("plural"):
            body = "return pluralText(%d, %s, {%s});" % (i, entry["plural"], ", ".join(values))
        elif names:
            body = "return formatText(%d, {%s});" % (i, ", ".join(values))
        else:
            body = "return plainText(%d);" % i
        lines.append("    %s { %s }" % (accessor_signature(entry), body))
    lines += [
        "",
        "    // One key's texts in one language: the plain text in other, plural forms beside it.",
        "    struct Entry",
        "    {",
        "        const char *other;",
        "        const char *one;",
        "        const char *few;",
        "        const char *many;",
        "    };",
        "",
        "protected:",
        "    AppLocalizations(QString localeName, const Entry *entries);",
        "",
        "private:",
        "    QString plainText(int index) const;",
        "    QString formatText(int index, const QStringList &values) const;",
        "    QString pluralText(int index, qint64 count, const QStringList &values) const;",
        "",
        "    QString m_localeName;",
        "    const Entry *m_entries;",
        "};",
        "",
    ]
    for lang in LANGUAGES:
        lines += [
            "class AppLocalizations%s final : public AppLocalizations" % CLASS_SUFFIX[lang],
            "{",
            "public:",
            "    AppLocalizations%s();" % CLASS_SUFFIX[lang],
            "};",
            "",
        ]
    lines += [
        "// A new table for the locale's language (country, script and variant ignored). Throws",
        "// l10n::UnsupportedLocaleError, naming the locale, for any language but the seven.",
        "std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);",
        "",
        "} // namespace ui",
        "",
    ]
    return "\n".join(lines)


def generate_source(keys):
    lines = [
        "// Generated from app_texts.json by generate_app_localizations.py; do not edit.",
        '#include "ui/l10n/app_localizations.h"',
        "",
        "#include <array>",
        "",
        "namespace ui {",
        "",
        "namespace {",
        "",
        "struct KeyInfo",
        "{",
        "    const char *name;",
        "    const char *arguments; // comma-separated, in the order of the accessor's parameters",
        "    bool plural;",
        "};",
        "",
        "const std::array<KeyInfo, AppLocalizations::kKeyCount> kKeys = {{",
    ]
    for entry in keys:
        lines.append(
            "    {%s, %s, %s},"
            % (cpp_string(entry["key"]), cpp_string(",".join(entry.get("args", {}))), "true" if entry.get("plural") else "false")
        )
    lines += ["}};", "", "} // namespace", ""]
    lines += [
        "QString AppLocalizations::keyName(int index)",
        "{",
        "    return QString::fromLatin1(kKeys.at(static_cast<std::size_t>(index)).name);",
        "}",
        "",
        "QStringList AppLocalizations::argumentNames(int index)",
        "{",
        "    const QString joined = QString::fromLatin1(kKeys.at(static_cast<std::size_t>(index)).arguments);",
        "    return joined.isEmpty() ? QStringList() : joined.split(QLatin1Char(','));",
        "}",
        "",
        "bool AppLocalizations::isPlural(int index)",
        "{",
        "    return kKeys.at(static_cast<std::size_t>(index)).plural;",
        "}",
        "",
    ]
    for lang in LANGUAGES:
        suffix = CLASS_SUFFIX[lang]
        lines.append("namespace {")
        lines.append("const AppLocalizations::Entry k%s[AppLocalizations::kKeyCount] = {" % suffix)
        for entry in keys:
            text = entry["texts"][lang]
            if entry.get("plural"):
                forms = [cpp_string(text[f]) if f in text else "nullptr" for f in ["other", "one", "few", "many"]]
            else:
                forms = [cpp_string(text), "nullptr", "nullptr", "nullptr"]
            lines.append("    {%s}," % ", ".join(forms))
        lines.append("};")
        lines.append("} // namespace")
        lines.append("")
        lines.append("AppLocalizations%s::AppLocalizations%s()" % (suffix, suffix))
        lines.append('    : AppLocalizations(QStringLiteral("%s"), k%s)' % (lang, suffix))
        lines.append("{")
        lines.append("}")
        lines.append("")
    lines += [
        "std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)",
        "{",
        "    const QString code = l10n::supportedLanguageCode(locale);",
    ]
    for lang in LANGUAGES:
        lines.append('    if (code == QLatin1String("%s"))' % lang)
        lines.append("        return std::make_unique<AppLocalizations%s>();" % CLASS_SUFFIX[lang])
    lines += [
        "    throw l10n::UnsupportedLocaleError(locale);",
        "}",
        "",
        "} // namespace ui",
        "",
    ]
    return "\n".join(lines)


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--check":
            keys = load(argv[2])
            print("%d keys, %d with arguments" % (len(keys), sum(1 for k in keys if k.get("args"))))
            return 0
        if len(argv) != 4:
            print(__doc__, file=sys.stderr)
            return 2
        keys = load(argv[1])
        header, source = generate_header(keys), generate_source(keys)
    except DataError as error:
        print("%s: error: %s" % (argv[-1] if argv[1] == "--check" else argv[1], error), file=sys.stderr)
        return 1
    for path, text in ((argv[2], header), (argv[3], source)):
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
