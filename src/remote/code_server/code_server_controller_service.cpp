/*
 * Keeps a registry of code-server editors, each a Docker container, and mirrors it to a JSON state
 * file. A start settles port and folder, prepares the editor's files, runs a stop for the same
 * key, then starts the container, waits for its port and records it as running. Start and stop
 * both change the registry in memory first, then write the file, then emit changed. Since these
 * are coroutines, other calls can run while one is suspended, so stop counts and start tickets
 * tell a resumed start that it has been overtaken. Restoring fills the registry from the file with
 * stopped records.
 */
#include "remote/code_server/code_server_controller_service.h"

#include "core/logger.h"
#include "platform/atomic_file.h"
#include "platform/ordered_json.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "remote/code_server/code_server_containers.h"
#include "remote/code_server/code_server_names.h"
#include "remote/code_server/code_server_texts.h"
#include "remote/code_server/editor_profile.h"
#include "remote/code_server/editor_readiness.h"
#include "remote/code_server/port_freeing.h"
#include "remote/config/remote_development_config_service.h"
#include "tooling/editor_trust/editor_trust_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace remote {

using platform::OrderedJson;

namespace {

// A state file value of the wrong JSON type; ends the restore where it is met.
class StateFileTypeError : public platform::AppError
{
public:
    explicit StateFileTypeError(const QString &key)
        : platform::AppError(QStringLiteral("unexpected JSON type for \"%1\" in the code-server state file").arg(key))
    {
    }
};

// Tells a value that is not there from one that is wrong: null gives nullopt, so the caller can
// apply its default, while a number or an object throws and ends the restore.
std::optional<QString> optionalString(const OrderedJson &element, const QString &key)
{
    const OrderedJson value = element.value(key);
    if (value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw StateFileTypeError(key);
    return value.toString();
}

// Relative paths are taken from the process's working directory. cleanPath also drops a trailing
// slash, which resolveWorkspacePath needs when it asks for a parent folder.
QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Creates missing parents too, and an already existing folder counts as success.
bool makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}

} // namespace

CodeServerArgumentError::CodeServerArgumentError(const QString &name, const QString &problem)
    : platform::AppError(QStringLiteral("Invalid argument (%1): %2").arg(name, problem))
{
}

CodeServerControllerService::CodeServerControllerService()
    : CodeServerControllerService(Options{})
{
}

CodeServerControllerService::CodeServerControllerService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // The fallback exists exactly when no configuration was passed in, and config() dereferences
    // it on that condition without a further check.
    if (!m_options.config)
        m_fallbackConfig = std::make_unique<RemoteDevelopmentConfigService>();
    if (!m_options.containers)
        m_options.containers = dockerCodeServerContainers();
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// RemoteDevelopmentConfigService, which the header only declares.
CodeServerControllerService::~CodeServerControllerService() = default;

// Used for a requested port in startLocal and for a saved one in restorePersistedState, so both
// apply the same limits: 0, 65536 and the agent's port are refused.
bool CodeServerControllerService::isUsableUpstreamPort(int port)
{
    return port >= 1 && port <= 65535 && port != code_server_names::agentPort;
}

RemoteDevelopmentConfigService &CodeServerControllerService::config() const
{
    return m_options.config ? *m_options.config : *m_fallbackConfig;
}

QString CodeServerControllerService::configDirectoryPath() const
{
    return m_options.configDirectory.isEmpty() ? platform::appDataFolder() : m_options.configDirectory;
}

QString CodeServerControllerService::stateFilePath() const
{
    return platform::joinPath(configDirectoryPath(), code_server_names::stateFileName);
}

QString CodeServerControllerService::extensionsDirectoryPath() const
{
    return platform::joinPath(configDirectoryPath(), code_server_names::extensionsFolderName);
}

QCoro::Task<QString> CodeServerControllerService::sharedExtensionsDirectoryPath()
{
    co_return extensionsDirectoryPath();
}

QList<CodeServerInstance> CodeServerControllerService::listInstances() const
{
    QList<CodeServerInstance> list;
    list.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        list.append(entry.instance);
    return list;
}

// Gives -1 for an unknown key. The index holds only until m_entries changes, so it must not be
// kept across a co_await.
qsizetype CodeServerControllerService::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).key == key)
            return i;
    return -1;
}

// Replaces a known key's record in place, so keys stay unique and an instance keeps its position
// in listInstances, the state file and stopAllLocal through stops and restarts.
void CodeServerControllerService::store(const QString &key, const CodeServerInstance &instance)
{
    const qsizetype index = indexOf(key);
    if (index >= 0)
        m_entries[index].instance = instance;
    else
        m_entries.append(Entry{key, instance});
}

// Lets a stop without a project id find an editor that was started with one: with key "p1" and
// slug "shop" recorded, "shop" gives "p1". The first match wins; with no match the slug itself
// serves as key, as it does in a start without an id.
QString CodeServerControllerService::instanceKeyForSlug(const QString &slug) const
{
    for (const Entry &entry : m_entries)
        if (entry.instance.projectSlug == slug)
            return entry.key;
    return slug;
}

// Takes the lowest port from 9001 up that no entry records. Stopped entries count as well, so a
// project keeps its port between runs: with 9001 and 9002 recorded, even if stopped, the next
// project gets 9003. Only the registry is consulted, not the system.
int CodeServerControllerService::allocateLocalPort() const
{
    for (int port = code_server_names::firstEditorPort;; ++port) {
        if (port == code_server_names::agentPort)
            continue;
        bool used = false;
        for (const Entry &entry : m_entries)
            used = used || entry.instance.upstreamPort == port;
        if (!used)
            return port;
    }
}

// Tries three sources in order: the given local path if it is an existing folder, then the parent
// of the first repository whose folder exists, then a folder it creates, at the given local path
// or else at the slug under the workspace root.
QString CodeServerControllerService::resolveWorkspacePath(const QString &localPath,
                                                          const QList<core::WorkspaceRepository> &repositories,
                                                          const QString &workspaceRoot, const QString &slug) const
{
    const QString local = localPath.trimmed();
    if (!local.isEmpty() && QFileInfo(absolute(local)).isDir())
        return absolute(local);
    for (const core::WorkspaceRepository &repository : repositories) {
        const QString path = repository.path.trimmed();
        if (path.isEmpty())
            continue;
        // The path is cleaned first because QFileInfo treats "/work/shop/api/" as a name inside
        // "api", so its absolutePath() would be the repository itself. Cleaned, "/work/shop/api"
        // gives the parent "/work/shop", where sibling repositories are also in view.
        const QFileInfo info(absolute(path));
        if (info.isDir())
            return absolute(info.absolutePath());
    }
    const QString target = local.isEmpty() ? platform::joinPath(workspaceRoot.trimmed(), slug) : local;
    makeFolder(target);
    return absolute(target);
}

// Clears what the editor remembers from earlier sessions but leaves the rest of the user folder. A
// folder that cannot be deleted is logged and the loop goes on, so this does not stop a start.
QCoro::Task<void> CodeServerControllerService::resetWorkspaceSessionState(QString userDataFolder)
{
    const QString user = platform::joinPath(userDataFolder, tooling::editor_trust_names::userFolder);
    const QStringList folders{
        platform::joinPath(user, QStringLiteral("workspaceStorage")),
        platform::joinPath(user, QStringLiteral("globalStorage")), platform::joinPath(user, QStringLiteral("History")),
        platform::joinPath(user, QStringLiteral("caches"), QStringLiteral("CachedConfigurations"))};
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        // The editor's storage can be large: deleted off the event loop.
        // The job is a named local: g++ 12 destroys a co_await operand's
        // temporaries twice.
        QFuture<bool> removal = QtConcurrent::run([folder] { return QDir(folder).removeRecursively(); });
        const bool removed = co_await std::move(removal);
        if (!removed)
            core::BvLogger::error(code_server_texts::logCacheResetFailed, QStringLiteral("could not delete ") + folder);
    }
}

// Replaces the settings at every start. A failure is logged and the start continues, unlike in
// writeWorkspaceFile.
void CodeServerControllerService::writeEditorSettings(const QString &userDataFolder) const
{
    const QString user = platform::joinPath(userDataFolder, tooling::editor_trust_names::userFolder);
    const QString path = platform::joinPath(user, tooling::editor_trust_names::settingsFile);
    const platform::AtomicWriteResult result = makeFolder(user)
        ? platform::writeFileAtomically(path, settingsFileContent())
        : platform::AtomicWriteResult{false, path, QStringLiteral("could not create ") + user};
    if (!result)
        core::BvLogger::error(code_server_texts::logSettingsFailed, result.error);
}

void CodeServerControllerService::writeCoderJson(const QString &userDataFolder) const
{
    const QString path = platform::joinPath(userDataFolder, QStringLiteral("coder.json"));
    const platform::FileContent previous = platform::readFileForRewrite(path);
    platform::AtomicWriteResult result;
    // The new content is built from the old, so a file that exists but cannot be read is left as
    // it is; writing without its content would lose what it held.
    if (previous.status == platform::FileContent::Status::unreadable) {
        result.error = previous.error;
    } else {
        platform::AtomicWriteOptions options;
        // Hands the state seen by the read to the write, which ties the new content to the version
        // it was built from.
        options.basedOn = previous.state;
        result = platform::writeFileAtomically(
            path, coderJsonContent(previous.data, code_server_names::editorFolderPath), options);
    }
    if (!result)
        core::BvLogger::error(code_server_texts::logCoderJsonFailed, result.error);
}

// Throws on failure. startLocal calls it before its stop, so a failure here ends the start with
// the registry and a running container untouched.
void CodeServerControllerService::writeWorkspaceFile(const QString &storageName, const QString &projectFolder,
                                                     const QString &slug) const
{
    const QString folder = platform::joinPath(configDirectoryPath(), code_server_names::workspacesFolderName);
    const QString path = platform::joinPath(folder, storageName + code_server_names::workspaceFileSuffix);
    if (!makeFolder(folder))
        throw platform::AppError(code_server_texts::workspaceFileNotWritten + path);
    const platform::AtomicWriteResult result = platform::writeFileAtomically(
        path, workspaceFileContent(workspaceDisplayName(projectFolder, slug), projectFolder));
    if (!result)
        throw platform::AppError(code_server_texts::workspaceFileNotWritten + result.error);
}

// Writes the whole registry each time, in registry order. On failure the reason goes into error
// and the in-memory records stay changed; startLocal and stopLocal turn it into an exception.
bool CodeServerControllerService::persistState(QString *error) const
{
    OrderedJson array = OrderedJson::array();
    for (const Entry &entry : m_entries)
        array.append(entry.instance.toJson());
    const QString folder = configDirectoryPath();
    if (!makeFolder(folder)) {
        *error = QStringLiteral("could not create ") + folder;
        return false;
    }
    const platform::AtomicWriteResult result = platform::writeFileAtomically(stateFilePath(), array.toCompact());
    if (!result)
        *error = result.error;
    return bool(result);
}

// The parameters are taken by value because the coroutine outlives the call expression: a
// reference to a caller's temporary would dangle after the first suspension.
QCoro::Task<CodeServerInstance> CodeServerControllerService::startLocal(std::optional<QString> projectId,
                                                                        QString localPath, QString projectSlug,
                                                                        QList<core::WorkspaceRepository> repositories,
                                                                        QString workspaceRoot,
                                                                        std::optional<int> upstreamPort)
{
    const QString slug = projectSlug.trimmed();
    if (slug.isEmpty())
        throw CodeServerArgumentError(code_server_names::slugArgument, code_server_texts::mustNotBeEmpty);
    const QString id = projectId.value_or(QString()).trimmed();
    // The registry key, the storage name and the container name all derive from this one value,
    // the trimmed id or, when that is blank, the slug.
    const QString keySource = id.isEmpty() ? slug : id;
    const QString key = keySource;

    // An unusable requested port is passed over, not reported: asking for the agent's port for a
    // project recorded on 9003 gives 9003. The recorded port is reused so that the editor's URL
    // stays the same across restarts.
    int port = 0;
    if (upstreamPort && isUsableUpstreamPort(*upstreamPort))
        port = *upstreamPort;
    else if (const qsizetype index = indexOf(key); index >= 0)
        port = m_entries.at(index).instance.upstreamPort;
    else
        port = allocateLocalPort();

    const QString projectFolder = resolveWorkspacePath(localPath, repositories, workspaceRoot, slug);
    const QString storageName = safeProjectStorageName(keySource, slug);
    const QString userData =
        platform::joinPath(configDirectoryPath(), code_server_names::userDataFolderName, storageName);
    const QString extensions = extensionsDirectoryPath();
    makeFolder(userData);
    makeFolder(extensions);

    co_await resetWorkspaceSessionState(userData);
    writeEditorSettings(userData);
    writeCoderJson(userData);
    writeWorkspaceFile(storageName, projectFolder, slug);

    // g++ 12 destroys a temporary in a co_await operand twice; the std::optional
    // argument is therefore built as a named local.
    std::optional<QString> stopId = keySource;
    // Removes the project's previous container before a new one is started under the same key.
    // This stop raises the stop count itself, so the count must be read only afterwards, or the
    // start would see its own stop as an interruption.
    co_await stopLocal(std::move(stopId), slug);
    const quint64 ticket = ++m_nextTicket;
    m_latestStart[key] = ticket;
    const quint64 stopsSeen = m_stopCounts.value(key);
    // Both tests are needed. If two starts of one project wait in their stops together, the count
    // goes to 2 before either reads it; both then see 2, and only the tickets, 1 and 2, show the
    // first that it was overtaken. A later plain stop takes no ticket and shows only in the count.
    const auto overtaken = [this, key, ticket, stopsSeen] {
        return m_stopCounts.value(key) != stopsSeen || m_latestStart.value(key) != ticket;
    };

    if (!co_await m_options.containers->isCodeServerAvailable())
        throw platform::AppError(code_server_texts::imageNotAvailable);
    // Nothing has been started yet, so there is no container to abandon here, unlike at the two
    // later checks.
    if (overtaken())
        throw platform::AppError(code_server_texts::stoppedDuringStart);

    const QString containerName = m_options.containers->containerName(keySource, slug);
    co_await m_options.containers->startDetached(code_server_names::editorPublishAddress, containerName, extensions,
                                                 port, userData, projectFolder);
    // Checked again after each co_await, since a stop can run during any suspension.
    if (overtaken()) {
        co_await abandonStart(key, ticket, containerName);
        throw platform::AppError(code_server_texts::stoppedDuringStart);
    }

    // A named local for the same reason as the stop's argument above.
    std::function<bool()> keepWaiting = [overtaken] { return !overtaken(); };
    const bool ready = co_await waitForLoopbackPort(port, m_options.readinessTimeout, m_options.readinessPollInterval,
                                                    std::move(keepWaiting));
    // Comes before the readiness test because keepWaiting may have ended the wait: the caller then
    // hears that the start was stopped, not that the editor was not ready.
    if (overtaken()) {
        co_await abandonStart(key, ticket, containerName);
        throw platform::AppError(code_server_texts::stoppedDuringStart);
    }
    if (!ready)
        throw platform::AppError(code_server_texts::notReadyBefore + QString::number(port) +
                                 code_server_texts::notReadyAfter);

    CodeServerInstance running;
    running.projectId = keySource;
    running.projectSlug = slug;
    running.upstreamPort = port;
    running.status = code_server_names::statusRunning;
    running.url = config().codeServerUrl(port, slug);
    running.workspacePath = projectFolder;
    running.containerName = containerName;
    // No co_await lies between the last overtaken check and this store, so no other call on the
    // event loop can stop the project in between.
    store(key, running);
    QString error;
    const bool persisted = persistState(&error);
    Q_EMIT changed();
    if (!persisted)
        throw platform::AppError(code_server_texts::stateNotWritten + error);
    co_return running;
}

QCoro::Task<void> CodeServerControllerService::abandonStart(QString key, quint64 ticket, QString containerName)
{
    // A stop that came in while the container was being started may have looked
    // for it before it existed. A newer start of the project replaces the
    // container itself.
    if (m_latestStart.value(key) != ticket)
        co_return;
    // A failed removal is only logged, so that startLocal still reports the start as stopped and
    // not this secondary error.
    try {
        co_await m_options.containers->stopAndRemoveContainer(containerName);
    } catch (const platform::AppError &error) {
        core::BvLogger::error(QStringLiteral("[CodeServerController] container of a stopped start not removed"), error);
    }
}

// Also works for a project that was never recorded: it then stores a stopped record with default
// values and still asks for the container's removal, which covers a container the registry does
// not know.
QCoro::Task<CodeServerInstance> CodeServerControllerService::stopLocal(std::optional<QString> projectId,
                                                                       QString projectSlug)
{
    const QString slug = projectSlug.trimmed();
    const QString id = projectId.value_or(QString()).trimmed();
    const QString key = id.isEmpty() ? instanceKeyForSlug(slug) : id;

    const qsizetype index = indexOf(key);
    const bool existed = index >= 0;
    CodeServerInstance previous;
    if (existed) {
        previous = m_entries.at(index).instance;
    } else {
        previous.projectId = id.isEmpty() ? slug : id;
        previous.projectSlug = slug;
        previous.upstreamPort = code_server_names::firstEditorPort;
        previous.status = code_server_names::statusStopped;
        previous.url = config().codeServerUrl(code_server_names::firstEditorPort, slug);
    }
    // The stopped copy carries no container name, so the name is read from previous below; later
    // stops work it out from the id or slug.
    const CodeServerInstance stopped = previous.stoppedCopy();
    store(key, stopped);
    // Raised before the first co_await, so a start of this key that is suspended now finds the
    // change as soon as it resumes.
    ++m_stopCounts[key];
    QString error;
    const bool persisted = persistState(&error);
    Q_EMIT changed();
    if (!persisted)
        throw platform::AppError(code_server_texts::stateNotWritten + error);

    const QString recordedName = previous.containerName.value_or(QString()).trimmed();
    const QString containerName =
        recordedName.isEmpty() ? m_options.containers->containerName(id.isEmpty() ? slug : id, slug) : recordedName;
    co_await m_options.containers->stopAndRemoveContainer(containerName);

    // An unrecorded project has only the placeholder port 9001, which may belong to another
    // project's editor, so nothing is freed for it.
    if (existed && m_options.freePortsAfterStop) {
        std::shared_ptr<platform::ProcessRunner> runner =
            m_options.processRunner ? m_options.processRunner : platform::defaultProcessRunner();
        co_await freeEditorPort(*runner, stopped.upstreamPort, QCoreApplication::applicationPid());
    }
    co_return stopped;
}

QCoro::Task<void> CodeServerControllerService::stopAllLocal()
{
    // Iterates over a copy, because stopLocal rewrites m_entries and other calls may add to it
    // while a stop is suspended.
    const QList<CodeServerInstance> snapshot = listInstances();
    for (const CodeServerInstance &instance : snapshot) {
        std::optional<QString> stopId = instance.projectId;
        co_await stopLocal(std::move(stopId), instance.projectSlug);
    }
}

QCoro::Task<bool> CodeServerControllerService::isCodeServerImageAvailable()
{
    co_return co_await m_options.containers->isCodeServerAvailable();
}

// A missing file, or one whose top level is not an array, returns without emitting changed. An
// error inside the array ends the loop and is logged; records stored before it stay and changed is
// still emitted.
QCoro::Task<void> CodeServerControllerService::restorePersistedState()
{
    const QString path = stateFilePath();
    if (!QFileInfo::exists(path))
        co_return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw platform::AppError(QStringLiteral("could not read ") + path);
        QString parseError;
        const std::optional<OrderedJson> content = OrderedJson::parse(file.readAll(), &parseError);
        if (!content)
            throw platform::AppError(parseError);
        if (!content->isArray())
            co_return;
        for (const OrderedJson &element : content->elements()) {
            if (!element.isObject())
                continue;
            const QString slug = optionalString(element, QStringLiteral("projectSlug")).value_or(QString()).trimmed();
            if (slug.isEmpty())
                continue;
            CodeServerInstance instance;
            instance.projectSlug = slug;
            instance.projectId = optionalString(element, QStringLiteral("projectId")).value_or(slug);
            const QString trimmedId = instance.projectId.trimmed();
            // Trimmed as in startLocal and stopLocal, so the restored key matches theirs. When two
            // elements share a key, the later one replaces the earlier.
            const QString key = trimmedId.isEmpty() ? slug : trimmedId;
            const OrderedJson port = element.value(QStringLiteral("upstreamPort"));
            if (!port.isNull() && !port.isInteger())
                throw StateFileTypeError(QStringLiteral("upstreamPort"));
            // The cast can wrap, so the check below tests the 64-bit value, clamped first:
            // 4294976297 would become 9001 here, but clamps to 65536 and the element is skipped.
            instance.upstreamPort = port.isNull() ? code_server_names::firstEditorPort : int(port.toInteger());
            // A port no editor can have would later be handed to Docker and the
            // proxy.
            if (!port.isNull() && !isUsableUpstreamPort(int(std::clamp<qint64>(port.toInteger(), -1, 65536))))
                continue;
            // The saved status is not read, so a restored record begins as stopped. It does keep
            // its container name, with which a later stopLocal can remove a container left from
            // the earlier run.
            instance.status = code_server_names::statusStopped;
            const std::optional<QString> url = optionalString(element, QStringLiteral("url"));
            instance.url = url ? *url : config().codeServerUrl(instance.upstreamPort, slug);
            instance.workspacePath = optionalString(element, QStringLiteral("workspacePath"));
            instance.containerName = optionalString(element, QStringLiteral("containerName"));
            store(key, instance);
        }
    } catch (const std::exception &error) {
        core::BvLogger::error(code_server_texts::logRestoreFailed, error);
    }
    Q_EMIT changed();
}

} // namespace remote
