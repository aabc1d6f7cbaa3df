#include "ui/deeplink/open_project_link_handler.h"

#include "core/deeplink/corvane_deep_link_service.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "core/tray/tray_icon_service.h"
#include "ui/deeplink/deeplink_texts.h"

namespace ui {

namespace {

// Another of the developer's organizations named by the link's slug; empty for none (no slug,
// an unknown one, or the organization that is selected already).
QString organizationToSwitchTo(const core::AuthSessionService &session, const core::CorvaneOpenProjectDeepLink &link)
{
    const QString slug = link.organizationSlug.value_or(QString()).trimmed();
    if (slug.isEmpty())
        return {};
    const QString selected = session.selectedOrganizationId().value_or(QString());
    for (const core::UserOrganization &organization : session.organizations()) {
        if (organization.slug == slug)
            return organization.id == selected ? QString() : organization.id;
    }
    return {};
}

// The organization is selected even when its projects could not be loaded; the project is
// opened all the same and the failure is logged.
QCoro::Task<bool> selectOrganizationQuietly(core::AuthSessionService *session,
                                            std::function<QCoro::Task<void>(QString)> switchOrganization,
                                            QString organizationId)
{
    try {
        QCoro::Task<void> selecting =
            switchOrganization ? switchOrganization(organizationId) : session->selectOrganization(organizationId);
        co_await selecting;
        co_return true;
    } catch (...) {
        core::BvLogger::error(deeplink_texts::logSelectOrganizationFailed, std::current_exception());
        co_return false;
    }
}

} // namespace

OpenProjectLinkHandler::OpenProjectLinkHandler(QWidget *window, Options options)
    : QObject(window)
    , m_window(window)
    , m_options(std::move(options))
{
    const QPointer<OpenProjectLinkHandler> self(this);
    m_options.deepLinks->onOpenProject = [self](const core::CorvaneOpenProjectDeepLink &link) {
        if (self)
            self->start(link);
    };
    connect(m_options.session, &core::AuthSessionService::changed, this,
            &OpenProjectLinkHandler::takePendingWhenSignedIn);
    if (m_options.takePendingAtOnce)
        takePendingWhenSignedIn();
}

OpenProjectLinkHandler::~OpenProjectLinkHandler()
{
    // Links that arrive without a window stay pending for the next one.
    m_options.deepLinks->onOpenProject = nullptr;
}

void OpenProjectLinkHandler::takePendingWhenSignedIn()
{
    if (m_running > 0 || !m_options.session->isAuthenticated())
        return;
    if (const std::optional<core::CorvaneOpenProjectDeepLink> &pending = m_options.deepLinks->pendingOpenProject())
        start(*pending);
}

void OpenProjectLinkHandler::start(const core::CorvaneOpenProjectDeepLink &link)
{
    // The pass keeps itself alive and catches its own failures.
    QCoro::Task<void> pass = handle(link);
    Q_UNUSED(pass);
}

QCoro::Task<void> OpenProjectLinkHandler::handle(core::CorvaneOpenProjectDeepLink link)
{
    if (!m_window)
        co_return;
    m_options.tray->showMainWindow();
    core::AuthSessionService *session = m_options.session;
    if (!session->isAuthenticated())
        co_return;
    const QPointer<OpenProjectLinkHandler> self(this);
    ++m_running;
    const QString switchTo = organizationToSwitchTo(*session, link);
    if (!switchTo.isEmpty()) {
        std::function<QCoro::Task<void>(QString)> switchOrganization = m_options.switchOrganization;
        const bool switched = co_await selectOrganizationQuietly(session, switchOrganization, switchTo);
        Q_UNUSED(switched);
        if (!self)
            co_return;
        if (!m_window) {
            --m_running;
            co_return;
        }
    }
    try {
        if (m_options.openProject)
            m_options.openProject(link.projectId);
    } catch (...) {
        core::BvLogger::error(deeplink_texts::logOpenProjectFailed, std::current_exception());
    }
    // A newer link that came in meanwhile stays pending for its own pass.
    if (m_options.deepLinks->pendingOpenProject() == std::optional(link))
        m_options.deepLinks->consumePendingOpenProject();
    --m_running;
}

} // namespace ui
