#pragma once

#include "platform/process_runner.h"

#include <QList>

// Starts programs for real (through the system runner) and records every request, so tests can
// check exactly which arguments and which standard input a program was given.
class RecordingProcessRunner : public platform::ProcessRunner
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override
    {
        m_calls.append(request);
        co_return co_await m_system.run(std::move(request));
    }

    const QList<platform::ProcessRequest> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // Every argument of every recorded request, in order.
    QStringList allArguments() const
    {
        QStringList all;
        for (const platform::ProcessRequest &call : m_calls)
            all << call.program << call.arguments;
        return all;
    }

private:
    platform::SystemProcessRunner m_system;
    QList<platform::ProcessRequest> m_calls;
};
