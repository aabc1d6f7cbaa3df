/*
 * Passes requests on to the process layer, except for a one-argument "where" off Windows when no
 * such program is found: that one is answered in-process, without starting a child.
 */
#include "platform/process_runner.h"

#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

ProcessResult emulatedWhereLookup(const QString &name)
{
    QStringList matches;
    // A name with a separator skips PATH and is tested as it stands, so it yields one absolute
    // path or none.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        if (isExecutableFile(name))
            matches << QFileInfo(name).absoluteFilePath();
    } else if (!name.isEmpty()) {
        const QStringList folders = envOr(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
        for (const QString &folder : folders) {
            const QString candidate = joinPath(folder, name);
            // PATH may list a folder twice: with /a:/b:/a and the tool in both folders, the output
            // is /a's match, then /b's.
            if (isExecutableFile(candidate) && !matches.contains(candidate))
                matches << candidate;
        }
    }

    ProcessResult result;
    result.outcome = ProcessOutcome::finished;
    if (matches.isEmpty()) {
        result.exitCode = 1;
        result.standardError = QByteArrayLiteral("INFO: Could not find files for the given pattern(s).\r\n");
        return result;
    }
    result.exitCode = 0;
    for (const QString &match : std::as_const(matches))
        result.standardOutput += QDir::toNativeSeparators(match).toUtf8() + "\r\n";
    return result;
}

QCoro::Task<ProcessResult> SystemProcessRunner::run(ProcessRequest request)
{
    if (!isWindows() && request.program == QLatin1String("where") && request.arguments.size() == 1 &&
        findExecutable(request.program).isEmpty()) {
        co_return emulatedWhereLookup(request.arguments.front());
    }
    co_return co_await runProcess(std::move(request));
}

std::optional<qint64> ProcessRunner::startDetached(ProcessRequest request)
{
    // The qualifier is required: a bare startDetached would find this method and recurse without
    // end.
    return platform::startDetached(request);
}

} // namespace platform
