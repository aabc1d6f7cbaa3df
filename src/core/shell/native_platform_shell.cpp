/*
 * Opens folders, reveals files and asks for a directory by starting external programs through a
 * process runner. Revealing a path ends either in Explorer with the file selected or in
 * openPathInFileManager on the nearest suitable folder, and both go through runFileManager. The
 * folder picker runs a PowerShell command and takes the chosen path from its output. The public
 * operations turn exceptions into false or none, so callers cannot tell an error from a path that
 * was refused or a dialog that gave nothing.
 */
#include "core/shell/native_platform_shell.h"

#include "core/shell/native_shell_commands.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QFileInfo>

namespace core {

NativePlatformShell::Options::Options()
    : windows(platform::isWindows())
{
}

NativePlatformShell::NativePlatformShell(Options options)
    : m_options(std::move(options))
{
}

// The parameters are taken by value because a coroutine can outlive the caller's arguments; the
// copies live in its frame across the await.
QCoro::Task<bool> NativePlatformShell::runFileManager(QString program, QStringList arguments) const
{
    // A runner given in the options replaces the default one, so the launch can be redirected
    // without touching this code.
    std::shared_ptr<platform::ProcessRunner> runner =
        m_options.processRunner ? m_options.processRunner : platform::defaultProcessRunner();
    platform::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeout = m_options.openTimeout;
    const platform::ProcessResult result = co_await runner->run(std::move(request));
    // The file manager's exit code says nothing about whether its window opened.
    co_return result.finished();
}

QCoro::Task<bool> NativePlatformShell::revealPathInFileManager(QString path) const
{
    try {
        const QString trimmed = path.trimmed();
        if (trimmed.isEmpty())
            co_return false;
        const QFileInfo info(trimmed);
        if (info.isFile()) {
            const QString absolute = QDir::toNativeSeparators(info.absoluteFilePath());
            if (m_options.windows) {
                const QString program = QStringLiteral("explorer.exe");
                const QStringList arguments = explorerSelectArguments(absolute);
                const bool started = co_await runFileManager(program, arguments);
                co_return started;
            }
            // The platform's opener cannot select a file; its folder is the nearest.
            const QString folder = info.absolutePath();
            const bool opened = co_await openPathInFileManager(folder);
            co_return opened;
        }
        if (info.isDir()) {
            const bool opened = co_await openPathInFileManager(trimmed);
            co_return opened;
        }
        // The path itself does not exist as a file or folder, so its parent is tried, one level
        // only: for a missing "/data/reports/old.txt" the folder "/data/reports" opens if it
        // exists, but if "reports" is gone too the result is false.
        const QFileInfo parent(info.absolutePath());
        if (parent.isDir()) {
            const QString folder = parent.absoluteFilePath();
            const bool opened = co_await openPathInFileManager(folder);
            co_return opened;
        }
        co_return false;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> NativePlatformShell::openPathInFileManager(QString path, bool createDirectoryIfMissing) const
{
    try {
        const QString trimmed = path.trimmed();
        if (trimmed.isEmpty())
            co_return false;
        // The result of mkpath is not looked at here; the directory check below catches a folder
        // that could not be created.
        if (createDirectoryIfMissing && !QFileInfo(trimmed).isDir())
            QDir().mkpath(trimmed);
        const QFileInfo info(trimmed);
        const QString absolute = QDir::toNativeSeparators(info.absoluteFilePath());
        // A path to a file ends here as well, since only directories are opened;
        // revealPathInFileManager passes a file's folder for that reason.
        if (!QFileInfo(absolute).isDir())
            co_return false;
        // The opener from the options is used only outside Windows.
        const QString program = m_options.windows ? QStringLiteral("explorer") : m_options.opener;
        const QStringList arguments{absolute};
        const bool started = co_await runFileManager(program, arguments);
        co_return started;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> NativePlatformShell::pickDirectory(QString initialDirectory,
                                                                       QString description) const
{
    try {
        std::shared_ptr<platform::ProcessRunner> runner =
            m_options.processRunner ? m_options.processRunner : platform::defaultProcessRunner();
        const QString command = folderPickerPowerShellCommand(initialDirectory, description);
        platform::ProcessRequest request;
        request.program = QStringLiteral("powershell");
        request.arguments = folderPickerPowerShellArguments(command);
        const platform::ProcessResult result = co_await runner->run(std::move(request));
        // Unlike for the file manager, the outcome of the program counts here: its output is read
        // as a path only after success.
        if (!result.succeeded())
            co_return std::nullopt;
        const QString chosen = platform::decodeUtf8(result.standardOutput).trimmed();
        // Blank output means that no folder was chosen and is reported as none, never as an empty
        // path.
        if (chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace core
