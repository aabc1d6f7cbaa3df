/*
 * Starts processes for the tooling through the platform layer and, off Windows, answers a lookup
 * with "where" itself. run() decides which of the two applies; both give the same result type, so
 * callers need no special case.
 */
#include "tooling/process_runner.h"

#include "platform/environment.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isExecutableFile(const QString &path)
{
    // Folders can carry the execute permission too, hence the isFile() test.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

platform::ProcessResult emulatedWhereLookup(const QString &name)
{
    QStringList matches;
    // A name with a separator is a path and is checked directly, without a PATH search.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        if (isExecutableFile(name))
            matches << QFileInfo(name).absoluteFilePath();
    } else if (!name.isEmpty()) {
        const QStringList folders =
            platform::envOr(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
        for (const QString &folder : folders) {
            const QString candidate = platform::joinPath(folder, name);
            // PATH may name a folder twice; each match is reported once, in PATH order.
            if (isExecutableFile(candidate) && !matches.contains(candidate))
                matches << candidate;
        }
    }

    platform::ProcessResult result;
    // Finding nothing is still a finished run, told apart only by exit code 1.
    result.outcome = platform::ProcessOutcome::Finished;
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

QCoro::Task<platform::ProcessResult> SystemProcessRunner::run(platform::ProcessRequest request)
{
    if (!platform::isWindows() && request.program == QLatin1String("where") && request.arguments.size() == 1 &&
        platform::findExecutable(request.program).isEmpty()) {
        co_return emulatedWhereLookup(request.arguments.front());
    }
    co_return co_await platform::runProcess(std::move(request));
}

std::shared_ptr<ProcessRunner> SystemProcessRunner::shared()
{
    static const std::shared_ptr<ProcessRunner> instance = std::make_shared<SystemProcessRunner>();
    return instance;
}
