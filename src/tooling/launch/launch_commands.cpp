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
    if (slashed.size() >= 2 && slashed.at(1) == u':' && slashed.at(0).isLetter() && slashed.at(0).unicode() < 128)
        return u'/' + slashed.at(0).toLower() + slashed.mid(2);
    return slashed;
}

QString powerShellSetLocationCommand(const QString &folder)
{
    QString quoted = folder;
    quoted.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("Set-Location -LiteralPath '") + quoted + u'\'';
}

QString bashSingleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString gitBashTerminalScript(const QString &prelude, const QString &windowsFolder)
{
    const QString cd =
        QStringLiteral("cd ") + bashSingleQuoted(toGitBashPath(windowsFolder)) + QStringLiteral(" || exit 1");
    return prelude.trimmed() + QStringLiteral("; ") + cd + QStringLiteral("; exec bash -i");
}

namespace {

// A variable's value as one quoted cmd argument. The quotes are cmd's; the value itself is
// never seen by cmd's parser.
QString quotedVariable(const char *name)
{
    return QStringLiteral("\"%") + QLatin1String(name) + QStringLiteral("%\"");
}

// /d: no AutoRun commands; /v:off: "!" is never expanded; /s /c: the outer quotes of the
// command line are removed and nothing else.
CmdInvocation cmd(const QString &commandLine, QHash<QString, QString> environment)
{
    CmdInvocation invocation;
    invocation.arguments = QStringList{QStringLiteral("/d"), QStringLiteral("/v:off"), QStringLiteral("/s"),
                                       QStringLiteral("/c"), u'"' + commandLine + u'"'};
    invocation.environment = std::move(environment);
    return invocation;
}

} // namespace

CmdInvocation editorLaunch(const QString &executable, const QStringList &trustArguments, const QString &folder)
{
    QString line = quotedVariable(kLaunchProgramVariable);
    for (const QString &argument : trustArguments)
        line += u' ' + argument;
    line += u' ' + quotedVariable(kLaunchFolderVariable);
    return cmd(line,
               {{QLatin1String(kLaunchProgramVariable), executable}, {QLatin1String(kLaunchFolderVariable), folder}});
}

CmdInvocation interactiveToolLaunch(const QString &executable, const QString &folder)
{
    // The new window's cmd expands the program's variable itself ("%" hidden from this one by
    // "^", which this cmd removes), so the path is never parsed as a command by either.
    const QString line = QStringLiteral("start \"\" /D ") + quotedVariable(kLaunchFolderVariable) +
        QStringLiteral(" cmd.exe /d /v:off /k ^\"%^") + QLatin1String(kLaunchProgramVariable) + QStringLiteral("%^\"");
    return cmd(line,
               {{QLatin1String(kLaunchProgramVariable), executable}, {QLatin1String(kLaunchFolderVariable), folder}});
}

CmdInvocation urlLaunch(const QString &url)
{
    return cmd(QStringLiteral("start \"\" ") + quotedVariable(kLaunchUrlVariable),
               {{QLatin1String(kLaunchUrlVariable), url}});
}

CmdInvocation gitBashTerminalLaunch(const QString &bashExecutable, const QString &script)
{
    // Bash reads the script from its environment: the command line holds constant text only.
    const QString line = QStringLiteral("start \"\" ") + quotedVariable(kLaunchProgramVariable) +
        QStringLiteral(" --login -i -c \"eval \\\"$") + QLatin1String(kLaunchScriptVariable) + QStringLiteral("\\\"\"");
    return cmd(
        line,
        {{QLatin1String(kLaunchProgramVariable), bashExecutable}, {QLatin1String(kLaunchScriptVariable), script}});
}

CmdInvocation powerShellTerminalLaunch(const QString &powerShellExecutable, const QString &folder)
{
    // PowerShell reads the folder from its environment as a literal path.
    const QString line = QStringLiteral("start \"\" ") + quotedVariable(kLaunchProgramVariable) +
        QStringLiteral(" -NoExit -NoProfile -Command \"Set-Location -LiteralPath $env:") +
        QLatin1String(kLaunchFolderVariable) + u'"';
    return cmd(line,
               {{QLatin1String(kLaunchProgramVariable), powerShellExecutable},
                {QLatin1String(kLaunchFolderVariable), folder}});
}

} // namespace tooling::launch_commands
