/*
 * Finds out whether the cv client runs, how current it is and whether the default shell has its
 * folder on PATH, and turns that into one tool status. Installation is delegated to the function
 * given to setInstallTool, whose progress stream is reduced to a single yes or no. The automatic
 * path chains these: it looks for an entry not marked installed, ensures the client is there,
 * inspects it again and hands the new list to the persist function.
 */
#include "tooling/cv_cli/cv_cli_service.h"

#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_shell_configuration.h"
#include "tooling/cv_cli/cv_cli_texts.h"
#include "tooling/shell_config/asdf_shell_configuration.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>

#include <memory>

namespace tooling {

namespace {

// Fields that do not depend on the outcome. The installed flag is not set here: inspectCvCli sets
// it once the client has answered, and otherwise leaves the model's default.
core::DeveloperToolStatus baseStatus()
{
    core::DeveloperToolStatus status;
    status.name = cv_cli_texts::name;
    status.executable = cv_cli_names::toolId;
    status.category = core::DeveloperToolCategory::system;
    status.installHint = cv_cli_texts::installHint;
    status.required = true;
    status.installEnabled = true;
    status.infoText = cv_cli_texts::installHint;
    return status;
}

QString firstLine(const QString &text)
{
    // Trimming also removes the carriage return of a Windows line end, so "1.4.2\r\n" gives
    // "1.4.2".
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

CvCliService::CvCliService(ExecutableResolver &resolver, DesktopAppLocator &desktopApps,
                           CvCliVersionCheckService &versionCheck)
    : m_resolver(resolver)
    , m_desktopApps(desktopApps)
    , m_versionCheck(versionCheck)
{
}

QCoro::Task<std::optional<QString>> CvCliService::readCvCliVersionOutput()
{
    QStringList arguments;
    arguments << QStringLiteral("--version");
    co_return co_await m_resolver.runCommand(cv_cli_names::toolId, arguments);
}

// Blank output counts as not installed here, whereas inspectCvCli takes the not-found branch only
// when there is no output at all.
QCoro::Task<bool> CvCliService::cvCliIsInstalled()
{
    const std::optional<QString> output = co_await readCvCliVersionOutput();
    co_return output && !output->trimmed().isEmpty();
}

std::optional<QString> CvCliService::parseCvCliVersion(const QString &output)
{
    if (output.trimmed().isEmpty())
        return std::nullopt;
    // "cv 1.4.2-18 (x64)" gives "1.4.2-18". A line without a version is returned whole, and output
    // that starts with a blank line gives an empty string, which checkForUpdate answers with no
    // update.
    const QString line = firstLine(output);
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+\\.\\d+(?:-\\d+)?)"));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1) : line;
}

QCoro::Task<bool> CvCliService::cvCliDefaultShellPathIsConfigured()
{
    // Nothing is awaited here, so the start-up file check runs synchronously inside the caller's
    // turn.
    co_return defaultShellStartupFileMatches(&cvCliPathIsConfigured);
}

// The checks run in order of precedence: client missing, update available, shell PATH missing. The
// first that applies decides the label, so a pending update hides a missing PATH entry until it is
// done.
QCoro::Task<core::DeveloperToolStatus> CvCliService::inspectCvCli()
{
    core::DeveloperToolStatus status = baseStatus();
    const std::optional<QString> output = co_await readCvCliVersionOutput();
    if (!output) {
        status.installLabel = cv_cli_texts::installLabel;
        status.versionLabel = cv_cli_texts::notFound;
        co_return status;
    }
    status.executablePath = co_await m_desktopApps.resolveToolPath(cv_cli_names::toolId);
    const std::optional<QString> localVersion = parseCvCliVersion(*output);
    const std::optional<CvCliVersionCheckResult> update = co_await m_versionCheck.checkForUpdate(localVersion);
    if (update) {
        status.installLabel = cv_cli_texts::updateLabel;
        // An outdated client is reported as not installed, which also makes
        // autoInstallCvCliIfNeeded pick the entry up.
        status.installed = false;
        // For 1.4.2 and 1.5.0 this reads "Update verfügbar (1.4.2 → 1.5.0)".
        status.versionLabel = cv_cli_texts::updateAvailablePrefix + update->localVersion +
            cv_cli_texts::updateAvailableArrow + update->remoteVersion + cv_cli_texts::updateAvailableSuffix;
        status.infoText = cv_cli_texts::updateInfo;
        status.needsAttention = true;
        status.metadata.insert(cv_cli_names::metadataUpdate, QStringLiteral("true"));
        status.metadata.insert(cv_cli_names::metadataLocalVersion, update->localVersion);
        status.metadata.insert(cv_cli_names::metadataRemoteVersion, update->remoteVersion);
        co_return status;
    }
    status.installed = true;
    if (co_await cvCliDefaultShellPathIsConfigured()) {
        status.installLabel = cv_cli_texts::installLabel;
        const QString line = firstLine(*output);
        status.versionLabel = line.isEmpty() ? cv_cli_texts::installed : line;
    } else {
        // The client stays marked as installed; only the label and the attention flag ask for the
        // shell set-up.
        status.installLabel = cv_cli_texts::configureLabel;
        status.versionLabel = cv_cli_texts::shellPathMissing;
        status.infoText = cv_cli_texts::shellPathMissingInfo;
        status.needsAttention = true;
    }
    co_return status;
}

// Gives true at once when the client already runs, even if an update is pending. From the start of
// the installation on, a standard exception counts as a failed installation.
QCoro::Task<bool> CvCliService::ensureCvCliInstalled(MessageCallback onMessage, ShouldCancel shouldCancel)
{
    if (co_await cvCliIsInstalled())
        co_return true;
    if (!m_installTool)
        co_return false;
    try {
        if (onMessage)
            onMessage(cv_cli_texts::installing);
        const ToolInstallSession session = m_installTool(cv_cli_names::toolId);
        // Settled once: by a cancel through shouldCancel or a failure event (false, without
        // waiting for the stream to end), or by the end of the stream (whether a success came).
        struct Listening
        {
            QPromise<int> promise; // 0 gave up, 1 success seen, 2 ended without success
            bool settled = false;
            bool success = false;
            void settle(int value)
            {
                // Several paths can arrive here, such as a failure event followed by the end of
                // the stream. The promise must be finished only once, so the first value wins.
                if (settled)
                    return;
                settled = true;
                promise.addResult(value);
                promise.finish();
            }
        };
        // Shared by both callbacks and this coroutine, because the stream may still hold the
        // callbacks after the wait is over.
        auto state = std::make_shared<Listening>();
        state->promise.start();
        // Taken before listening starts, so an event that settles the promise during the listen
        // call is not lost: the future already holds the result when it is awaited.
        QFuture<int> settledFuture = state->promise.future();
        const auto stream = session.progress;
        const bool listening = stream->listen(
            [state, session, onMessage, shouldCancel](const ToolInstallProgress &event) {
                if (state->settled)
                    return;
                // Cancellation is polled on each incoming event. The installation is told to stop
                // only if the session allows it; the subscription and the wait end either way.
                if (shouldCancel && shouldCancel()) {
                    if (session.canCancel())
                        session.requestCancel();
                    session.progress->cancelSubscription();
                    state->settle(0);
                    return;
                }
                const QString message = event.message.trimmed();
                if (onMessage && !message.isEmpty())
                    onMessage(message);
                // Success is only remembered, and the wait goes on until the stream closes, so a
                // later failure or stream error still turns the result into false.
                if (event.state == core::DeveloperToolInstallState::success)
                    state->success = true;
                else if (event.isFinal())
                    state->settle(0);
            },
            [state](const std::optional<QString> &error) { state->settle(error ? 0 : (state->success ? 1 : 2)); });
        if (!listening)
            co_return false;
        const int settled = co_await settledFuture;
        // 0 and 1 are final answers. With 2 the stream closed without reporting success, so
        // running the client again decides.
        if (settled != 2)
            co_return settled == 1;
        co_return co_await cvCliIsInstalled();
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<QList<core::DeveloperToolStatus>>
CvCliService::autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus> statuses)
{
    const auto cv = std::find_if(statuses.cbegin(), statuses.cend(), [](const core::DeveloperToolStatus &status) {
        return status.executable == cv_cli_names::toolId;
    });
    // Without a cv entry in the list nothing is installed or added.
    if (cv == statuses.cend() || cv->installed)
        co_return statuses;
    const bool installed = co_await ensureCvCliInstalled([](const QString &) {});
    if (!installed)
        co_return statuses;
    // Inspected again rather than just marked installed, since the shell PATH may still be missing
    // or an update pending.
    const core::DeveloperToolStatus fresh = co_await inspectCvCli();
    QList<core::DeveloperToolStatus> updated;
    updated.reserve(statuses.size());
    for (const core::DeveloperToolStatus &status : statuses)
        updated.append(status.executable == cv_cli_names::toolId ? fresh : status);
    // Stored only on this path; the early returns hand back the list unchanged and store nothing.
    if (m_persist)
        co_await m_persist(updated);
    co_return updated;
}

} // namespace tooling
