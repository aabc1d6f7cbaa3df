// What the backend knows about the developer (user, organizations, projects) and the few
// account calls other subsystems need.
#include "core/services/auth_session_service.h"

#include "core/logger.h"
#include "core/models/json_read.h"
#include "platform/ordered_json.h"

#include <stdexcept>

namespace {

// Ids go into a path as one segment: a "/" or "?" in an id must not change what is asked for.
// "." and ".." cannot be sent as a segment at all (URL handling folds them away, even when
// percent-encoded), so they are refused before anything is sent.
QString pathSegment(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw std::invalid_argument("an id of only dots cannot be part of a request path");
    // The encoded form is plain ASCII, so the Latin-1 conversion is exact: "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// QDateTime's == compares moments only, so a UTC time and a local time for the same instant are
// equal to it. The second test tells these apart, because they can display differently.
bool sameCreationTime(const QDateTime &a, const QDateTime &b)
{
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}

// Compares position by position, so the same projects in another order count as a change. The size
// check must come first, as the loop indexes both lists by the length of one.
bool userProjectsListEquals(const QList<UserProject> &a, const QList<UserProject> &b)
{
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const UserProject &x = a.at(i);
        const UserProject &y = b.at(i);
        if (x.id != y.id || x.name != y.name || x.slug != y.slug || x.description != y.description
            || x.gitlabGroupPath != y.gitlabGroupPath || x.accessLevel != y.accessLevel
            || !sameCreationTime(x.createdAt, y.createdAt))
            return false;
    }
    return true;
}

// One unreadable entry throws and discards the whole result. Callers assign only after this
// returns, so their previous list survives.
QList<UserOrganization> parseOrganizations(const QList<QJsonObject> &items)
{
    QList<UserOrganization> result;
    result.reserve(items.size());
    for (const QJsonObject &item : items)
        result.append(UserOrganization::fromJson(item));
    return result;
}

bool hasOrganization(const QList<UserOrganization> &organizations, const std::optional<QString> &id)
{
    if (!id)
        return false;
    return std::any_of(organizations.cbegin(), organizations.cend(), [&id](const UserOrganization &o) { return o.id == *id; });
}

} // namespace

// Fetches and parses without touching the session's state; callers decide when to store the
// result. The id is taken by value because a coroutine can outlive the caller's argument while it
// is suspended.
QCoro::Task<QList<UserProject>> AuthSessionService::loadProjects(QString organizationId)
{
    const QList<QJsonObject> items =
        co_await getJsonList(QStringLiteral("/my/organizations/") + pathSegment(organizationId) + QStringLiteral("/projects"));
    QList<UserProject> projects;
    projects.reserve(items.size());
    for (const QJsonObject &item : items)
        projects.append(UserProject::fromJson(item));
    co_return projects;
}

// Reloads user, organizations and projects in that order, each step storing its result as soon as
// it is parsed. If a later step fails, what earlier steps stored stays, listeners are told, and
// the exception then goes on to the caller.
QCoro::Task<void> AuthSessionService::refreshSession()
{
    // Without an access token there is nothing to ask, so the account data is cleared and no
    // request is sent.
    if (!m_accessToken) {
        m_user.reset();
        m_organizations.clear();
        m_projects.clear();
        m_selectedOrganizationId.reset();
        Q_EMIT changed();
        co_return;
    }
    // Announced before the first wait so that listeners can show the busy state while the requests
    // run.
    m_isBusy = true;
    m_errorMessage.reset();
    Q_EMIT changed();

    std::exception_ptr failure;
    try {
        co_await refreshTokenIfNeeded(false);
        const QJsonObject me = co_await getJson(QStringLiteral("/auth/me"));
        m_user = AuthenticatedUser::fromJson(me);
        m_organizations = parseOrganizations(co_await getJsonList(QStringLiteral("/my/organizations")));
        if (!m_organizations.isEmpty()) {
            // Keeps the current selection while the backend still lists it, otherwise takes the
            // first organization. Either way the selection holds a value when it is dereferenced
            // below.
            if (!hasOrganization(m_organizations, m_selectedOrganizationId))
                m_selectedOrganizationId = m_organizations.first().id;
            m_projects = co_await loadProjects(*m_selectedOrganizationId);
        } else {
            m_selectedOrganizationId.reset();
            m_projects.clear();
        }
    } catch (...) {
        // Held back so that the busy flag is cleared and listeners are notified on failure as
        // well; rethrowing here would skip both.
        failure = std::current_exception();
    }
    m_isBusy = false;
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

// Also empty when an id is selected but not in the loaded list, which can happen because
// selectOrganization does not check the id against it.
std::optional<UserOrganization> AuthSessionService::selectedOrganization() const
{
    if (!m_selectedOrganizationId)
        return std::nullopt;
    for (const UserOrganization &organization : m_organizations) {
        if (organization.id == *m_selectedOrganizationId)
            return organization;
    }
    return std::nullopt;
}

// Selecting the current organization again does nothing: no request and no signal. Otherwise
// changed() is emitted once, after the load has succeeded or failed, and a failure is rethrown
// after that.
QCoro::Task<void> AuthSessionService::selectOrganization(QString organizationId)
{
    if (m_selectedOrganizationId == organizationId)
        co_return;
    m_selectedOrganizationId = organizationId;
    m_errorMessage.reset();
    std::exception_ptr failure;
    try {
        QList<UserProject> projects = co_await loadProjects(organizationId);
        m_projects = std::move(projects);
    } catch (...) {
        failure = std::current_exception();
    }
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

// Projects are loaded only if the selected organization is gone from the new list; otherwise the
// ones already held stay. Failures go straight to the caller, and changed() is then not emitted.
QCoro::Task<void> AuthSessionService::refreshOrganizations()
{
    if (!m_accessToken)
        co_return;
    m_organizations = parseOrganizations(co_await getJsonList(QStringLiteral("/my/organizations")));
    if (!m_organizations.isEmpty()) {
        if (!hasOrganization(m_organizations, m_selectedOrganizationId)) {
            const QString first = m_organizations.first().id;
            m_selectedOrganizationId = first;
            m_projects = co_await loadProjects(first);
        }
    } else {
        m_selectedOrganizationId.reset();
        m_projects.clear();
    }
    Q_EMIT changed();
}

// Returns whether listeners were given something new, and it always emits changed() when it
// returns true. Request failures are not thrown but stored as the error message.
QCoro::Task<bool> AuthSessionService::refreshProjectsForSelectedOrganization()
{
    if (!m_accessToken)
        co_return false;
    if (!m_selectedOrganizationId) {
        // Remembered before clearing, so an already empty list causes no signal.
        const bool hadProjects = !m_projects.isEmpty();
        m_projects.clear();
        if (hadProjects)
            Q_EMIT changed();
        co_return hadProjects;
    }
    try {
        const QList<UserProject> fresh = co_await loadProjects(*m_selectedOrganizationId);
        m_errorMessage.reset();
        // Has to be compared before the assignment below overwrites the old list.
        const bool differs = !userProjectsListEquals(m_projects, fresh);
        m_projects = fresh;
        if (differs)
            Q_EMIT changed();
        co_return differs;
    } catch (const BackendRequestException &e) {
        m_errorMessage = e.message();
    } catch (...) {
        m_errorMessage = connectionFailedMessage();
    }
    // Only the failure paths get here. The old projects are kept, and the new error message is
    // itself a change to report.
    Q_EMIT changed();
    co_return true;
}

// Finds the organization that owns a workspace and selects it. True also covers an organization
// that was already selected; a blank id, no token, no match or a failed request all give false.
QCoro::Task<bool> AuthSessionService::selectOrganizationForWorkspaceCorvaneId(QString workspaceId)
{
    const QString wanted = workspaceId.trimmed();
    if (wanted.isEmpty() || !m_accessToken)
        co_return false;
    try {
        const QList<QJsonObject> workspaces = co_await getJsonList(QStringLiteral("/my/workspaces"));
        for (const QJsonObject &workspace : workspaces) {
            const QString id = JsonRead::optionalString(workspace, QStringLiteral("id")).value_or(QString()).trimmed();
            if (id != wanted)
                continue;
            const QString organizationId =
                JsonRead::optionalString(workspace, QStringLiteral("organizationId")).value_or(QString()).trimmed();
            // The first workspace with a matching id decides, so a blank organization ends the
            // search instead of trying later entries.
            if (organizationId.isEmpty())
                co_return false;
            co_await selectOrganization(organizationId);
            co_return true;
        }
        co_return false;
    } catch (...) {
        // Failures from selectOrganization land here too, so the caller sees false and never an
        // exception from the requests.
        BvLogger::error(QStringLiteral("[AuthSession] selectOrganizationForWorkspaceCorvaneId failed"), std::current_exception());
    }
    co_return false;
}

// A blank id is refused before anything is sent, with the same exception type as a refused
// request, so one handler covers both.
QCoro::Task<ProjectCloneRepositoriesPayload> AuthSessionService::fetchProjectCloneRepositories(QString projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        throw BackendRequestException(QStringLiteral("Projekt-ID fehlt."));
    const QJsonObject json =
        co_await getJson(QStringLiteral("/my/local-app/projects/") + pathSegment(id) + QStringLiteral("/clone-repositories"));
    co_return ProjectCloneRepositoriesPayload::fromJson(json);
}

QCoro::Task<QString> AuthSessionService::establishRemoteDevelopmentBrowserSession(QString returnUrl)
{
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("returnUrl"), returnUrl);
    const QJsonObject json = co_await postJson(QStringLiteral("/auth/remote-development/session"), body);
    // An absent, null or blank URL is treated as a failed call, so the caller never receives an
    // empty one.
    const QString url = JsonRead::optionalString(json, QStringLiteral("establishUrl")).value_or(QString()).trimmed();
    if (url.isEmpty())
        throw BackendRequestException(QStringLiteral("Remote-Entwicklungs-Session konnte nicht erstellt werden."));
    co_return url;
}

// Blank display names and version labels are left out of the body rather than sent empty, while
// the device id is sent as given.
QCoro::Task<DeveloperComputerRegistration> AuthSessionService::registerDeveloperComputer(QString deviceId, QString displayName,
                                                                                        QString organizationId, QString appVersionLabel)
{
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("deviceId"), deviceId);
    if (!displayName.trimmed().isEmpty())
        body.insert(QStringLiteral("displayName"), displayName.trimmed());
    if (!appVersionLabel.trimmed().isEmpty())
        body.insert(QStringLiteral("corvaneAppVersion"), appVersionLabel.trimmed());
    body.insert(QStringLiteral("operatingSystem"), QStringLiteral("windows"));
    const QJsonObject json = co_await postJson(
        QStringLiteral("/my/organizations/") + pathSegment(organizationId) + QStringLiteral("/computers/register"), body);
    co_return parseDeveloperComputerRegistration(json);
}

// Sends only this one setting and ignores the answer's content; a failed request reaches the
// caller as an exception.
QCoro::Task<void> AuthSessionService::updateDeveloperComputer(QString computerId, bool remoteDevEnabled)
{
    platform::OrderedJson body = platform::OrderedJson::object();
    body.insert(QStringLiteral("remoteDevEnabled"), remoteDevEnabled);
    co_await patchJson(QStringLiteral("/my/computers/") + pathSegment(computerId) + QStringLiteral("/update-computer"), body);
}

// Makes a media reference absolute: an absent or blank one gives an empty string, a full URL
// passes through, and anything else is placed under the backend URL.
QString AuthSessionService::resolveBackendMediaUrl(const std::optional<QString> &value) const
{
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))
        || trimmed.startsWith(QLatin1String("file://")))
        return trimmed;
    QString base = backendUrl();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (trimmed.startsWith(QLatin1Char('/')))
        return base + trimmed;
    return base + QLatin1Char('/') + trimmed;
}
