#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <exception>
#include <memory>

namespace core {

// A running operation that several coroutines wait for together (a QCoro::Task can be awaited
// only once). The owner finishes it exactly once; every waiter then gets the same outcome.
class PendingOperation : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }

    void finish(std::exception_ptr error = nullptr)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_error = error;
        Q_EMIT finished();
    }

    // Resumes when the operation has finished and rethrows its failure.
    static QCoro::Task<void> wait(std::shared_ptr<PendingOperation> operation)
    {
        if (!operation->m_finished)
            co_await qCoro(operation.get(), &PendingOperation::finished);
        if (operation->m_error)
            std::rethrow_exception(operation->m_error);
    }

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    std::exception_ptr m_error;
};

} // namespace core
