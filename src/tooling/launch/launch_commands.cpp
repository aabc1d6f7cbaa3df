/*
 * Pure text building for links and shell paths; nothing here touches the disk or checks that a
 * folder exists.
 */
#include "tooling/launch/launch_commands.h"

namespace tooling::launch_commands {

QString encodeUriComponent(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

std::optional<QString> desktopAppUrl(const QString &executable, const QString &absoluteFolder)
{
    if (executable == QLatin1String("claude-desktop"))
        return QStringLiteral("claude://code/new?folder=") + encodeUriComponent(absoluteFolder);
    if (executable == QLatin1String("codex-desktop"))
        return QStringLiteral("codex://threads/new?path=") + encodeUriComponent(absoluteFolder);
    return std::nullopt;
}

QString toGitBashPath(const QString &path)
{
    QString slashed = path;
    slashed.replace(u'\\', u'/');
    // Only a drive prefix with an ASCII letter is rewritten: "D:" gives "/d", while "\\host\x"
    // merely becomes "//host/x".
    if (slashed.size() >= 2 && slashed.at(1) == u':' && slashed.at(0).isLetter() && slashed.at(0).unicode() < 128)
        return u'/' + slashed.at(0).toLower() + slashed.mid(2);
    return slashed;
}

QString powerShellSetLocationCommand(const QString &folder)
{
    QString quoted = folder;
    // Doubling is the only escape inside PowerShell's single quotes, so "it's" is written 'it''s'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("Set-Location -LiteralPath '") + quoted + u'\'';
}

} // namespace tooling::launch_commands
