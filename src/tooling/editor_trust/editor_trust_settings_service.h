#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// Writes the workspace-trust keys into the user settings of VS Code, Cursor and Antigravity,
// so that a project opened from the app does not stop at the editor's trust question. No
// state: create one wherever it is needed.
class EditorTrustSettingsService
{
public:
    // The editors in the order they are handled.
    static const QStringList &editorIds();

    // Handles every editor; a failure of one is logged and the next one is still handled.
    void ensureConfigured() const;

    // The switches that turn the trust question off for one launch of `toolId`.
    static QStringList launchArgumentsFor(const QString &toolId);

    // The settings file of an editor under APPDATA; none without an APPDATA.
    static std::optional<QString> userSettingsPath(const QString &editorId);

    struct MergeOutcome
    {
        enum class Kind { unchanged, written, failed } kind = Kind::failed;
        QString error;
    };
    // Merges the trust keys into the file at `path`. Content that is not a JSON object is
    // never replaced: the editor would lose the user's settings to a file it cannot read.
    static MergeOutcome mergeSettings(const QString &path);

    // The merge on text alone: none when `existing` holds something other than a JSON object
    // (or blank text); `changed` tells whether the keys had to be set.
    static std::optional<QByteArray> mergedContent(const QByteArray &existing, bool *changed);
};

} // namespace tooling
