#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace ui {

class AppLocalizations;

// One editor's state of the editor extension, as the extension's status carries it in its
// "extension_editors" metadata ("code=installed|C:\…\code.cmd;cursor=missing").
struct ExtensionEditorStatus
{
    QString editor;
    // "installed", "missing" or another word ("unavailable").
    QString status;
    std::optional<QString> cliPath;

    // Entries in metadata order; malformed entries are skipped, an absent or blank value
    // gives none.
    static QList<ExtensionEditorStatus> parseFromMetadata(const QMap<QString, QString> &metadata);

    bool operator==(const ExtensionEditorStatus &) const = default;
};

// "VS Code", "Cursor", "Antigravity", "Code-Server"; any other id unchanged.
QString extensionEditorLabel(const AppLocalizations &t, const QString &editor);
// "Installed" (with the trimmed CLI path on a second line when there is one), "Not installed"
// or "Editor not found".
QString extensionEditorStatusLabel(const AppLocalizations &t, const ExtensionEditorStatus &entry);

} // namespace ui
