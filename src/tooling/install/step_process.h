#pragma once

#include "platform/process.h"
#include "platform/process_runner.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tooling {

// A running child of an install or removal step, as far as a cancel needs it.
class StepProcess
{
public:
    virtual ~StepProcess() = default;
    // 0 once it has ended.
    virtual qint64 processId() const = 0;
    // Ends the whole process tree at once; returns without waiting.
    virtual void kill() = 0;
};

// Receives the child as soon as it runs, so that a cancel can end it.
using StepProcessCallback = std::function<void(std::shared_ptr<StepProcess>)>;

// How the steps start their programs. A step must be stoppable while it runs, which the
// runner's run-to-the-end call does not offer; everything else goes the runner's way.
class StepProcessLauncher
{
public:
    virtual ~StepProcessLauncher() = default;
    virtual QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request,
                                                     StepProcessCallback onStarted) = 0;

    // The process layer itself for the system runner (the child can be stopped); any other
    // runner (a test's scripted answers) runs the request as it is, without a child to stop.
    static std::shared_ptr<StepProcessLauncher> forRunner(std::shared_ptr<platform::ProcessRunner> runner);
};

} // namespace tooling
