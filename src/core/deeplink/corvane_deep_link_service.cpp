/*
 * Receives links from the receiver, the one the app was started with as well as later ones, and
 * hands those that parse as open-project links to onOpenProject. handleLink() stores the link
 * before it looks for a handler, so one that comes too early waits for
 * consumePendingOpenProject().
 */
#include "core/deeplink/corvane_deep_link_service.h"

#include "core/deeplink/deep_link_receiver.h"
#include "core/deeplink/deep_link_texts.h"
#include "core/logger.h"

#include <QUrl>

namespace core {

CorvaneDeepLinkService::CorvaneDeepLinkService(DeepLinkReceiver *receiver, QObject *parent)
    : QObject(parent)
    , m_receiver(receiver)
{
}

QCoro::Task<void> CorvaneDeepLinkService::initialize()
{
    if (!m_receiver)
        co_return;
    std::optional<QString> initial;
    try {
        initial = co_await m_receiver->initialLink();
    } catch (...) {
        // A receiver that cannot say how the app was started has no initial link.
        initial.reset();
    }
    if (initial)
        handleLink(*initial);
    // A repeated initialize() must not connect again, or each link would be handled twice.
    if (!m_subscription)
        m_subscription = connect(m_receiver, &DeepLinkReceiver::linkReceived, this,
                                 [this](const QString &link) { handleLink(link); });
}

std::optional<CorvaneOpenProjectDeepLink> CorvaneDeepLinkService::consumePendingOpenProject()
{
    std::optional<CorvaneOpenProjectDeepLink> pending = std::move(m_pending);
    // A moved-from optional still counts as set; without the reset a second call would return a
    // hollow link.
    m_pending.reset();
    return pending;
}

void CorvaneDeepLinkService::handleLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return;
    const std::optional<CorvaneOpenProjectDeepLink> parsed =
        parseCorvaneOpenProjectDeepLink(QUrl(trimmed, QUrl::StrictMode));
    if (!parsed)
        return;
    // A newer link replaces the pending one, and running the handler does not clear it.
    m_pending = parsed;
    if (!onOpenProject)
        return;
    // The handler is the main window's; its failure must not end the subscription.
    try {
        onOpenProject(*parsed);
    } catch (const std::exception &error) {
        BvLogger::error(deep_link_texts::logHandlerFailed, error);
    } catch (...) {
        BvLogger::error(deep_link_texts::logHandlerFailed, std::current_exception());
    }
}

} // namespace core
