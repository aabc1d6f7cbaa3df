/*
 * Builds the argument lists and PowerShell text that start winget, and interprets the exit code
 * and output that come back. The direct argument lists keep each value as a separate element, so
 * they need no quoting, while the elevated command is one string and has to escape its values. The
 * functions share no mutable state and run nothing themselves.
 */
#include "tooling/install/winget_commands.h"

#include <array>

namespace tooling {

namespace {

// Inside a PowerShell single-quoted literal, a doubled quote stands for one quote: a'b becomes
// a''b. The caller adds the enclosing quotes.
QString singleQuoteEscaped(QString text)
{
    return text.replace(QLatin1Char('\''), QStringLiteral("''"));
}

void appendSource(QStringList &arguments, const std::optional<QString> &source)
{
    if (source && !source->isEmpty())
        arguments << QStringLiteral("--source") << *source;
}

// Held as 64-bit values because the codes starting with 0x8A15 exceed the range of a signed 32-bit
// int.
constexpr std::array<qint64, 5> kWingetSuccessCodes = {0, 0x8A15002BLL, 0x8A150061LL, 0x8A15004FLL, 0x8A15010DLL};

bool isWingetSuccessCode(qint64 code)
{
    for (const qint64 known : kWingetSuccessCodes) {
        if (known == code)
            return true;
    }
    return false;
}

} // namespace

QStringList wingetInstallArguments(const QString &packageId, const std::optional<QString> &source)
{
    QStringList arguments{QStringLiteral("install"),
                          QStringLiteral("--id"),
                          packageId,
                          QStringLiteral("-e"),
                          QStringLiteral("--accept-source-agreements"),
                          QStringLiteral("--accept-package-agreements")};
    appendSource(arguments, source);
    return arguments;
}

QStringList wingetUninstallArguments(const QString &packageId, const std::optional<QString> &source)
{
    QStringList arguments{QStringLiteral("uninstall"), QStringLiteral("--id"), packageId, QStringLiteral("-e"),
                          QStringLiteral("--accept-source-agreements")};
    appendSource(arguments, source);
    return arguments;
}

QString buildElevatedWingetPowerShellCommand(const QString &packageId, const std::optional<QString> &source,
                                             bool uninstall)
{
    QString inner = QStringLiteral("winget ") + (uninstall ? QStringLiteral("uninstall") : QStringLiteral("install")) +
        QStringLiteral(" -e --id '") + singleQuoteEscaped(packageId) + QStringLiteral("' ");
    inner += uninstall ? QStringLiteral("--disable-interactivity --accept-source-agreements")
                       : QStringLiteral("--silent --disable-interactivity --accept-source-agreements "
                                        "--accept-package-agreements");
    if (source && !source->isEmpty())
        inner += QStringLiteral(" --source '") + singleQuoteEscaped(*source) + QStringLiteral("'");
    // Passes winget's exit code on as the inner PowerShell's own, which the outer command then
    // reads from $p.ExitCode.
    inner += QStringLiteral("; exit $LASTEXITCODE");

    const QString refused = QString::number(kElevationRefusedExitCode);
    // The whole inner command is escaped again, including the quotes already around the id: 'a''b'
    // becomes ''a''''b'' here, and the outer PowerShell turns it back into 'a''b'. Skipping either
    // pass would end a literal early.
    return QStringLiteral("try { $p = Start-Process -FilePath 'powershell' -Verb RunAs -Wait -PassThru -WindowStyle "
                          "Hidden -ArgumentList '-NoProfile','-WindowStyle','Hidden','-Command','") +
        singleQuoteEscaped(inner) + QStringLiteral("'; if ($null -eq $p) { exit ") + refused +
        QStringLiteral(" }; exit $p.ExitCode } catch { exit ") + refused + QStringLiteral(" }");
}

int normalizeWingetExitCode(int code)
{
    if (isWingetSuccessCode(code))
        return 0;
    if (code >= 0)
        return code;
    // Adding 2^32 recovers the unsigned form: -1978335189 becomes 2316632107, which is 0x8A15002B
    // and so yields 0. An unknown negative code is returned unchanged, still negative.
    const qint64 unsignedForm = static_cast<qint64>(code) + 4294967296LL;
    return isWingetSuccessCode(unsignedForm) ? 0 : code;
}

bool wingetOutputIndicatesSuccess(const QString &output)
{
    const QString lower = output.toLower();
    // Phrases must be lower case, since they are compared with the lower-cased output.
    static const QStringList phrases{QStringLiteral("already installed"), QStringLiteral("no available upgrade"),
                                     QStringLiteral("no newer package versions"),
                                     QStringLiteral("cannot be upgraded using winget"),
                                     QStringLiteral("found an existing package already installed")};
    for (const QString &phrase : phrases) {
        if (lower.contains(phrase))
            return true;
    }
    return false;
}

bool wingetOutputIndicatesAbsent(const QString &output)
{
    const QString lower = output.toLower();
    // The last phrase matches German output.
    return lower.contains(QStringLiteral("no installed package")) ||
        lower.contains(QStringLiteral("no packages found")) || lower.contains(QStringLiteral("nicht gefunden"));
}

} // namespace tooling
