/*
 * Registers this computer with the backend, keeps the result across starts and reports its state
 * by heartbeat. Registration obtains a persistent device id, sends it through the session and then
 * stores the answer, the agent token in the protected store and the rest in the plain one.
 * Switching the remote-development flag updates the backend first, registers anew if the backend
 * no longer knows the computer, and only then starts or stops the timer. Heartbeats authenticate
 * with the agent token in their body and swallow their own errors, while the registration calls
 * throw.
 */
#include "remote/computer/developer_computer_service.h"

#include "core/http/backend_errors.h"
#include "core/http/backend_http_client.h"
#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "platform/key_value_store.h"
#include "platform/ordered_json.h"
#include "platform/process_defaults.h"
#include "platform/protected_store.h"
#include "remote/computer/computer_names.h"
#include "remote/computer/computer_texts.h"

#include <QHostInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <array>

namespace remote {

using core::BackendRequestException;
using core::DeveloperComputerRegistration;

namespace {

// The computer id goes into the heartbeat's path as one segment: "/" or ".." from the backend
// must not point the agent token at another endpoint. URLs decode "%2E" again, so a segment
// of dots alone is refused.
QString pathSegment(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        throw platform::AppError(computer_texts::invalidComputerId);
    // Encodes "/" too, so "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool meansComputerNotFound(const BackendRequestException &error)
{
    // Either sign suffices: status 404, or the marker text in the message of an error with another
    // status.
    return error.statusCode() == 404 || error.message().contains(computer_texts::computerNotFoundMarker);
}

} // namespace

// m_http reads the timeout from m_options, not from the moved-from parameter. This works because
// m_options is declared before m_http and is therefore initialised first.
DeveloperComputerService::DeveloperComputerService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_http(std::make_unique<core::BackendHttpClient>(m_options.heartbeatTimeout))
{
    // Checked once here because the other methods use the session without testing it.
    if (!m_options.session)
        throw platform::AppError(QStringLiteral("DeveloperComputerService needs a session"));
}

// Defined here, where BackendHttpClient is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
DeveloperComputerService::~DeveloperComputerService() = default;

platform::KeyValueStore &DeveloperComputerService::keyValues() const
{
    // A store passed in the options is not owned, so it must outlive this service and its running
    // tasks.
    return m_options.keyValueStore ? *m_options.keyValueStore : platform::defaultKeyValueStore();
}

platform::ProtectedStore &DeveloperComputerService::secrets() const
{
    return m_options.protectedStore ? *m_options.protectedStore : platform::defaultProtectedStore();
}

QString DeveloperComputerService::hostName() const
{
    return m_options.hostName ? m_options.hostName() : QHostInfo::localHostName();
}

QCoro::Task<std::optional<QString>> DeveloperComputerService::readAgentToken()
{
    platform::KeyValueStore &plain = keyValues();
    const std::optional<QString> legacy = plain.value(computer_names::agentTokenKey);
    std::optional<QString> protectedToken;
    // Separates "no token there" from "could not look". After a failed read the protected store
    // may still hold a newer token, so the plain copy is used but not written over it.
    bool protectedReadable = true;
    try {
        protectedToken = co_await secrets().read(computer_names::agentTokenKey);
    } catch (const std::exception &error) {
        protectedReadable = false;
        core::BvLogger::error(computer_texts::logAgentTokenReadFailed, error);
    }
    if (protectedToken && !protectedToken->trimmed().isEmpty()) {
        // A copy left in clear text by an interrupted migration goes now.
        if (legacy)
            plain.remove(computer_names::agentTokenKey);
        co_return protectedToken;
    }
    // Nothing to move, or no reliable view of the protected store: the plain value is returned as
    // it is, possibly empty or absent.
    if (!legacy || legacy->trimmed().isEmpty() || !protectedReadable)
        co_return legacy;
    bool moved = false;
    try {
        co_await secrets().write(computer_names::agentTokenKey, *legacy);
        moved = true;
    } catch (const std::exception &error) {
        core::BvLogger::error(computer_texts::logAgentTokenMigrationFailed, error);
    }
    // Only once the protected copy exists: a failed move must not lose the registration.
    if (moved)
        plain.remove(computer_names::agentTokenKey);
    co_return legacy;
}

QCoro::Task<std::optional<DeveloperComputerRegistration>> DeveloperComputerService::loadRegistration()
{
    const platform::KeyValueStore &plain = keyValues();
    const QString id = plain.valueOr(computer_names::idKey).trimmed();
    const QString token = (co_await readAgentToken()).value_or(QString()).trimmed();
    // An id without a token cannot authenticate and a token without an id names no computer, so
    // half a registration counts as none.
    if (id.isEmpty() || token.isEmpty())
        co_return std::nullopt;
    DeveloperComputerRegistration registration;
    registration.id = id;
    registration.agentToken = token;
    registration.publicHostname = plain.valueOr(computer_names::publicHostnameKey);
    registration.overviewUrl = plain.valueOr(computer_names::overviewUrlKey);
    // Derived only when no overview address was stored: host name "pc1" gets the scheme in front
    // and a slash behind. The result is returned but not saved.
    if (registration.overviewUrl.isEmpty() && !registration.publicHostname.isEmpty())
        registration.overviewUrl = QStringLiteral("https://") + registration.publicHostname + u'/';
    registration.randomHostname = plain.valueOr(computer_names::randomHostnameKey);
    co_return registration;
}

QString DeveloperComputerService::resolveOrganizationId(const std::optional<QString> &organizationId) const
{
    // A blank id counts as not given and falls back to the organization selected in the session;
    // if that is missing too, the result is empty and the caller decides.
    const QString given = organizationId.value_or(QString()).trimmed();
    if (!given.isEmpty())
        return given;
    return m_options.session->selectedOrganizationId().value_or(QString()).trimmed();
}

QCoro::Task<DeveloperComputerRegistration> DeveloperComputerService::ensureRegistered(QString displayName,
                                                                                      QString organizationId)
{
    const QString organization = resolveOrganizationId(organizationId);
    if (organization.isEmpty())
        throw platform::AppError(computer_texts::noOrganizationSelected);
    QString name = displayName.trimmed();
    if (name.isEmpty())
        name = hostName();
    // The device id is settled before the backend is asked, so registering again names the same
    // device.
    const QString device = co_await deviceId();
    DeveloperComputerRegistration registration =
        co_await m_options.session->registerDeveloperComputer(device, name, organization, m_options.appVersionLabel);
    // A storage failure surfaces here although the backend has already accepted the computer; a
    // retry sends the same device id.
    co_await storeRegistration(registration);
    co_return registration;
}

QCoro::Task<void> DeveloperComputerService::storeRegistration(DeveloperComputerRegistration registration)
{
    // The token first: a new id stored beside the old token would make a registration that
    // authenticates as nobody.
    try {
        co_await secrets().write(computer_names::agentTokenKey, registration.agentToken);
    } catch (const std::exception &error) {
        core::BvLogger::error(computer_texts::logAgentTokenMigrationFailed, error);
        throw platform::AppError(computer_texts::registrationNotStored);
    }
    platform::KeyValueStore &plain = keyValues();
    // The clear-text copy goes only after the protected write has succeeded.
    plain.remove(computer_names::agentTokenKey);
    // The chain stops at the first write that fails; entries written before it remain, and the
    // caller gets an exception.
    const bool stored = plain.setValue(computer_names::idKey, registration.id) &&
        plain.setValue(computer_names::randomHostnameKey, registration.randomHostname) &&
        plain.setValue(computer_names::publicHostnameKey, registration.publicHostname) &&
        plain.setValue(computer_names::overviewUrlKey, registration.overviewUrl);
    if (!stored)
        throw platform::AppError(computer_texts::registrationNotStored);
}

QString DeveloperComputerService::newDeviceId()
{
    // Four 32-bit words make the 16 bytes of a UUID, filled from the system's random source.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char *>(words.data()), 16);
    // Sets the version: the upper half of byte 6 becomes 4, so 0xB7 turns into 0x47.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    // Sets the variant: the top two bits of byte 8 become 10, so 0xF5 turns into 0xB5.
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hex digits are cut into groups of 8, 4, 4, 4 and 12.
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
        hex.mid(20, 12) + computer_names::deviceIdSuffix;
}

QCoro::Task<QString> DeveloperComputerService::deviceId()
{
    platform::KeyValueStore &plain = keyValues();
    const QString stored = plain.valueOr(computer_names::deviceIdKey).trimmed();
    if (!stored.isEmpty())
        co_return stored;
    const QString created = newDeviceId();
    // An id that is not kept would make the backend see a new computer at every start.
    if (!plain.setValue(computer_names::deviceIdKey, created))
        throw platform::AppError(computer_texts::registrationNotStored);
    co_return created;
}

QCoro::Task<void> DeveloperComputerService::markRemoteDevEnabled(bool enabled, std::optional<QString> organizationId,
                                                                 DeveloperComputerRegistration registration)
{
    const QString organization = resolveOrganizationId(organizationId);
    // A working copy, since registering anew below may replace the id and token used from then on.
    DeveloperComputerRegistration inUse = registration;
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        co_await m_options.session->updateDeveloperComputer(inUse.id, enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Registering anew helps only against an unknown computer and needs an organization;
        // otherwise the original error goes to the caller.
        if (organization.isEmpty() || !isComputerNotFound(failure))
            std::rethrow_exception(failure);
        // The new registration uses the host name, as no display name is passed in here. The
        // update is then repeated once, and a second failure is not caught.
        inUse = co_await ensureRegistered(hostName(), organization);
        co_await m_options.session->updateDeveloperComputer(inUse.id, enabled);
    }
    if (enabled)
        startPeriodicHeartbeat(inUse);
    else
        stopPeriodicHeartbeat();
    // Sent at once because the timer first fires after a full interval, 30 seconds by default.
    // When the flag is switched off, this is the message that reports it.
    co_await reportHeartbeat(inUse, enabled);
}

void DeveloperComputerService::startPeriodicHeartbeat(const DeveloperComputerRegistration &registration)
{
    // Ensures that at most one timer runs, even when called repeatedly.
    stopPeriodicHeartbeat();
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(m_options.heartbeatInterval);
    // The registration is captured by value, so the ticks keep using it until the heartbeat is
    // started again with another one.
    connect(m_heartbeat, &QTimer::timeout, this, [this, registration] {
        // Not awaited: a slow answer may overlap the next tick; the task logs its own failure.
        reportHeartbeat(registration, true);
    });
    m_heartbeat->start();
}

void DeveloperComputerService::stopPeriodicHeartbeat()
{
    if (!m_heartbeat)
        return;
    m_heartbeat->stop();
    // Deferred deletion keeps the timer valid if this is reached from its own timeout signal.
    m_heartbeat->deleteLater();
    // isHeartbeatRunning judges by this pointer alone, so it must be cleared together with the
    // timer.
    m_heartbeat = nullptr;
}

bool DeveloperComputerService::isHeartbeatRunning() const
{
    return m_heartbeat != nullptr;
}

QCoro::Task<void> DeveloperComputerService::reportHeartbeat(DeveloperComputerRegistration registration,
                                                            bool remoteDevEnabled)
{
    // Covers building the address as well as sending, since the timer does not await the task and
    // nobody else would see an exception.
    try {
        QString base = m_options.session->backendUrl();
        // Avoids a double slash before the path when the configured address already ends with one.
        if (base.endsWith(u'/'))
            base.chop(1);
        const QUrl url(base + QStringLiteral("/computer-agent/") + pathSegment(registration.id) +
                       QStringLiteral("/heartbeat"));
        platform::OrderedJson body = platform::OrderedJson::object();
        body.insert(QStringLiteral("agentToken"), registration.agentToken);
        body.insert(QStringLiteral("version"), m_options.appVersionLabel);
        body.insert(QStringLiteral("remoteDevEnabled"), remoteDevEnabled);
        body.insert(QStringLiteral("operatingSystem"), QStringLiteral("windows"));
        const core::HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        // The body carries the agent token: never follow a redirect to another origin.
        co_await m_http->send(QByteArrayLiteral("POST"), url, headers, body.toCompact(),
                              core::BackendHttpClient::Redirects::sameOriginOnly);
    } catch (...) {
        core::BvLogger::error(computer_texts::logHeartbeatFailed, std::current_exception());
    }
}

bool DeveloperComputerService::isComputerNotFound(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr; errors other than
        // backend ones count as "not this case".
        std::rethrow_exception(error);
    } catch (const BackendRequestException &backend) {
        return meansComputerNotFound(backend);
    } catch (...) {
        return false;
    }
}

QString DeveloperComputerService::formatRemoteDevBackendError(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const BackendRequestException &backend) {
        // An unknown computer gets advice to set up again in place of the backend's own message.
        // This handler stands before the general one because handlers are tried in order.
        return meansComputerNotFound(backend) ? computer_texts::staleComputerRegistration : backend.message();
    } catch (const std::exception &other) {
        return platform::errorText(other);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

} // namespace remote
