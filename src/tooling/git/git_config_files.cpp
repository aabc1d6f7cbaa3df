#include "tooling/git/git_config_files.h"

#include "platform/platform_names.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/git/git_names.h"
#include "tooling/git/git_texts.h"

#include <QDir>
#include <QUrl>

namespace tooling::git_files {

namespace {

void refuseLineBreaks(const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0)))
        throw platform::AppError(QStringLiteral("A Git configuration text cannot hold a line break: ") +
                                 QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QString escapeQuoted(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

QString withoutLeadingSpace(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start);
}

const QString kScopeHeaderStart = QStringLiteral("[includeIf \"gitdir:");
const QString kScopeHeaderEnd = QStringLiteral("\"]");
const QString kScopePathKey = QStringLiteral("path = ");

// The lines of a text: where each starts and ends (before its line feed), and its content
// without blanks at either end.
struct Line
{
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView content;
};

QList<Line> linesOf(const QString &text)
{
    QList<Line> lines;
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = feed < 0 ? text.size() : feed;
        lines.append(Line{start, end, QStringView(text).mid(start, end - start).trimmed()});
        if (feed < 0)
            break;
        start = feed + 1;
    }
    return lines;
}

} // namespace

std::optional<ScopeBlockSpan> findGitScopeBlock(const QString &content)
{
    // Only the four lines the app writes form its block. A marker on its own, or one with other
    // lines between it and the next marker, is the developer's text: pairing it with a marker
    // further down would take the developer's lines between them for the app's. Blanks at a
    // line's ends do not count: the sync trims them at the file's ends, and a line that only
    // that made a marker would turn into a block at the next start.
    const QList<Line> lines = linesOf(content);
    for (qsizetype i = 0; i + 3 < lines.size(); ++i) {
        const QStringView header = lines.at(i + 1).content;
        if (lines.at(i).content == git_names::scopeBeginMarker && header.startsWith(kScopeHeaderStart) &&
            header.endsWith(kScopeHeaderEnd) && lines.at(i + 2).content.startsWith(kScopePathKey) &&
            lines.at(i + 3).content == git_names::scopeEndMarker)
            return ScopeBlockSpan{lines.at(i).start, lines.at(i + 3).end};
    }
    return std::nullopt;
}

QString homeDirectory()
{
    return toolProfileFolder();
}

QString corvaneGitConfigDirectory()
{
    return joinAll({homeDirectory(), platform::platform_names::configFolder, platform::platform_names::appFolder});
}

QString corvaneGitConfigPath()
{
    return joinAll({corvaneGitConfigDirectory(), git_names::workspaceConfigFile});
}

QString corvaneGitCredentialsPath()
{
    return joinAll({corvaneGitConfigDirectory(), git_names::workspaceCredentialsFile});
}

QString corvaneGitHooksDirectory()
{
    return joinAll({corvaneGitConfigDirectory(), git_names::hooksFolder});
}

QString corvaneGitPreCommitHookPath()
{
    return joinAll({corvaneGitHooksDirectory(), git_names::preCommitHookFile});
}

QString globalGitConfigPath()
{
    return joinAll({homeDirectory(), git_names::globalConfigFile});
}

QString normalizePathForGitConfig(const QString &path)
{
    // Only made absolute: cleaning "." or ".." out of it could name another folder through a
    // link, and Git compares the gitdir condition with the path as the repository reports it.
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    return QDir::fromNativeSeparators(absolute);
}

QString normalizeGitdirPath(const QString &path)
{
    QString form = normalizePathForGitConfig(path);
    if (!form.endsWith(QLatin1Char('/')))
        form += QLatin1Char('/');
    return form;
}

QString quotedSubsection(const QString &text)
{
    refuseLineBreaks(text);
    return escapeQuoted(text);
}

QString configValue(const QString &text)
{
    refuseLineBreaks(text);
    const bool plain = !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\\')) &&
        !text.contains(QLatin1Char('#')) && !text.contains(QLatin1Char(';')) &&
        (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()));
    if (plain)
        return text;
    return QLatin1Char('"') + escapeQuoted(text) + QLatin1Char('"');
}

QString gitdirPattern(const QString &path)
{
    // Git matches the text after "gitdir:" as a wildcard pattern: a folder named
    // "Projects [2024]" would otherwise be a character class that never matches the folder.
    static const QString wildcards = QStringLiteral("[]*?\\");
    QString pattern;
    pattern.reserve(path.size());
    for (const QChar c : path) {
        if (wildcards.contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

QString buildGitScopeBlock(const QString &workspaceRoot, const QString &workspaceConfigPath)
{
    const QStringList lines{
        git_names::scopeBeginMarker,
        kScopeHeaderStart + quotedSubsection(gitdirPattern(normalizeGitdirPath(workspaceRoot))) + kScopeHeaderEnd,
        QLatin1Char('\t') + kScopePathKey + configValue(normalizePathForGitConfig(workspaceConfigPath)),
        git_names::scopeEndMarker,
    };
    return lines.join(QLatin1Char('\n'));
}

QString replaceGitScopeBlock(const QString &content, const QString &block)
{
    const std::optional<ScopeBlockSpan> found = findGitScopeBlock(content);
    if (!found) {
        const QString rest = content.trimmed();
        if (rest.isEmpty())
            return block + QLatin1Char('\n');
        return rest + QStringLiteral("\n\n") + block + QLatin1Char('\n');
    }
    const QString before = withoutTrailingSpace(content.left(found->begin));
    const QString after = withoutLeadingSpace(content.mid(found->end));
    QStringList parts;
    if (!before.isEmpty())
        parts << before;
    parts << block;
    if (!after.isEmpty())
        parts << after;
    // The text after the block keeps its own end. Adding a line feed to one that already ends
    // with one would grow the file at every start of the app.
    QString result = parts.join(QStringLiteral("\n\n"));
    if (!result.endsWith(QLatin1Char('\n')))
        result += QLatin1Char('\n');
    return result;
}

QByteArray preCommitHookContent()
{
    const QString text = QStringLiteral("#!/bin/sh\n"
                                        "set -e\n"
                                        "if ! command -v cv >/dev/null 2>&1; then\n"
                                        "  echo \"") +
        git_texts::hookMissingCli +
        QStringLiteral("\" >&2\n"
                       "  exit 1\n"
                       "fi\n"
                       "exec cv git pre-commit check\n");
    return text.toUtf8();
}

QString credentialHelperFor(const QString &credentialsPath)
{
    const QString path = normalizePathForGitConfig(credentialsPath);
    bool plain = !path.isEmpty();
    for (const QChar c : path) {
        const bool safe = c.isLetterOrNumber() || QStringLiteral("/._-:+@~,").contains(c);
        if (!safe) {
            plain = false;
            break;
        }
    }
    if (plain)
        return QStringLiteral("store --file ") + path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("store --file '") + quoted + QLatin1Char('\'');
}

QString originForKey(const QString &webOrigin)
{
    QString origin = webOrigin.trimmed();
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QString credentialUserNameKey(const QString &origin)
{
    return QStringLiteral("credential.") + origin + QStringLiteral(".username");
}

QString hostOf(const QString &webOrigin)
{
    const QUrl url(webOrigin, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return url.host();
}

QString exactValuePattern(const QString &value)
{
    return QLatin1Char('^') + containsValuePattern(value) + QLatin1Char('$');
}

QString containsValuePattern(const QString &text)
{
    // Git reads value patterns as POSIX extended expressions; a leading "!" would negate one,
    // which the callers' patterns never start with once escaped or anchored.
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString escaped;
    for (const QChar c : text) {
        if (special.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    if (escaped.startsWith(QLatin1Char('!')))
        escaped.replace(0, 1, QStringLiteral("[!]"));
    return escaped;
}

} // namespace tooling::git_files
