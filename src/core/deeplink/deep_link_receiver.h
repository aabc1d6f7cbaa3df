#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace core {

// Where "application-corvane" links come from: the one that started the app and those that
// arrive while it runs.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The link that started the app; none when there was none.
    virtual QCoro::Task<std::optional<QString>> initialLink() = 0;

Q_SIGNALS:
    // A link that arrived while the app runs, in arrival order.
    void linkReceived(const QString &link);
};

} // namespace core
