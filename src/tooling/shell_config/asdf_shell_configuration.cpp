/*
 * Works out which start-up files the user's shell reads and whether one of them already holds a
 * given setting. The check reduces SHELL to a shell kind, turns that kind into paths under the
 * home folder and hands the text of each readable file to a test supplied by the caller. Nothing
 * read from the files is kept, so each check opens them again.
 */
#include "tooling/shell_config/asdf_shell_configuration.h"

#include "tooling/shell_config/shell_config_names.h"

#include <QFile>
#include <QFileInfo>

namespace tooling {

namespace {

QString shellBasename(const std::optional<QString> &shell)
{
    QString text = shell.value_or(QString()).trimmed();
    if (text.isEmpty())
        return QString();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no slash lastIndexOf gives -1, so mid(0) keeps the whole text: "zsh" stays "zsh", and
    // "C:\Git\bin\BASH.EXE" becomes "bash.exe". The lower case matters because
    // detectAsdfManagedShell compares case-sensitively.
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).toLower();
}

QString joinHome(QString home, const QString &relative, platform::PathStyle style)
{
    const QStringList pieces = relative.split(QLatin1Char('/'));
    if (style == platform::PathStyle::windows) {
        if (home.endsWith(QLatin1Char('\\')))
            home.chop(1);
        return QStringList{home, pieces.join(QLatin1Char('\\'))}.join(QLatin1Char('\\'));
    }
    // The size test keeps a home of "/" from being cut down to nothing.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    return home + QLatin1Char('/') + pieces.join(QLatin1Char('/'));
}

QStringList relativeStartupFiles(AsdfManagedShell shell)
{
    switch (shell) {
    case AsdfManagedShell::bash:
        return {QStringLiteral(".bash_profile"), QStringLiteral(".bashrc")};
    case AsdfManagedShell::zsh:
        return {QStringLiteral(".zshrc")};
    case AsdfManagedShell::fish:
        return {QStringLiteral(".config/fish/config.fish")};
    case AsdfManagedShell::powershell:
        return {QStringLiteral(".config/powershell/profile.ps1")};
    }
    // Reached only by a value outside the enumerators; the caller then gets no paths to look at.
    return {};
}

} // namespace

QString enumText(AsdfManagedShell value)
{
    switch (value) {
    case AsdfManagedShell::bash:
        return QStringLiteral("AsdfManagedShell.bash");
    case AsdfManagedShell::zsh:
        return QStringLiteral("AsdfManagedShell.zsh");
    case AsdfManagedShell::fish:
        return QStringLiteral("AsdfManagedShell.fish");
    case AsdfManagedShell::powershell:
        return QStringLiteral("AsdfManagedShell.powershell");
    }
    return QString();
}

AsdfManagedShell detectAsdfManagedShell(const std::optional<QString> &shell)
{
    const QString name = shellBasename(shell);
    if (name.contains(QLatin1String("zsh")))
        return AsdfManagedShell::zsh;
    if (name.contains(QLatin1String("fish")))
        return AsdfManagedShell::fish;
    if (name.contains(QLatin1String("pwsh")) || name.contains(QLatin1String("powershell")))
        return AsdfManagedShell::powershell;
    return AsdfManagedShell::bash;
}

QStringList asdfShellRcAbsolutePaths(const QString &homeFolder, AsdfManagedShell shell, platform::PathStyle style)
{
    QStringList paths;
    for (const QString &relative : relativeStartupFiles(shell))
        paths.append(joinHome(homeFolder, relative, style));
    return paths;
}

bool asdfShimsPathIsConfigured(const QString &text)
{
    // The forms do not cover one another: "${ASDF_DATA_DIR:-$HOME/.asdf}/shims" has a brace after
    // ".asdf", so a search for ".asdf/shims" misses it. One match is enough.
    return text.contains(shell_config_names::asdfMarker) || text.contains(shell_config_names::asdfDataDirShims) ||
        text.contains(shell_config_names::asdfHomeShims) || text.contains(shell_config_names::asdfEnvShims);
}

QString shellHomeDirectory()
{
    return platform::envValue(QStringLiteral("USERPROFILE")).value_or(QStringLiteral("."));
}

bool defaultShellStartupFileMatches(const std::function<bool(const QString &text)> &isConfigured)
{
    const AsdfManagedShell shell = detectAsdfManagedShell(platform::envValue(QStringLiteral("SHELL")));
    for (const QString &path : asdfShellRcAbsolutePaths(shellHomeDirectory(), shell)) {
        if (!QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The first match ends the search, so for bash a hit in .bash_profile leaves .bashrc
        // unread. The file is opened without text mode, so the test can meet "\r\n" line ends.
        if (isConfigured(QString::fromUtf8(file.readAll())))
            return true;
    }
    return false;
}

} // namespace tooling
