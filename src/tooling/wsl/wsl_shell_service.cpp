/*
 * Brings the WSL backend to a usable state by running wsl.exe, turning its output into text and
 * matching known English and German phrases in it. ensureWsl2BackendReady() drives the sequence:
 * find wsl.exe, probe, install if the probe found neither a ready backend nor a pending restart,
 * then poll. Installation tries the direct commands first and falls back to an elevated PowerShell
 * run. Process results are decoded before they are classified, because the phrase tests work on
 * plain text. A needsReboot status ends the sequence wherever it turns up, since only the user can
 * restart Windows. Progress goes out through the line callback, and the answer comes back as a
 * status or a bool.
 */
#include "tooling/wsl/wsl_shell_service.h"

#include "platform/process_runner.h"
#include "tooling/wsl/wsl_texts.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace tooling {

namespace {

// A refused UAC prompt ends Start-Process -Verb RunAs with ERROR_CANCELLED.
constexpr int kUacRefusedExitCode = 1223;

// The comparison is case-sensitive, so callers pass lower-cased text and the phrases must be
// written in lower case.
bool containsAny(const QString &text, const QStringList &phrases)
{
    for (const QString &phrase : phrases) {
        if (text.contains(phrase))
            return true;
    }
    return false;
}

// Every non-blank line of both outputs, trimmed, standard output first.
void reportOutputLines(const platform::ProcessResult &result, const WslLineCallback &onLine)
{
    const QString text = WslShellService::decodeProcessOutput(result.standardOutput) + QLatin1Char('\n') +
        WslShellService::decodeProcessOutput(result.standardError);
    // "\r\n" stands first in the alternation so that a Windows line end counts as one break; a
    // lone "\r", as used to redraw a line, also splits.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : text.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            onLine(trimmed);
    }
}

// The error output goes in before the standard output. Both are strings, so swapping them would
// still compile.
WslBackendStatus classify(const platform::ProcessResult &result)
{
    return WslShellService::classifyWslOutput(result.exitCode,
                                              WslShellService::decodeProcessOutput(result.standardError),
                                              WslShellService::decodeProcessOutput(result.standardOutput));
}

// Lists are built outside the coroutines: GCC 12 cannot brace-initialise them inside one.
QStringList oneArgument(const QString &argument)
{
    return QStringList{argument};
}

QStringList listQuietArguments()
{
    return QStringList{QStringLiteral("--list"), QStringLiteral("--quiet")};
}

// The order matters: installWslBackend() walks this list from the front and stops at the first
// attempt that exits with 0 or asks for a restart.
QList<QStringList> directInstallAttempts()
{
    return QList<QStringList>{
        {QStringLiteral("--install"), QStringLiteral("--no-distribution")},
        {QStringLiteral("--install"), QStringLiteral("--no-distribution"), QStringLiteral("--web-download")},
        {QStringLiteral("--update")},
    };
}

// -Command takes what follows it as command text, so the script has to stay last. -NoProfile keeps
// the user's profile scripts from running and adding output of their own.
QStringList elevatedInstallArguments()
{
    return QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), wslElevatedInstallCommand()};
}

} // namespace

// There is no default branch, so a compiler can warn when a new status is not handled; the return
// after the switch serves unknown.
QString valueName(WslBackendStatus value)
{
    switch (value) {
    case WslBackendStatus::ready:
        return QStringLiteral("ready");
    case WslBackendStatus::needsReboot:
        return QStringLiteral("needsReboot");
    case WslBackendStatus::notInstalled:
        return QStringLiteral("notInstalled");
    case WslBackendStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString enumText(WslBackendStatus value)
{
    return QStringLiteral("WslBackendStatus.") + valueName(value);
}

// The parts run as one line joined with blanks, so a statement that is followed by another needs
// its own semicolon. What reaches the caller's classification is the text of "wsl.exe --status"
// read back from the file, not the installer's output.
QString wslElevatedInstallCommand()
{
    const QStringList parts{
        QStringLiteral("$p = Join-Path $env:TEMP ('cv-wsl-install-' + [guid]::NewGuid() + '.log');"),
        QStringLiteral(
            "Start-Process -FilePath wsl.exe -ArgumentList '--install','--no-distribution' -Verb RunAs -Wait "
            "-WindowStyle Hidden;"),
        QStringLiteral("wsl.exe --status *>&1 | Out-File -FilePath $p -Encoding utf8;"),
        QStringLiteral("Get-Content -Raw $p"),
    };
    return parts.join(QLatin1Char(' '));
}

WslShellService::WslShellService(ToolingContext context)
    : WslShellService(std::move(context), Options())
{
}

WslShellService::WslShellService(ToolingContext context, Options options)
    : m_context(std::move(context))
    , m_options(std::move(options))
{
}

// Program and arguments are taken by value because a coroutine keeps its parameters in its frame;
// references could dangle once the caller's temporaries are gone. The context must carry a process
// runner, which is used here without a test.
QCoro::Task<platform::ProcessResult> WslShellService::run(QString program, QStringList arguments,
                                                          std::chrono::milliseconds timeout)
{
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = timeout;
    co_return co_await m_context.processRunner->run(std::move(request));
}

// An existing file at the fixed path wins; an empty or missing path leads to a search with
// "where". That search is limited by the context's probe timeout, not by the one in Options. No
// result means the program was not found.
QCoro::Task<std::optional<QString>> WslShellService::resolveSystemProgram(QString fixedPath, QString whereArgument)
{
    if (!fixedPath.isEmpty() && QFileInfo(fixedPath).isFile())
        co_return fixedPath;
    const platform::ProcessResult where =
        co_await run(QStringLiteral("where"), oneArgument(whereArgument), m_context.probeTimeout);
    if (!where.succeeded())
        co_return std::nullopt;
    // "where" prints one match per line. From "C:\a\wsl.exe\r\nC:\b\wsl.exe\r\n" the section is
    // "C:\a\wsl.exe\r", and trimming removes the carriage return that would spoil the path.
    const QString first = platform::decodeUtf8(where.standardOutput).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (first.isEmpty())
        co_return std::nullopt;
    co_return first;
}

QCoro::Task<std::optional<QString>> WslShellService::resolveWslExecutable()
{
    co_return co_await resolveSystemProgram(m_options.systemWslPath, QStringLiteral("wsl.exe"));
}

QCoro::Task<std::optional<QString>> WslShellService::resolvePowerShellExecutable()
{
    co_return co_await resolveSystemProgram(m_options.systemPowerShellPath, QStringLiteral("powershell"));
}

// The callback must hold a callable, since calling an empty std::function throws. True is returned
// only after a probe has answered ready, never on the word of the installation alone.
QCoro::Task<bool> WslShellService::ensureWsl2BackendReady(WslLineCallback onLine)
{
    const std::optional<QString> wsl = co_await resolveWslExecutable();
    if (!wsl) {
        onLine(wsl_texts::wslNotFound);
        co_return false;
    }

    onLine(wsl_texts::checking);
    const WslBackendStatus initial = co_await probeWslBackendStatus();
    if (initial == WslBackendStatus::ready) {
        onLine(wsl_texts::ready);
        co_return true;
    }
    if (initial == WslBackendStatus::needsReboot) {
        onLine(wsl_texts::installedNeedsReboot);
        co_return false;
    }

    // Both notInstalled and unknown arrive here, so a probe that timed out also leads to an
    // installation attempt.
    onLine(wsl_texts::missingInstalling);
    const WslBackendStatus installed = co_await installWslBackend(*wsl, onLine);
    if (installed == WslBackendStatus::needsReboot) {
        onLine(wsl_texts::installNeedsReboot);
        co_return false;
    }
    // This covers unknown as well as notInstalled, which the elevated attempt can return.
    if (installed != WslBackendStatus::ready) {
        onLine(wsl_texts::manualInstallHint);
        co_return false;
    }

    // With the default options the pauses add up to 90 times 4 seconds, or 6 minutes, plus the
    // time the probes take. With zero attempts the loop is skipped and the answer is false.
    const int attempts = m_options.readyPollAttempts;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const WslBackendStatus status = co_await probeWslBackendStatus();
        if (status == WslBackendStatus::ready) {
            onLine(wsl_texts::ready);
            co_return true;
        }
        if (status == WslBackendStatus::needsReboot) {
            onLine(wsl_texts::waitNeedsReboot);
            co_return false;
        }
        // The prefix already opens the bracket, so the first line with default options ends in
        // "(1/90)".
        onLine(wsl_texts::waitingPrefix + QString::number(attempt) + QLatin1Char('/') + QString::number(attempts) +
               QLatin1Char(')'));
        co_await QCoro::sleepFor(m_options.readyPollInterval);
    }
    onLine(wsl_texts::notReadyInTime);
    co_return false;
}

// Asks "--status" first and falls back to "--list --quiet" when that run did not finish or its
// output said nothing definite. A missing wsl.exe counts as notInstalled.
QCoro::Task<WslBackendStatus> WslShellService::probeWslBackendStatus()
{
    const std::optional<QString> wsl = co_await resolveWslExecutable();
    if (!wsl)
        co_return WslBackendStatus::notInstalled;

    const platform::ProcessResult status =
        co_await run(*wsl, oneArgument(QStringLiteral("--status")), m_options.probeTimeout);
    if (status.finished()) {
        const WslBackendStatus classified = classify(status);
        if (classified != WslBackendStatus::unknown)
            co_return classified;
    }

    const platform::ProcessResult list = co_await run(*wsl, listQuietArguments(), m_options.probeTimeout);
    if (!list.finished())
        co_return WslBackendStatus::unknown;
    co_return classify(list);
}

// Text outranks the exit code: phrases for a missing backend are tested first, then those for a
// restart, and only then does the code decide. Exit code 0 with "reboot required" gives
// needsReboot, while exit code 1 with no known phrase gives unknown, not notInstalled.
WslBackendStatus WslShellService::classifyWslOutput(int exitCode, const QString &standardError,
                                                    const QString &standardOutput)
{
    // The line feed keeps the end of one output and the start of the other from forming a phrase
    // together.
    const QString text = (standardOutput + QLatin1Char('\n') + standardError).toLower();

    static const QStringList notInstalledPhrases{
        QStringLiteral("not installed"),
        QStringLiteral("nicht installiert"),
        QStringLiteral("wsl_e_wsl_optional_component_required"),
        QStringLiteral("please enable the optional component"),
        QStringLiteral("aktivieren sie die optionale komponente"),
    };
    // The distribution error counts only when the word "install" also occurs somewhere in the
    // text.
    if (containsAny(text, notInstalledPhrases) ||
        (text.contains(QStringLiteral("wsl_e_wsldistributionnotfound")) && text.contains(QStringLiteral("install"))))
        return WslBackendStatus::notInstalled;

    static const QStringList rebootPhrases{
        QStringLiteral("requires a reboot"),
        QStringLiteral("reboot required"),
        QStringLiteral("pending reboot"),
        QStringLiteral("system is rebooted"),
        QStringLiteral("system reboot"),
        QStringLiteral("neustart erforderlich"),
        QStringLiteral("computer must be restarted"),
        QStringLiteral("müssen den computer neu starten"),
        QStringLiteral("must restart"),
        QStringLiteral("neu starten"),
    };
    // Only the start of the word is bound, so "rebooting" matches too. The German pattern is bound
    // at both ends and does not match "neustarten".
    static const QRegularExpression rebootWord(QStringLiteral("\\breboot"));
    static const QRegularExpression neustartWord(QStringLiteral("\\bneustart\\b"));
    if (containsAny(text, rebootPhrases) || rebootWord.match(text).hasMatch() || neustartWord.match(text).hasMatch())
        return WslBackendStatus::needsReboot;

    return exitCode == 0 ? WslBackendStatus::ready : WslBackendStatus::unknown;
}

// An attempt that does not finish, or ends with a non-zero code and no restart phrase, passes on
// to the next one. The elevated run follows when the list is used up.
QCoro::Task<WslBackendStatus> WslShellService::installWslBackend(QString wslPath, WslLineCallback onLine)
{
    // The list is a local of the coroutine so that the references the loop takes into it stay
    // valid across the awaits.
    const QList<QStringList> attempts = directInstallAttempts();
    for (const QStringList &arguments : attempts) {
        onLine(wsl_texts::startingPrefix + arguments.join(QLatin1Char(' ')));
        const platform::ProcessResult result = co_await run(wslPath, arguments, m_options.installTimeout);
        if (!result.finished()) {
            onLine(wsl_texts::attemptFailedPrefix + result.errorText);
            continue;
        }
        reportOutputLines(result, onLine);
        const WslBackendStatus classified = classify(result);
        if (classified == WslBackendStatus::needsReboot)
            co_return WslBackendStatus::needsReboot;
        // Exit code 0 is enough even if the text was classified as notInstalled; the probe after
        // the pause then decides.
        if (result.exitCode == 0 || classified == WslBackendStatus::ready) {
            co_await QCoro::sleepFor(m_options.settleDelay);
            const WslBackendStatus probed = co_await probeWslBackendStatus();
            // wsl.exe said the installation went through; a backend that still reports itself
            // missing is taken as one that is still starting, which the caller waits for.
            co_return probed == WslBackendStatus::notInstalled ? WslBackendStatus::ready : probed;
        }
    }
    onLine(wsl_texts::tryingElevated);
    co_return co_await installWslBackendElevated(onLine);
}

// Unlike the direct attempts, a notInstalled result is passed on unchanged here, so the caller
// ends with the manual hint instead of polling.
QCoro::Task<WslBackendStatus> WslShellService::installWslBackendElevated(WslLineCallback onLine)
{
    const std::optional<QString> powerShell = co_await resolvePowerShellExecutable();
    if (!powerShell)
        co_return WslBackendStatus::unknown;

    const QStringList arguments = elevatedInstallArguments();
    const platform::ProcessResult result = co_await run(*powerShell, arguments, m_options.installTimeout);
    if (!result.finished()) {
        onLine(wsl_texts::elevatedFailedPrefix + result.errorText);
        co_return WslBackendStatus::unknown;
    }
    reportOutputLines(result, onLine);
    // Tested before the text is classified, so that a refusal yields unknown whatever was printed.
    if (result.exitCode == kUacRefusedExitCode) {
        onLine(wsl_texts::uacRefused);
        co_return WslBackendStatus::unknown;
    }
    const WslBackendStatus classified = classify(result);
    if (classified != WslBackendStatus::unknown)
        co_return classified;
    co_await QCoro::sleepFor(m_options.settleDelay);
    co_return co_await probeWslBackendStatus();
}

// The overloads let callers pass an output field whether it is held as optional bytes, bytes or
// text. An absent output becomes an empty string.
QString WslShellService::decodeProcessOutput(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return QString();
    return decodeWindowsProcessBytes(*bytes);
}

QString WslShellService::decodeProcessOutput(const QByteArray &bytes)
{
    return decodeWindowsProcessBytes(bytes);
}

QString WslShellService::decodeProcessOutput(const QString &text)
{
    return decodeWindowsProcessText(text);
}

// The byte order mark is tested before the zero byte, since UTF-16 text usually contains both and
// the mark must be skipped. Without a mark a zero byte gives UTF-16LE away: "wsl" arrives as 77 00
// 73 00 6C 00. Everything else is read as UTF-8.
QString WslShellService::decodeWindowsProcessBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() >= 2 && quint8(bytes.at(0)) == 0xFF && quint8(bytes.at(1)) == 0xFE)
        return decodeUtf16Le(bytes, 2);
    if (bytes.contains('\0'))
        return decodeUtf16Le(bytes, 0);
    return platform::decodeUtf8(bytes);
}

QString WslShellService::decodeWindowsProcessText(const QString &text)
{
    if (text.isEmpty())
        return text;
    if (text.size() >= 2 && text.at(0) == QChar(0xFEFF))
        return text.mid(1);
    if (text.contains(QChar(0))) {
        QByteArray bytes;
        bytes.reserve(text.size());
        // Each character stands for one original byte here, so "w\0s\0l\0" becomes six bytes again
        // and decodes to "wsl".
        for (const QChar c : text)
            bytes.append(char(c.unicode() & 0xFF));
        return decodeUtf16Le(bytes, 0);
    }
    return text;
}

QString WslShellService::decodeUtf16Le(const QByteArray &bytes, qsizetype start)
{
    QString text;
    // The bound i + 1 drops an odd last byte: five bytes from 0 give the units at 0 and 2. A
    // negative start is raised to 0.
    for (qsizetype i = qMax<qsizetype>(start, 0); i + 1 < bytes.size(); i += 2) {
        // The low byte comes first, so FC 00 gives 0x00FC, "ü". The casts to quint8 matter where
        // char is signed: a negative value would set the upper bits of the result.
        const char16_t unit = char16_t(quint8(bytes.at(i)) | (quint8(bytes.at(i + 1)) << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

// The service lives in this coroutine's frame, which keeps it alive for as long as its member
// coroutine is awaited.
QCoro::Task<int> runWindowsWslEnsureStep(ToolingContext context, WslLineCallback onLine,
                                         WslShellService::Options options)
{
    WslShellService service(std::move(context), std::move(options));
    const bool ready = co_await service.ensureWsl2BackendReady(std::move(onLine));
    co_return ready ? 0 : 1;
}

} // namespace tooling
