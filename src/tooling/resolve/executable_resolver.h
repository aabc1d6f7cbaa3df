#pragma once

#include "platform/process.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/common/tooling_context.h"
#include "tooling/resolve/shared_answer.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tooling {

using ProcessEnvironment = QHash<QString, std::optional<QString>>;

// Turns a tool id into the absolute path of an existing file and runs tools with a bounded
// wait. Nothing is cached: every call looks again, so a tool installed a moment ago is found.
class ExecutableResolver
{
public:
    explicit ExecutableResolver(const ToolingContext &context);

    // A resolver for the steps of one inspection: each tool id is resolved once and the path
    // shared by every step that asks for it again (a tool that is missing costs one "where" per
    // candidate, which a step that checks, then locates, then runs the tool paid three times).
    // Plain calls on this resolver keep looking afresh.
    ExecutableResolver sharingLookups() const;

    // Absolute path of an existing file for a tool id, or none. Never a path that depends on
    // the working folder.
    QCoro::Task<std::optional<QString>> resolveExecutable(QString toolId);
    QCoro::Task<bool> commandExists(QString toolId);
    // Decoded standard output of the resolved tool; none when it is missing, fails to start,
    // exits with a code other than 0 or outlives the probe time-out.
    QCoro::Task<std::optional<QString>> runCommand(QString toolId, QStringList arguments);

    // Runs a program with the probe time-out; environment laid over the app's own.
    QCoro::Task<platform::ProcessResult> runProbe(QString program, QStringList arguments,
                                                  ProcessEnvironment environment = {});
    // The same for a request built by the caller (verbatim command lines, stdin, ...).
    QCoro::Task<platform::ProcessResult> runProbe(platform::ProcessRequest request);

    // Walks the WinGet package folders of `packageId` for `fileName` (claude, codex). The walk
    // runs off the event loop; the result comes back on it.
    QCoro::Task<std::optional<QString>> resolveWindowsWingetPackageExecutable(QString fileName, QString packageId);

    // Strict UTF-8, else Latin-1; carriage returns removed; trimmed.
    static QString decodeProcessOutput(const QByteArray &output);
    static QString decodeProcessOutput(const QString &output);
    static QString decodeOutputBytes(const QByteArray &bytes);
    static QString normalizeExecutablePath(const QString &text);
    static QStringList parseExecutableLookupOutput(const QString &decodedOutput);
    static int executableScore(const QString &toolId, const QString &line);
    static std::optional<QString> pickPreferredExecutable(const QString &toolId, const QStringList &lines);
    static std::optional<QString> pickPreferredGitExecutable(const QStringList &candidates);
    // Every place a tool id is looked for, in order, the bare id not included.
    static QStringList knownExecutableCandidates(const QString &toolId);

    // The walk itself, a plain function of the folder tree so that it can run on a worker
    // thread. Every returned path is built with `join` from `packagesFolder` and the names
    // below it.
    static std::optional<QString> searchWingetPackages(const QString &packagesFolder, const QString &fileName,
                                                       const QString &packageId, const PathJoiner &join);

private:
    QCoro::Task<std::optional<QString>> resolveExecutableAfresh(QString toolId);

    const ToolingContext &m_context;
    std::shared_ptr<SharedAnswers<std::optional<QString>>> m_lookups;
};

} // namespace tooling
