/*
 * Turns one install task into a redacted debug report on disk, a mailto link and a file manager
 * window. A report goes from buildDebugReport to writeDebugReport, which stores it under the name
 * from reportFileName and hands back the path. The caller passes that path on to buildMailtoUri
 * and revealInFileManager. Time, version, locale and secrets are all read through the functions in
 * Options, so they can be replaced. Report text, mail subject and mail body go through redact() as
 * finished strings, just before they are written, cut or encoded.
 */
#include "tooling/support/support_debug_service.h"

#include "platform/app_error.h"
#include "platform/environment.h"
#include "platform/platform_names.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "platform/url_opener.h"
#include "tooling/support/secret_redaction.h"
#include "tooling/support/support_names.h"
#include "tooling/support/support_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

namespace tooling {

namespace {

QString isoTime(const QDateTime &time)
{
    // For local time, this format carries no UTC offset and always has three millisecond digits,
    // such as "T10:20:30.123". The report's log lines and the file name both split this text at
    // "T" and ".", so changing the format affects them too.
    return time.toLocalTime().toString(Qt::ISODateWithMs);
}

QString optionalTime(const std::optional<QDateTime> &time)
{
    return time ? isoTime(*time) : support_texts::reportNoTime;
}

QString taskTool(const ToolInstallTask &task)
{
    return task.label() + QStringLiteral(" (") + task.tool().executable + QLatin1Char(')');
}

// The switch and the path stay separate arguments: joined into one, a path with spaces would have
// the switch quoted along with it.
QStringList explorerSelectArguments(const QString &absolutePath)
{
    return QStringList{QStringLiteral("/select,"), absolutePath};
}

} // namespace

// The functions are evaluated at each use, not here, so an application version set later still
// shows up. secretValues and processRunner stay empty, which redact() and revealInFileManager
// handle themselves.
SupportDebugService::Options::Options()
    : appVersionLabel([] { return QCoreApplication::applicationVersion(); })
    , osVersion([] { return QSysInfo::prettyProductName(); })
    , localeName([] { return QLocale::system().name(); })
    , now([] { return QDateTime::currentDateTime(); })
    , supportAddress(support_names::supportAddress)
    , selectInExplorer(platform::isWindows())
{
}

SupportDebugService::SupportDebugService()
    : SupportDebugService(Options())
{
}

SupportDebugService::SupportDebugService(Options options)
    : m_options(std::move(options))
{
}

QString SupportDebugService::redact(const QString &text) const
{
    // The secrets are fetched anew on each call, so a token obtained after construction is masked
    // as well. Without a provider the list is empty, and only the URL patterns of redactSecrets
    // apply.
    return redactSecrets(text, m_options.secretValues ? m_options.secretValues() : QStringList());
}

QString SupportDebugService::supportFolder()
{
    const QString profile = platform::envValue(QStringLiteral("USERPROFILE")).value_or(QStringLiteral("."));
    return platform::joinPath(QStringList{profile, platform::platform_names::configFolder,
                                          platform::platform_names::appFolder, support_names::supportFolder});
}

// Reduces both parts to characters a Windows file name may hold: a tool id "a b.exe" becomes
// "a_b_exe", and a time ending in "T10:20:30.123" ends in "T10-20-30". With the milliseconds gone,
// two reports in one second share a name, which writeDebugReport resolves with a number.
QString SupportDebugService::reportFileName(const QString &toolId, const QDateTime &createdAt)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString id = toolId;
    id.replace(unsafe, QStringLiteral("_"));
    QString time = isoTime(createdAt);
    time.replace(QLatin1Char(':'), QLatin1Char('-'));
    time = time.section(QLatin1Char('.'), 0, 0);
    return support_names::reportFilePrefix + id + QLatin1Char('-') + time + support_names::reportFileSuffix;
}

QString SupportDebugService::buildDebugReport(const ToolInstallTask &task) const
{
    QStringList lines;
    lines << support_texts::reportTitle << QString(50, QLatin1Char('='))
          << support_texts::reportCreatedAt + isoTime(m_options.now())
          << support_texts::reportAppVersion + m_options.appVersionLabel() << support_texts::reportOperatingSystem
          << support_texts::reportOsVersion + m_options.osVersion()
          << support_texts::reportLocale + m_options.localeName() << QString()
          << support_texts::reportTool + taskTool(task) << support_texts::reportStatus + valueName(task.status())
          << support_texts::reportStarted + optionalTime(task.startedAt())
          << support_texts::reportFinished + optionalTime(task.finishedAt()) << QString()
          << support_texts::reportLogHeading << QString(50, QLatin1Char('-'));
    for (const ToolInstallLogEntry &entry : task.log()) {
        // Keeps what follows the "T", so a log line starts with a time of day such as
        // "[10:20:30.123]".
        const QString timeOfDay = isoTime(entry.time).section(QLatin1Char('T'), 1);
        lines << QLatin1Char('[') + timeOfDay + QStringLiteral("] [") + core::valueName(entry.state) +
                QStringLiteral("] ") + entry.message;
    }
    // Redacting the joined text rather than single lines also catches a secret that spans a line
    // break.
    return redact(lines.join(QLatin1Char('\n')));
}

// Although it returns a task, the body awaits nothing, so the referenced install task is read only
// while the caller is still in the call.
QCoro::Task<QString> SupportDebugService::writeDebugReport(const ToolInstallTask &task) const
{
    const QString folder = supportFolder();
    if (!QDir().mkpath(folder))
        throw platform::AppError(QStringLiteral("Could not create the folder ") + folder);
    const QDateTime createdAt = m_options.now();
    const QString report = buildDebugReport(task);

    // A new file for every request: a second report in the same second gets a number instead of
    // replacing the first, and nothing that already sits at the name (a link) is written through.
    const QString baseName = reportFileName(task.tool().executable, createdAt);
    // The second attempt turns "T10-20-30.txt" into "T10-20-30-2.txt", and the numbering stops at
    // 100. Only an occupied name leads to another attempt; every other open error is thrown at
    // once.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString name = baseName;
        if (attempt > 1)
            name.insert(name.size() - support_names::reportFileSuffix.size(),
                        QLatin1Char('-') + QString::number(attempt));
        const QString path = platform::joinPath(folder, name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // exists() follows links and is false for one whose target is gone, so isSymLink() is
            // needed to recognise that name as taken.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            throw platform::AppError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") +
                                     file.errorString());
        }
        const QByteArray data = report.toUtf8();
        // write() may only fill a buffer, so flush() is what brings a full disk to light here. The
        // error text is read before close(), which can reset it.
        if (file.write(data) != data.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            throw platform::AppError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + error);
        }
        file.close();
        co_return path;
    }
    throw platform::AppError(QStringLiteral("Could not find a free report file name in ") + folder);
}

// The limit counts UTF-16 units and excludes the marker. With a limit of 1800 and a high surrogate
// at index 1799, the cut moves back to 1799 so that the pair is dropped whole.
QString SupportDebugService::cutMailBody(const QString &body, qsizetype limit)
{
    if (body.size() <= limit)
        return body;
    qsizetype cut = limit;
    if (cut > 0 && body.at(cut - 1).isHighSurrogate())
        --cut;
    return body.left(cut) + support_texts::mailCutMarker;
}

// Leaves letters, digits and "-._~!'()*" as they are and encodes the UTF-8 bytes of the rest: a
// space becomes "%20", "ä" becomes "%C3%A4".
QByteArray SupportDebugService::encodeUriComponent(const QString &value)
{
    return QUrl::toPercentEncoding(value, QByteArrayLiteral("!'()*"));
}

QUrl SupportDebugService::buildMailtoUri(const QString &reportPath, const ToolInstallTask &task) const
{
    const QString subject = redact(support_texts::mailSubjectPrefix + task.label());

    QStringList lines;
    lines << support_texts::mailGreeting << QString()
          << support_texts::mailIntroPrefix + QLatin1Char('"') + task.label() + QLatin1Char('"') +
            support_texts::mailIntroSuffix
          << QString() << support_texts::mailAppVersion + m_options.appVersionLabel()
          << support_texts::mailSystemPrefix + m_options.osVersion() + QLatin1Char(')')
          << support_texts::mailTool + taskTool(task) << QString() << support_texts::mailAttachment << reportPath
          << QString() << support_texts::mailLogHeading;
    const QList<ToolInstallLogEntry> &log = task.log();
    // Starts at the entry that leaves kMailLogLines to the end: index 5 for 25 entries, 0 for 20
    // or fewer.
    for (qsizetype i = qMax<qsizetype>(0, log.size() - kMailLogLines); i < log.size(); ++i)
        lines << support_texts::mailLogBullet + log.at(i).message;

    // Masked before the cut, so that a cut can never leave part of a secret behind.
    const QString body = cutMailBody(redact(lines.join(QLatin1Char('\n'))));
    // Subject and body are encoded separately, so an "&" or "?" in a log line cannot start a new
    // mail field. Only the address gets its "@" back.
    const QByteArray encoded = "mailto:" + encodeUriComponent(m_options.supportAddress).replace("%40", "@") +
        "?subject=" + encodeUriComponent(subject) + "&body=" + encodeUriComponent(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

// The path is taken by value because the coroutine can suspend while the process runs, and the
// caller's string may be gone by then.
QCoro::Task<bool> SupportDebugService::revealInFileManager(QString filePath) const
{
    try {
        const QString absolute = QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath());
        if (!m_options.selectInExplorer)
            co_return platform::UrlOpener::open(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
        // Held in a local so that the runner stays alive across the co_await below.
        std::shared_ptr<platform::ProcessRunner> runner =
            m_options.processRunner ? m_options.processRunner : platform::defaultProcessRunner();
        platform::ProcessRequest request;
        request.program = QStringLiteral("explorer.exe");
        request.arguments = explorerSelectArguments(absolute);
        const platform::ProcessResult result = co_await runner->run(std::move(request));
        // Explorer's exit code says nothing about whether the window opened.
        co_return result.finished();
    } catch (...) {
        co_return false;
    }
}

} // namespace tooling
