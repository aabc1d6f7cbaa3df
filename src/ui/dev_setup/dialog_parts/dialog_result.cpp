#include "ui/dev_setup/dialog_parts/dialog_result.h"

#include <QCoroSignal>

#include <memory>

namespace ui {

namespace {

// Carries the one answer of a dialog to the awaiting task.
class ResultRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void settled(const QVariant &result);
};

} // namespace

QCoro::Task<QVariant> dialogResult(QPointer<DialogHandle> handle)
{
    if (!handle)
        co_return QVariant();
    auto relay = std::make_unique<ResultRelay>();
    ResultRelay *target = relay.get();
    auto answered = std::make_shared<bool>(false);
    const auto deliver = [answered, target](const QVariant &result) {
        if (*answered)
            return;
        *answered = true;
        Q_EMIT target->settled(result);
    };
    QObject::connect(handle, &DialogHandle::finished, target, deliver);
    // Queued: the relay may be resumed from inside the handle's destruction otherwise.
    QObject::connect(
        handle, &QObject::destroyed, target, [deliver] { deliver(QVariant()); }, Qt::QueuedConnection);
    const QVariant result = co_await qCoro(target, &ResultRelay::settled);
    co_return result;
}

} // namespace ui

#include "dialog_result.moc"
