// What the backend knows about the developer (user, organizations, projects) and the few
// account calls other subsystems need.
#include "core/session/account_directory.h"

#include "core/core_texts.h"
#include "core/logger.h"
#include "core/models/json_read.h"
#include "core/session/backend_session.h"
#include "core/session/session_status.h"
#include "platform/ordered_json.h"

#include <algorithm>

namespace core {

namespace {

using platform::OrderedJson;

// Ids go into a path as one segment: a "/" or "?" in an id must not change what is asked for.
// "." and ".." cannot be sent as a segment at all (URL handling folds them away, even when
// percent-encoded), so they are refused before anything is sent, as the backend would refuse
// an unknown id: with a message of its own, not as a connection failure.
QString pathSegment(const QString &id)
{
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw BackendRequestException(core_texts::invalidId + id);
    // An id "a/b?c" becomes "a%2Fb%3Fc" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// QDateTime compares instants, so 10:00 UTC equals 12:00 at +02:00. The second test tells such a
// pair apart when just one of them is in UTC.
bool sameCreationTime(const QDateTime &a, const QDateTime &b)
{
    return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}

} // namespace

// Compares position by position, so the same projects in another order count as different.
// refreshProjectsForSelectedOrganization emits changed() on this result, so a field left out here
// can change without observers hearing of it.
bool AccountDirectory::userProjectsListEquals(const QList<UserProject> &a, const QList<UserProject> &b)
{
    if (&a == &b)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const UserProject &x = a.at(i);
        const UserProject &y = b.at(i);
        if (x.id != y.id || x.name != y.name || x.slug != y.slug || x.description != y.description ||
            x.gitlabGroupPath != y.gitlabGroupPath || x.accessLevel != y.accessLevel ||
            !sameCreationTime(x.createdAt, y.createdAt))
            return false;
    }
    return true;
}

namespace {

// Keeps the order of the answer, which matters because the first organization becomes the default
// selection.
QList<UserOrganization> parseOrganizations(const QList<OrderedJson> &items)
{
    QList<UserOrganization> result;
    result.reserve(items.size());
    for (const OrderedJson &item : items)
        result.append(UserOrganization::fromJson(item));
    return result;
}

// No selection counts as not found, so callers then fall back to the first organization.
bool hasOrganization(const QList<UserOrganization> &organizations, const std::optional<QString> &id)
{
    if (!id)
        return false;
    return std::any_of(organizations.cbegin(), organizations.cend(),
                       [&id](const UserOrganization &o) { return o.id == *id; });
}

} // namespace

AccountDirectory::AccountDirectory(BackendSession &backend, SessionStatus &status, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_status(status)
{
}

// Tells whether a token is present, not whether it is still valid.
bool AccountDirectory::signedIn() const
{
    return m_backend.accessToken().has_value();
}

// Does not emit changed(); the caller does that once its own state is complete.
void AccountDirectory::clear()
{
    m_user.reset();
    m_selectedOrganizationId.reset();
    m_organizations.clear();
    m_projects.clear();
}

// Returns the list instead of storing it, so that refreshSession can check the session before
// taking it over. The id is passed by value because the selection it comes from may change while
// the request is under way.
QCoro::Task<QList<UserProject>> AccountDirectory::loadProjects(QString organizationId)
{
    const QList<OrderedJson> items = co_await m_backend.getJsonList(
        QStringLiteral("/my/organizations/") + pathSegment(organizationId) + QStringLiteral("/projects"));
    QList<UserProject> projects;
    projects.reserve(items.size());
    for (const OrderedJson &item : items)
        projects.append(UserProject::fromJson(item));
    co_return projects;
}

// Loads the user, then the organizations, then the projects of the selected one. Each part is
// stored as it arrives, so a failure in a later step keeps the earlier parts. The exception is
// passed on to the caller after the busy flag is cleared and changed() is emitted.
QCoro::Task<void> AccountDirectory::refreshSession()
{
    if (!signedIn()) {
        clear();
        Q_EMIT changed();
        co_return;
    }
    m_status.isBusy = true;
    m_status.errorMessage.reset();
    Q_EMIT changed();

    // Every answer is checked against the session it was asked for: after a sign-out a late
    // answer sets nothing, and the next step is not sent at all.
    const quint64 generation = m_backend.generation();
    std::exception_ptr failure;
    try {
        // Comes first so that the requests below go out with a usable token.
        co_await m_backend.refreshTokenIfNeeded(false);
        m_backend.throwIfSignedOutSince(generation);
        const OrderedJson me = co_await m_backend.getJson(QStringLiteral("/auth/me"));
        m_backend.throwIfSignedOutSince(generation);
        m_user = AuthenticatedUser::fromJson(me);
        // Held in a local variable until the session check has passed; assigning the answer
        // directly would bring data back after a sign-out.
        QList<UserOrganization> organizations =
            parseOrganizations(co_await m_backend.getJsonList(QStringLiteral("/my/organizations")));
        m_backend.throwIfSignedOutSince(generation);
        m_organizations = std::move(organizations);
        if (!m_organizations.isEmpty()) {
            // The selection survives as long as it is still listed: with "b" selected, the answer
            // a, b keeps "b", while a, c moves the selection to "a".
            if (!hasOrganization(m_organizations, m_selectedOrganizationId))
                m_selectedOrganizationId = m_organizations.first().id;
            QList<UserProject> projects = co_await loadProjects(*m_selectedOrganizationId);
            m_backend.throwIfSignedOutSince(generation);
            m_projects = std::move(projects);
        } else {
            // Without this the selection and projects of an organization the user has left would
            // remain.
            m_selectedOrganizationId.reset();
            m_projects.clear();
        }
    } catch (...) {
        // Kept rather than passed on at once, so that success and failure share the clean-up
        // below.
        failure = std::current_exception();
    }
    m_status.isBusy = false;
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

// The selected id need not be in the list, since selectOrganization does not check it; the result
// is then none.
std::optional<UserOrganization> AccountDirectory::selectedOrganization() const
{
    if (!m_selectedOrganizationId)
        return std::nullopt;
    for (const UserOrganization &organization : m_organizations) {
        if (organization.id == *m_selectedOrganizationId)
            return organization;
    }
    return std::nullopt;
}

QCoro::Task<void> AccountDirectory::selectOrganization(QString organizationId)
{
    // Selecting the current organization again sends nothing and emits nothing. To reload its
    // projects, use refreshProjectsForSelectedOrganization.
    if (m_selectedOrganizationId == organizationId)
        co_return;
    // Set before the request, so the new selection stands even when loading its projects fails.
    m_selectedOrganizationId = organizationId;
    m_status.errorMessage.reset();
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

// Projects are loaded just when the selection had to move to the first organization; otherwise the
// present list stays. A failed request reaches the caller as an exception, and changed() is then
// not emitted.
QCoro::Task<void> AccountDirectory::refreshOrganizations()
{
    if (!signedIn())
        co_return;
    m_organizations = parseOrganizations(co_await m_backend.getJsonList(QStringLiteral("/my/organizations")));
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

// The result tells whether there is something new to show: a different project list, or an error
// message. Request failures are turned into that message here and do not reach the caller.
QCoro::Task<bool> AccountDirectory::refreshProjectsForSelectedOrganization()
{
    if (!signedIn())
        co_return false;
    // Without a selection there can be no projects, so leftovers are cleared, and true is returned
    // just when there were some.
    if (!m_selectedOrganizationId) {
        const bool hadProjects = !m_projects.isEmpty();
        m_projects.clear();
        if (hadProjects)
            Q_EMIT changed();
        co_return hadProjects;
    }
    try {
        const QList<UserProject> fresh = co_await loadProjects(*m_selectedOrganizationId);
        m_status.errorMessage.reset();
        // Has to be worked out before the assignment, which overwrites the old list.
        const bool differs = !userProjectsListEquals(m_projects, fresh);
        m_projects = fresh;
        if (differs)
            Q_EMIT changed();
        co_return differs;
    } catch (const SignedOutException &) {
        co_return false; // nothing to show for a session that has ended
    } catch (const BackendRequestException &e) {
        m_status.errorMessage = e.message();
    } catch (...) {
        m_status.errorMessage = m_backend.connectionFailedMessage();
    }
    Q_EMIT changed();
    // The list is unchanged here, but the error message is new, so this counts as a change.
    co_return true;
}

// Looks the workspace up in the user's list and selects the organization it belongs to. True means
// that organization is now selected, even if it already was. An unknown workspace, one without an
// organization, or a failed request gives false.
QCoro::Task<bool> AccountDirectory::selectOrganizationForWorkspaceCorvaneId(QString workspaceId)
{
    const QString wanted = workspaceId.trimmed();
    if (wanted.isEmpty() || !signedIn())
        co_return false;
    try {
        const QList<OrderedJson> workspaces = co_await m_backend.getJsonList(QStringLiteral("/my/workspaces"));
        for (const OrderedJson &workspace : workspaces) {
            const QString id = JsonRead::optionalString(workspace, QStringLiteral("id")).value_or(QString()).trimmed();
            if (id != wanted)
                continue;
            const QString organizationId =
                JsonRead::optionalString(workspace, QStringLiteral("organizationId")).value_or(QString()).trimmed();
            if (organizationId.isEmpty())
                co_return false;
            co_await selectOrganization(organizationId);
            co_return true;
        }
        co_return false;
    } catch (const SignedOutException &) {
        // Handled apart from other failures so that an ordinary sign-out is not logged as an
        // error.
        co_return false;
    } catch (...) {
        BvLogger::error(core_texts::logWorkspaceOrganizationFailed, std::current_exception());
    }
    co_return false;
}

QCoro::Task<ProjectCloneRepositoriesPayload> AccountDirectory::fetchProjectCloneRepositories(QString projectId)
{
    const QString id = projectId.trimmed();
    // A blank id would leave an empty segment in the path, so it is refused before anything is
    // sent.
    if (id.isEmpty())
        throw BackendRequestException(core_texts::projectIdMissing);
    const OrderedJson json = co_await m_backend.getJson(QStringLiteral("/my/local-app/projects/") + pathSegment(id) +
                                                        QStringLiteral("/clone-repositories"));
    co_return ProjectCloneRepositoriesPayload::fromJson(json);
}

QCoro::Task<QString> AccountDirectory::establishRemoteDevelopmentBrowserSession(QString returnUrl)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("returnUrl"), returnUrl);
    const OrderedJson json = co_await m_backend.postJson(QStringLiteral("/auth/remote-development/session"), body);
    const QString url = JsonRead::optionalString(json, QStringLiteral("establishUrl")).value_or(QString()).trimmed();
    // The request itself may have succeeded, but without an address the caller has nothing to
    // open, so a blank one counts as a failure.
    if (url.isEmpty())
        throw BackendRequestException(core_texts::remoteDevelopmentSessionFailed);
    co_return url;
}

// A blank display name or version label is left out of the body instead of being sent as an empty
// string. The organization goes into the path, not the body.
QCoro::Task<DeveloperComputerRegistration> AccountDirectory::registerDeveloperComputer(QString deviceId,
                                                                                       QString displayName,
                                                                                       QString organizationId,
                                                                                       QString appVersionLabel)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("deviceId"), deviceId);
    if (!displayName.trimmed().isEmpty())
        body.insert(QStringLiteral("displayName"), displayName.trimmed());
    if (!appVersionLabel.trimmed().isEmpty())
        body.insert(QStringLiteral("corvaneAppVersion"), appVersionLabel.trimmed());
    body.insert(QStringLiteral("operatingSystem"), QStringLiteral("windows"));
    const OrderedJson json = co_await m_backend.postJson(
        QStringLiteral("/my/organizations/") + pathSegment(organizationId) + QStringLiteral("/computers/register"),
        body);
    co_return parseDeveloperComputerRegistration(json);
}

// Sends the one setting and ignores the content of the answer; a failure reaches the caller as an
// exception.
QCoro::Task<void> AccountDirectory::updateDeveloperComputer(QString computerId, bool remoteDevEnabled)
{
    OrderedJson body = OrderedJson::object();
    body.insert(QStringLiteral("remoteDevEnabled"), remoteDevEnabled);
    co_await m_backend.patchJson(
        QStringLiteral("/my/computers/") + pathSegment(computerId) + QStringLiteral("/update-computer"), body);
}

// Makes an address from the backend usable on its own. Blank or absent input gives an empty
// string, which callers have to expect.
QString AccountDirectory::resolveBackendMediaUrl(const std::optional<QString> &value) const
{
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Already absolute, so it is returned unchanged apart from trimming. The comparison is
    // case-sensitive.
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://")) ||
        trimmed.startsWith(QLatin1String("file://")))
        return trimmed;
    QString base = m_backend.backendUrl();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (trimmed.startsWith(QLatin1Char('/')))
        return base + trimmed;
    return base + QLatin1Char('/') + trimmed;
}

} // namespace core
