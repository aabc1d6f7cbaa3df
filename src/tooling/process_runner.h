#pragma once

#include "platform/process.h"

#include <QCoroTask>

#include <memory>

// How the developer tooling starts its probes and tools. The service talks to this interface
// so that tests can answer Windows programs (where, PowerShell, cmd.exe, winget) with scripted
// results, Windows exit codes beyond 255 included, and count exactly which programs ran.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Runs the request to its end. Never throws for a program that is missing or fails: the
    // outcome says so.
    virtual QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) = 0;
};

// The real runner: the platform process layer (no shell, time-out ends and reaps the tree).
//
// Off Windows there is no "where": a request for it is answered from the PATH the way
// "where" answers (every match, one per line, exit code 0; exit code 1 for none), unless a
// program of that name is on PATH, which then runs as any other.
class SystemProcessRunner : public ProcessRunner
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request) override;

    // The shared instance used when nothing else is given.
    static std::shared_ptr<ProcessRunner> shared();
};

// The answer "where" gives for one name, computed from PATH (used off Windows).
platform::ProcessResult emulatedWhereLookup(const QString &name);
