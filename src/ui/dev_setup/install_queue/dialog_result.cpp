#include "ui/dev_setup/install_queue/dialog_result.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

namespace ui {

namespace {

// Carries the one result from the handle to the awaiting task and lives as long as the task.
class DialogResultRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void settled(const QVariant &result);
};

} // namespace

QCoro::Task<QVariant> dialogResult(DialogHandle *handle)
{
    const auto relay = std::make_unique<DialogResultRelay>();
    DialogResultRelay *target = relay.get();
    const auto told = std::make_shared<bool>(false);
    QObject::connect(handle, &DialogHandle::finished, target, [target, told](const QVariant &result) {
        *told = true;
        Q_EMIT target->settled(result);
    });
    QObject::connect(handle, &QObject::destroyed, target, [target, told] {
        if (!*told)
            Q_EMIT target->settled(QVariant());
    });
    const QVariant result = co_await qCoro(target, &DialogResultRelay::settled);
    co_return result;
}

} // namespace ui

#include "dialog_result.moc"
