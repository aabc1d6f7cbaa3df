#pragma once

#include "platform/platform_names.h"
#include "platform/process.h"
#include "tooling/common/tooling_context.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tooling {

enum class WslBackendStatus { ready, needsReboot, notInstalled, unknown };

// "ready", and "WslBackendStatus.ready" for logs.
QString valueName(WslBackendStatus value);
QString enumText(WslBackendStatus value);

// Receives every line of progress; inside an installation it is the executor's line callback.
using WslLineCallback = std::function<void(const QString &line)>;

// The PowerShell command of the elevated attempt: installs through the UAC prompt, waits for
// it, and prints "wsl --status" through a log file in the user's temporary folder (the
// elevated process cannot write into this process's pipes).
QString wslElevatedInstallCommand();

// Makes the WSL 2 backend that Docker Desktop needs ready: probes wsl.exe, classifies what it
// prints and, when the backend is missing, installs it without a Linux distribution, first
// directly, then elevated, and waits until it answers. Holds no state; raises nothing: every
// failure is a reported line and a false answer or a status.
class WslShellService
{
public:
    struct Options
    {
        // Time limit of each probe run of wsl.exe.
        std::chrono::milliseconds probeTimeout{std::chrono::seconds(600)};
        // Time limit of each installation attempt, the elevated one included.
        std::chrono::milliseconds installTimeout{std::chrono::seconds(900)};
        // Probes while waiting for the backend after an installation.
        int readyPollAttempts = 90;
        // Pause after each unsuccessful probe of that wait.
        std::chrono::milliseconds readyPollInterval{std::chrono::seconds(4)};
        // Pause before the probe that follows an installation attempt.
        std::chrono::milliseconds settleDelay{std::chrono::seconds(2)};
        QString systemWslPath = QStringLiteral("C:\\Windows\\System32\\wsl.exe");
        QString systemPowerShellPath = platform::platform_names::windowsPowerShell;
    };

    explicit WslShellService(ToolingContext context);
    WslShellService(ToolingContext context, Options options);

    const Options &options() const { return m_options; }

    QCoro::Task<bool> ensureWsl2BackendReady(WslLineCallback onLine);
    QCoro::Task<WslBackendStatus> probeWslBackendStatus();
    QCoro::Task<std::optional<QString>> resolveWslExecutable();

    static WslBackendStatus classifyWslOutput(int exitCode, const QString &standardError,
                                              const QString &standardOutput);

    // wsl.exe writes UTF-16LE; these rules turn its output, captured as bytes or as text
    // already decoded with the code page, into plain text before any phrase test.
    static QString decodeProcessOutput(const std::optional<QByteArray> &bytes);
    static QString decodeProcessOutput(const QByteArray &bytes);
    static QString decodeProcessOutput(const QString &text);
    static QString decodeWindowsProcessBytes(const QByteArray &bytes);
    static QString decodeWindowsProcessText(const QString &text);
    // Code units from `start` while a whole pair remains, up to the first zero pair.
    static QString decodeUtf16Le(const QByteArray &bytes, qsizetype start);

private:
    QCoro::Task<std::optional<QString>> resolvePowerShellExecutable();
    QCoro::Task<std::optional<QString>> resolveSystemProgram(QString fixedPath, QString whereArgument);
    QCoro::Task<WslBackendStatus> installWslBackend(QString wslPath, WslLineCallback onLine);
    QCoro::Task<WslBackendStatus> installWslBackendElevated(WslLineCallback onLine);
    QCoro::Task<platform::ProcessResult> run(QString program, QStringList arguments, std::chrono::milliseconds timeout);

    ToolingContext m_context;
    Options m_options;
};

// The installation's WSL step: 0 when the backend is ready, else 1.
QCoro::Task<int> runWindowsWslEnsureStep(ToolingContext context, WslLineCallback onLine,
                                         WslShellService::Options options = {});

} // namespace tooling
