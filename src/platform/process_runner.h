#pragma once

#include "platform/process.h"

#include <QCoroTask>

namespace platform {

// How services start their probes and tools. Services talk to this interface so that tests can
// answer Windows programs (where, PowerShell, cmd.exe, winget) with scripted results, Windows
// exit codes beyond 255 included, and count exactly which programs ran.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Runs the request to its end. Never throws for a program that is missing or fails: the
    // outcome says so.
    virtual QCoro::Task<ProcessResult> run(ProcessRequest request) = 0;

    // Starts a program that is meant to outlive the app (a script that replaces the app's own
    // files once it has ended); see platform::startDetached. Its process id, or none when it
    // could not be started.
    virtual std::optional<qint64> startDetached(ProcessRequest request);
};

// The real runner: the process layer (no shell, time-out ends and reaps the tree).
//
// Off Windows there is no "where": a request for it is answered from the PATH the way
// "where" answers (every match, one per line, exit code 0; exit code 1 for none), unless a
// program of that name is on PATH, which then runs as any other.
class SystemProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<ProcessResult> run(ProcessRequest request) override;
};

// The answer "where" gives for one name, computed from PATH (used off Windows).
ProcessResult emulatedWhereLookup(const QString &name);

} // namespace platform
