#pragma once

#include "core/deeplink/corvane_open_project_deep_link.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <optional>

namespace core {

class DeepLinkReceiver;

// Turns incoming links into open-project requests. The latest one stays pending until the
// main window has acted on it, so a link that arrives before any screen (or before sign-in)
// is not lost.
class CorvaneDeepLinkService : public QObject
{
    Q_OBJECT
public:
    using OpenProjectHandler = std::function<void(const CorvaneOpenProjectDeepLink &link)>;

    // The receiver must outlive the service (both live for the whole process).
    explicit CorvaneDeepLinkService(DeepLinkReceiver *receiver, QObject *parent = nullptr);

    // Handles the link that started the app, then subscribes to later links (once).
    QCoro::Task<void> initialize();

    const std::optional<CorvaneOpenProjectDeepLink> &pendingOpenProject() const { return m_pending; }
    std::optional<CorvaneOpenProjectDeepLink> consumePendingOpenProject();

    // Set by the main window when it is created; called for every open-project link.
    OpenProjectHandler onOpenProject;

private:
    void handleLink(const QString &link);

    DeepLinkReceiver *m_receiver;
    QMetaObject::Connection m_subscription;
    std::optional<CorvaneOpenProjectDeepLink> m_pending;
};

} // namespace core
