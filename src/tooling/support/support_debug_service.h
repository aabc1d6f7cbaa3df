#pragma once

#include "tooling/install_queue/tool_install_queue_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class ProcessRunner;
}

namespace tooling {

// Help for a failed installation task: a plain-text debug report in the user's support folder,
// a prepared support e-mail with the main facts and the last log lines, and the report shown in
// the file manager so that it can be attached. Stateless. Everything it writes or builds passes
// through one redaction step first.
class SupportDebugService
{
public:
    struct Options
    {
        std::function<QString()> appVersionLabel;
        // The operating system's version text.
        std::function<QString()> osVersion;
        std::function<QString()> localeName;
        // Local time.
        std::function<QDateTime()> now;
        QString supportAddress;
        // The values of every secret the process holds at the moment of the call (session
        // tokens, the GitLab token, agent tokens); none when empty.
        std::function<QStringList()> secretValues;
        // Null: the process-wide runner.
        std::shared_ptr<platform::ProcessRunner> processRunner;
        // Explorer with "/select," shows the file itself; elsewhere its folder is opened.
        bool selectInExplorer;

        Options();
    };

    // The most log entries the e-mail quotes, and the longest body it carries.
    static constexpr qsizetype kMailLogLines = 20;
    static constexpr qsizetype kMailBodyLimit = 1800;

    SupportDebugService();
    explicit SupportDebugService(Options options);

    // Creates the support folder and writes a new, owner-only report; the file's path. Throws
    // platform::AppError when the folder or the file cannot be written.
    QCoro::Task<QString> writeDebugReport(const ToolInstallTask &task) const;
    QString buildDebugReport(const ToolInstallTask &task) const;
    QUrl buildMailtoUri(const QString &reportPath, const ToolInstallTask &task) const;
    // Never throws.
    QCoro::Task<bool> revealInFileManager(QString filePath) const;

    // USERPROFILE (else "."), ".config", "application-corvane", "support".
    static QString supportFolder();
    // "debug-<sanitised tool id>-<time>.txt".
    static QString reportFileName(const QString &toolId, const QDateTime &createdAt);
    // Cut to `limit` characters, never inside a surrogate pair, with the cut marker appended.
    static QString cutMailBody(const QString &body, qsizetype limit = kMailBodyLimit);
    // The standard percent-encoding of a URI component.
    static QByteArray encodeUriComponent(const QString &value);

private:
    QString redact(const QString &text) const;

    Options m_options;
};

} // namespace tooling
