/*
 * Answers a request for the overview page. serve() awaits the projects, the sign-in and the
 * workspace configuration one after another, and hands the results to page(). There contextFor()
 * and hostNameFor() merge session and configuration into display values, which are rendered to
 * HTML and sent with security headers. Session values win over configuration values, and the
 * computer's own host name is the last choice. One nonce per answer ties the document to its
 * policy header, so both have to come from the same page() call.
 */
#include "remote/overview_page/overview_page_service.h"

#include "core/logger.h"
#include "core/models/json_errors.h"
#include "remote/agent/agent_texts.h"

#include <QSysInfo>

namespace remote {

using platform::OrderedJson;
using platform::http::Request;
using platform::http::Response;

namespace {

// A configuration string, trimmed; absent and null give the empty text.
QString configText(const std::optional<OrderedJson> &config, const QString &key)
{
    // A configuration that is missing, is not an object or lacks the key counts as "not
    // configured", not as an error.
    if (!config || !config->isObject() || !config->contains(key))
        return {};
    const OrderedJson value = config->value(key);
    if (value.isNull())
        return {};
    // A value of another type, such as the number 5, raises an error naming the key instead of
    // being shown as blank.
    if (!value.isString())
        throw core::JsonTypeError(QStringLiteral("Workspace-Konfiguration: \"") + key +
                                  QStringLiteral("\" ist kein Text."));
    return value.toString().trimmed();
}

// Gives a trimmed when it holds more than whitespace, otherwise b exactly as passed: "  Ann "
// gives "Ann", "   " gives b. Callers here pass a b that configText() has already trimmed.
QString firstNonBlank(const QString &a, const QString &b)
{
    return a.trimmed().isEmpty() ? b : a.trimmed();
}

} // namespace

OverviewPageService::OverviewPageService(Options options)
    : m_options(std::move(options))
{
    // page() calls these three functions without testing them, so each needs a default here. The
    // other callbacks may stay empty because serve() tests them before use.
    if (!m_options.resolveMediaUrl)
        m_options.resolveMediaUrl = [](const std::optional<QString> &value) {
            return value ? value->trimmed() : QString();
        };
    if (!m_options.hostName)
        m_options.hostName = [] { return QSysInfo::machineHostName(); };
    if (!m_options.nonce)
        m_options.nonce = [] { return newOverviewNonce(); };
}

// Each field falls back on its own, so a session with a name but a blank email shows its own name
// next to the configured email.
WorkspaceAgentOverviewContext
OverviewPageService::contextFor(const OverviewSessionView &session, const std::optional<OrderedJson> &config,
                                const std::function<QString(const std::optional<QString> &)> &resolve)
{
    // All five values are read before any is chosen, so a value of the wrong type raises even when
    // the session would have supplied that field.
    const QString userName = configText(config, QStringLiteral("userName"));
    const QString userEmail = configText(config, QStringLiteral("userEmail"));
    const QString userAvatar = configText(config, QStringLiteral("userAvatarUrl"));
    const QString organizationName = configText(config, QStringLiteral("organizationName"));
    const QString organizationLogo = configText(config, QStringLiteral("organizationLogoUrl"));

    WorkspaceAgentOverviewContext context;
    context.userName = firstNonBlank(session.user ? session.user->name : QString(), userName);
    context.userEmail = firstNonBlank(session.user ? session.user->email : QString(), userEmail);
    context.organizationName =
        firstNonBlank(session.organization ? session.organization->name : QString(), organizationName);
    const QString avatar =
        firstNonBlank(session.user ? session.user->avatarUrl.value_or(QString()) : QString(), userAvatar);
    const QString logo = firstNonBlank(
        session.organization ? session.organization->logoUrl.value_or(QString()) : QString(), organizationLogo);
    // The resolver only sees addresses with text in them; an empty one stays empty and later leads
    // to initials instead of an image.
    context.userAvatarUrl = avatar.isEmpty() ? QString() : resolve(avatar);
    context.organizationLogoUrl = logo.isEmpty() ? QString() : resolve(logo);
    return context;
}

// The order is publicHostname, hostname, then ownHostName. The second key is read only when the
// first is blank, so its type is not checked otherwise.
QString OverviewPageService::hostNameFor(const std::optional<OrderedJson> &config, const QString &ownHostName)
{
    const QString publicHostname = configText(config, QStringLiteral("publicHostname"));
    if (!publicHostname.isEmpty())
        return publicHostname;
    const QString hostname = configText(config, QStringLiteral("hostname"));
    return hostname.isEmpty() ? ownHostName : hostname;
}

Response OverviewPageService::page(const OverviewSessionView &session, const std::optional<OrderedJson> &config,
                                   const QList<WorkspaceAgentOverviewProject> &projects) const
{
    // Failures end here, not in the awaiting agent: the answer is the agent's failure answer.
    try {
        const WorkspaceAgentOverviewContext context = contextFor(session, config, m_options.resolveMediaUrl);
        const QString host = hostNameFor(config, m_options.hostName());
        // The nonce is fetched once and used in both the markup and the header. With two different
        // values the browser would refuse the page's inline style and script.
        const QString nonce = m_options.nonce();
        Response response =
            Response::html(200,
                           buildWorkspaceAgentOverviewHtml(context, host, projects, nonce, agentOperatingSystem(),
                                                           m_options.pollInterval)
                               .toUtf8());
        response.headers.append("Content-Security-Policy", overviewContentSecurityPolicy(nonce));
        // For browsers that know no frame-ancestors.
        response.headers.append("X-Frame-Options", "DENY");
        return response;
    } catch (const platform::AppError &error) {
        // The log gets the whole error, while the client gets only its message as plain text with
        // status 500.
        core::BvLogger::error(agent_texts::agentRequestFailedLog, error);
        return Response::text(500, error.message().toUtf8());
    }
}

QCoro::Task<Response> OverviewPageService::serve(Request request)
{
    Q_UNUSED(request);
    QList<WorkspaceAgentOverviewProject> projects;
    if (m_options.loadOverviewProjects) {
        QList<WorkspaceAgentOverviewProject> loaded = co_await m_options.loadOverviewProjects();
        projects = std::move(loaded);
    }
    if (m_options.ensureAuthenticated) {
        // The result is dropped on purpose: a failed sign-in still yields a page, built from
        // whatever session and configuration are available.
        const bool signedIn = co_await m_options.ensureAuthenticated();
        Q_UNUSED(signedIn);
    }
    // Read after the sign-in attempt, so the view reflects the state that attempt left behind.
    // Without a callback it has neither user nor organization, and the configuration fills the
    // fields.
    const OverviewSessionView session = m_options.session ? m_options.session() : OverviewSessionView{};
    std::optional<OrderedJson> config;
    if (m_options.fetchWorkspaceConfig) {
        std::optional<OrderedJson> fetched = co_await m_options.fetchWorkspaceConfig();
        config = std::move(fetched);
    }
    co_return page(session, config, projects);
}

} // namespace remote
