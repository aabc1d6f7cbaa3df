#pragma once

#include "platform/process_runner.h"

#include <QList>

#include <functional>
#include <optional>

// A runner for tests: records every request and answers from a script instead of starting
// anything. Rules are tried newest first, so a test can override a broad answer with a more
// specific one; a request that no rule answers fails to start, as a missing program would.
class ScriptedProcessRunner : public platform::ProcessRunner
{
public:
    using Handler = std::function<std::optional<platform::ProcessResult>(const platform::ProcessRequest &)>;

    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override;

    // A general rule; returning nullopt passes the request on to older rules.
    void on(Handler handler);
    // Every request for `program` (compared exactly) gets `result`.
    void answer(const QString &program, platform::ProcessResult result);
    // Only requests for `program` with exactly these arguments get `result`.
    void answer(const QString &program, const QStringList &arguments, platform::ProcessResult result);

    const QList<platform::ProcessRequest> &calls() const { return m_calls; }
    QList<platform::ProcessRequest> callsTo(const QString &program) const;
    int callCount(const QString &program) const;
    void clearCalls() { m_calls.clear(); }

    // Ready-made results.
    static platform::ProcessResult exited(int exitCode, const QByteArray &standardOutput = {},
                                          const QByteArray &standardError = {});
    static platform::ProcessResult failedToStart();
    static platform::ProcessResult timedOut();

private:
    QList<Handler> m_handlers;
    QList<platform::ProcessRequest> m_calls;
};
