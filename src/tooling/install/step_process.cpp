/*
 * Starts the program of a step and, where possible, hands the caller a handle to stop it while it
 * runs. forRunner picks between two ways: starting the child directly through the process layer,
 * which yields such a handle, or passing the request to the given runner, which yields none.
 */
#include "tooling/install/step_process.h"

namespace tooling {

namespace {

// Holds the process weakly, so a handle kept by a cancel hook does not prolong its life. Once the
// process object is gone, the id is 0 and kill() does nothing.
class RunningStepProcess : public StepProcess
{
public:
    explicit RunningStepProcess(std::weak_ptr<platform::RunningProcess> process)
        : m_process(std::move(process))
    {
    }
    qint64 processId() const override
    {
        const auto process = m_process.lock();
        return process ? process->processId() : 0;
    }
    void kill() override
    {
        if (const auto process = m_process.lock())
            process->kill();
    }

private:
    std::weak_ptr<platform::RunningProcess> m_process;
};

class ProcessLayerLauncher : public StepProcessLauncher
{
public:
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request, StepProcessCallback onStarted) override
    {
        const auto process = platform::RunningProcess::start(std::move(request));
        // Reported before the wait, or a cancel could not reach the child. The local pointer keeps
        // the process alive until its result is in.
        if (onStarted)
            onStarted(std::make_shared<RunningStepProcess>(process));
        co_return co_await process->result();
    }
};

class RunnerLauncher : public StepProcessLauncher
{
public:
    explicit RunnerLauncher(std::shared_ptr<platform::ProcessRunner> runner)
        : m_runner(std::move(runner))
    {
    }
    QCoro::Task<platform::ProcessResult> run(platform::ProcessRequest request, StepProcessCallback) override
    {
        co_return co_await m_runner->run(std::move(request));
    }

private:
    std::shared_ptr<platform::ProcessRunner> m_runner;
};

} // namespace

std::shared_ptr<StepProcessLauncher> StepProcessLauncher::forRunner(std::shared_ptr<platform::ProcessRunner> runner)
{
    // A null runner counts as the system runner.
    if (!runner || dynamic_cast<platform::SystemProcessRunner *>(runner.get()))
        return std::make_shared<ProcessLayerLauncher>();
    return std::make_shared<RunnerLauncher>(std::move(runner));
}

} // namespace tooling
