/*
 * Builds the names and file contents of a project's editor profile in memory, without touching the
 * disk. One settings object is the common source: it is written alone as the user settings and
 * embedded in the workspace file, so a change there reaches both. The coder.json builder differs
 * in that it starts from earlier content and replaces a single entry. The functions keep no state
 * between calls, and writing the results is up to the caller.
 */
#include "remote/code_server/editor_profile.h"

#include "tooling/editor_trust/editor_trust_names.h"

#include <QRegularExpression>
#include <QStringList>

namespace remote {

using platform::OrderedJson;

QString safeProjectStorageName(const QString &keySource, const QString &slug)
{
    const QString trimmedSlug = slug.trimmed();
    const QString trimmedKey = keySource.trimmed();
    QString name = trimmedSlug;
    // The key is added only when it tells more than the slug: slug "shop" with key "a/b" becomes
    // "shop-a/b" here and "shop-a-b" after the replacement, while key "shop" leaves just "shop".
    if (!trimmedKey.isEmpty() && trimmedKey != trimmedSlug)
        name += u'-' + trimmedKey;
    static const QRegularExpression disallowed(QStringLiteral("[^A-Za-z0-9_.-]+"));
    name.replace(disallowed, QStringLiteral("-"));
    // The fallback applies when slug and key are both blank. A slug made only of disallowed
    // characters still leaves a "-" and is not replaced.
    return name.isEmpty() ? QStringLiteral("project") : name;
}

QString workspaceDisplayName(const QString &projectPath, const QString &slug)
{
    QString path = projectPath;
    // Both separator styles are accepted. "C:\work\shop\" splits into "C:", "work", "shop" and an
    // empty segment, which is skipped, so the result is "shop".
    path.replace(u'\\', u'/');
    QString last;
    for (const QString &segment : path.split(u'/')) {
        const QString trimmed = segment.trimmed();
        if (!trimmed.isEmpty())
            last = trimmed;
    }
    return last.isEmpty() ? slug : last;
}

OrderedJson workspaceSettings()
{
    // The same exclusion object serves the file tree and the search, so the two cannot drift
    // apart.
    OrderedJson excluded = OrderedJson::object();
    excluded.insert(QStringLiteral("gitops-configuration"), true);
    excluded.insert(QStringLiteral("**/gitops-configuration"), true);
    OrderedJson settings = OrderedJson::object();
    settings.insert(QStringLiteral("window.autoDetectColorScheme"), true);
    settings.insert(tooling::editor_trust_names::trustEnabledKey, false);
    settings.insert(tooling::editor_trust_names::trustStartupPromptKey, QStringLiteral("never"));
    settings.insert(tooling::editor_trust_names::trustEmptyWindowKey, true);
    settings.insert(QStringLiteral("files.exclude"), excluded);
    settings.insert(QStringLiteral("search.exclude"), excluded);
    return settings;
}

QByteArray settingsFileContent()
{
    return workspaceSettings().toPretty() + '\n';
}

QByteArray coderJsonContent(const QByteArray &previous, const QString &editorFolder)
{
    OrderedJson content = OrderedJson::parse(previous).value_or(OrderedJson());
    // value_or above covers text that does not parse; this covers valid JSON of another kind, such
    // as an array, which could not take a "query" key.
    if (!content.isObject())
        content = OrderedJson::object();
    OrderedJson query = OrderedJson::object();
    query.insert(QStringLiteral("folder"), editorFolder);
    // The whole "query" entry is replaced, so other fields of an earlier query do not survive,
    // while the remaining top-level keys do.
    content.insert(QStringLiteral("query"), query);
    return content.toPretty() + '\n';
}

QByteArray workspaceFileContent(const QString &displayName, const QString &projectPath)
{
    OrderedJson folder = OrderedJson::object();
    folder.insert(QStringLiteral("name"), displayName);
    folder.insert(QStringLiteral("path"), projectPath);
    OrderedJson folders = OrderedJson::array();
    folders.append(folder);
    OrderedJson workspace = OrderedJson::object();
    workspace.insert(QStringLiteral("folders"), folders);
    workspace.insert(QStringLiteral("settings"), workspaceSettings());
    return workspace.toPretty();
}

} // namespace remote
