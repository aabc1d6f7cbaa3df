#include "platform/process_tree.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include <windows.h>

namespace platform::detail {

namespace {

constexpr int taskkillWaitMs = 10000;

QStringList taskkillArguments(qint64 pid)
{
    return QStringList{QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")};
}

} // namespace

void prepareProcessTree(QProcess &process)
{
    // A desktop app must not flash a console window for every tool it asks.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
}

void terminateProcessTree(QProcess *process, qint64 pid, std::chrono::milliseconds grace, QObject *context,
                          std::function<void()> ended)
{
    Q_UNUSED(grace);
    QPointer<QProcess> target(process);
    if (pid <= 0) {
        if (target)
            target->kill();
        QTimer::singleShot(0, context, std::move(ended));
        return;
    }
    auto *taskkill = new QProcess(context);
    prepareProcessTree(*taskkill);
    auto *limit = new QTimer(context);
    limit->setSingleShot(true);
    struct Run
    {
        bool over = false;
        std::function<void()> ended;
    };
    auto run = std::make_shared<Run>();
    run->ended = std::move(ended);
    const auto finish = [run, taskkill, limit, target] {
        if (run->over)
            return;
        run->over = true;
        limit->stop();
        limit->deleteLater();
        // taskkill may have been refused or too slow; the direct child at least must go.
        if (target && target->state() != QProcess::NotRunning)
            target->kill();
        taskkill->disconnect();
        if (taskkill->state() != QProcess::NotRunning)
            taskkill->kill();
        taskkill->deleteLater();
        const auto callback = std::move(run->ended);
        callback();
    };
    QObject::connect(taskkill, &QProcess::finished, context, finish);
    QObject::connect(taskkill, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    QObject::connect(limit, &QTimer::timeout, context, finish);
    limit->start(taskkillWaitMs);
    taskkill->start(QStringLiteral("taskkill"), taskkillArguments(pid));
}

void killProcessTreeNow(QProcess *process, qint64 pid)
{
    // taskkill finds the tree through the parent: it has to run while the parent still lives,
    // so the parent is killed only after it (a dropped handle is rare; the short wait is fine).
    if (pid > 0) {
        QProcess taskkill;
        prepareProcessTree(taskkill);
        taskkill.start(QStringLiteral("taskkill"), taskkillArguments(pid));
        if (taskkill.waitForStarted(2000))
            taskkill.waitForFinished(5000);
        if (taskkill.state() != QProcess::NotRunning) {
            taskkill.kill();
            taskkill.waitForFinished(1000);
        }
    }
    if (process && process->state() != QProcess::NotRunning)
        process->kill();
}

} // namespace platform::detail
