#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class ProcessRunner;
}

namespace core {

// Opens the file manager on a file or folder and shows a folder picker. Stateless; never
// throws: a failure gives false or none.
class NativePlatformShell
{
public:
    struct Options
    {
        // Null: the process-wide runner.
        std::shared_ptr<platform::ProcessRunner> processRunner;
        // Explorer and PowerShell as on Windows; elsewhere the file manager is reached through
        // the platform's opener and the picker by PowerShell's name.
        bool windows;
        QString opener = QStringLiteral("xdg-open");
        // How long the file manager's start is waited for (the picker waits for the user).
        std::chrono::milliseconds openTimeout{60000};

        Options();
    };

    explicit NativePlatformShell(Options options = Options());

    QCoro::Task<bool> revealPathInFileManager(QString path) const;
    QCoro::Task<bool> openPathInFileManager(QString path, bool createDirectoryIfMissing = false) const;
    // The chosen folder; none when the user cancelled or the picker failed.
    QCoro::Task<std::optional<QString>> pickDirectory(QString initialDirectory, QString description) const;

    // The copy-path action's label from the screen's text table.
    template <typename Localizations>
    static QString copyPathLabel(const Localizations &localizations)
    {
        return localizations.local_shell_copy_path();
    }

private:
    QCoro::Task<bool> runFileManager(QString program, QStringList arguments) const;

    Options m_options;
};

} // namespace core
