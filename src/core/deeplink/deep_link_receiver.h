#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// Where "application-corvane" links come from: the one that started the app and those that
// arrive while it runs.
class DeepLinkReceiver : public QObject
{
    Q_OBJECT
public:
    // The most links kept while nobody listens; beyond it the oldest go.
    static constexpr qsizetype kMaxWaitingLinks = 16;

    using QObject::QObject;

    // The link that started the app; none when there was none.
    virtual QCoro::Task<std::optional<QString>> initialLink() = 0;

    // Links that arrived before anybody subscribed and are not yet handed on.
    QStringList waitingLinks() const { return m_waiting; }

Q_SIGNALS:
    // A link that arrived while the app runs, in arrival order. Links that arrive before the
    // first subscriber are kept and reach it, in order, on the next turn of the event loop.
    void linkReceived(const QString &link);

protected:
    // Hands a link on to the subscribers, or keeps it for the first one.
    void deliverLink(const QString &link);
    void connectNotify(const QMetaMethod &signal) override;

private:
    bool hasSubscriber() const;
    void deliverWaiting();

    QStringList m_waiting;
    bool m_deliveryScheduled = false;
};

} // namespace core
