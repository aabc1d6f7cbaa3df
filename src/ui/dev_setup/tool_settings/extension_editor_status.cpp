/*
 * Reads the per-editor state of the extension from one metadata string and turns it into display
 * text. parseFromMetadata splits the string into entries, and the two label functions translate an
 * entry's editor id and status word, which stay untranslated in the entry itself.
 */
#include "ui/dev_setup/tool_settings/extension_editor_status.h"

#include "tooling/extensions/extension_names.h"
#include "ui/l10n/app_localizations.h"

namespace ui {

QList<ExtensionEditorStatus> ExtensionEditorStatus::parseFromMetadata(const QMap<QString, QString> &metadata)
{
    QList<ExtensionEditorStatus> entries;
    const QString value = metadata.value(tooling::extension_names::metadataEditors).trimmed();
    if (value.isEmpty())
        return entries;
    const QStringList parts = value.split(QLatin1Char(';'));
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        // The first '=' divides the entry, so a path may contain more of them. "=missing" has its
        // '=' at 0 and is skipped for want of an editor.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (part.isEmpty() || equals <= 0)
            continue;
        const QString editor = part.left(equals).trimmed();
        const QString rest = part.mid(equals + 1).trimmed();
        if (editor.isEmpty() || rest.isEmpty())
            continue;
        ExtensionEditorStatus entry;
        entry.editor = editor;
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        if (bar < 0) {
            entry.status = rest;
        } else {
            // "installed|" gives the status without a path, and "|/bin/x" gives an empty status,
            // which is later labelled as unavailable.
            entry.status = rest.left(bar).trimmed();
            const QString path = rest.mid(bar + 1).trimmed();
            if (!path.isEmpty())
                entry.cliPath = path;
        }
        entries << entry;
    }
    return entries;
}

QString extensionEditorLabel(const AppLocalizations &t, const QString &editor)
{
    if (editor == QLatin1String("code"))
        return t.local_tool_extension_editor_vscode();
    if (editor == QLatin1String("cursor"))
        return t.local_tool_extension_editor_cursor();
    if (editor == QLatin1String("antigravity"))
        return t.local_tool_extension_editor_antigravity();
    if (editor == QLatin1String("code-server"))
        return t.local_tool_extension_editor_code_server();
    return editor;
}

QString extensionEditorStatusLabel(const AppLocalizations &t, const ExtensionEditorStatus &entry)
{
    // The path is shown for an installed editor; with other statuses a parsed path is ignored.
    if (entry.status == QLatin1String("installed")) {
        const QString path = entry.cliPath.value_or(QString()).trimmed();
        if (path.isEmpty())
            return t.local_tool_extension_status_installed();
        return t.local_tool_extension_status_installed() + QLatin1Char('\n') + path;
    }
    if (entry.status == QLatin1String("missing"))
        return t.local_tool_extension_status_missing();
    return t.local_tool_extension_status_unavailable();
}

} // namespace ui
