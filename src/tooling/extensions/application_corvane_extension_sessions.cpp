/*
 * Runs the editor extension's install, reinstall and removal as sessions and turns their
 * per-editor result lines into a final state and text. Each public starter sends a starting text,
 * hands a coroutine to the producer and returns the session while the work goes on. The coroutine
 * forwards the service's progress lines, awaits the result lines, lets installSessionEnd or
 * uninstallSessionEnd judge them, then finishes and closes the producer. Two further coroutines
 * serve other callers: one reinstalls into a progress stream it is given, the other asks the
 * code-server controller for its shared folder.
 */
#include "tooling/extensions/application_corvane_extension_sessions.h"

#include "platform/app_error.h"
#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/extension_texts.h"

#include <algorithm>

namespace tooling {

namespace {

using core::DeveloperToolInstallState;

// The success state says that the operation worked, not that the extension is present: a completed
// removal ends with it too.
void finish(const ToolInstallSessionProducer &producer, const ExtensionSessionEnd &end)
{
    producer.finish(end.success ? DeveloperToolInstallState::success : DeveloperToolInstallState::failure, end.message);
}

// The manager's task is a named local and its arguments are built beforehand: g++ 12 destroys
// temporaries of a co_await expression twice.
QCoro::Task<void> runInstall(const ApplicationCorvaneExtensionService *service, ToolInstallSessionProducer producer,
                             bool reinstall)
{
    // Stays empty unless the service throws; the test after the try block picks the outcome by it.
    // The prefix in the catch block is never empty, so even an exception without text counts as a
    // failure.
    QString failure;
    QStringList lines;
    try {
        const std::optional<QStringList> allEditors;
        // Captures its own copy of the producer, so the callback doesn't depend on this frame's
        // parameter.
        const ApplicationCorvaneExtensionService::ProgressCallback onLine = [producer](const QString &line) {
            producer.running(line);
        };
        QCoro::Task<QStringList> install = service->installInAvailableEditors(allEditors, reinstall, onLine);
        lines = co_await std::move(install);
    } catch (const std::exception &error) {
        failure = extension_texts::extensionInstallErrorPrefix + platform::errorText(error) + QLatin1Char(')');
    }
    if (failure.isEmpty())
        finish(producer, installSessionEnd(lines));
    else
        producer.finish(DeveloperToolInstallState::failure, failure);
    // Comes after finish on both paths, since the catch block has already turned an exception into
    // a text.
    producer.close();
}

QCoro::Task<void> runUninstall(const ApplicationCorvaneExtensionService *service, ToolInstallSessionProducer producer)
{
    QString failure;
    QStringList lines;
    try {
        const ApplicationCorvaneExtensionService::ProgressCallback onLine = [producer](const QString &line) {
            producer.running(line);
        };
        // A removal that fails in one editor arrives as a line in the result; the catch below is
        // for failures of the whole run.
        QCoro::Task<QStringList> removal = service->uninstallFromAvailableEditors(onLine);
        lines = co_await std::move(removal);
    } catch (const std::exception &error) {
        failure = extension_texts::extensionUninstallErrorPrefix + platform::errorText(error) + QLatin1Char(')');
    }
    if (failure.isEmpty())
        finish(producer, uninstallSessionEnd(lines));
    else
        producer.finish(DeveloperToolInstallState::failure, failure);
    producer.close();
}

bool contains(const QString &line, const QString &word)
{
    return line.contains(word);
}

} // namespace

// One failed editor fails the whole install: a line with "installiert" and one with
// "fehlgeschlagen" give failure and the "nicht in allen Editoren" text. The empty list is handled
// first, as any_of would find no failure in it and report success.
ExtensionSessionEnd installSessionEnd(const QStringList &lines)
{
    if (lines.isEmpty())
        return {false, extension_texts::extensionNoEditor};
    const bool anyFailed = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return contains(line, extension_texts::lineFailedWord);
    });
    return anyFailed ? ExtensionSessionEnd{false, extension_texts::extensionInstallPartly}
                     : ExtensionSessionEnd{true, extension_texts::extensionInstallDone};
}

// More lenient than the install rule: one line with "entfernt" and one with "fehlgeschlagen" still
// end in success, because not all failed and one is done. The empty check must precede all_of,
// which is true for an empty list.
ExtensionSessionEnd uninstallSessionEnd(const QStringList &lines)
{
    if (lines.isEmpty())
        return {false, extension_texts::extensionNoEditor};
    const bool allFailed = std::all_of(lines.begin(), lines.end(), [](const QString &line) {
        return contains(line, extension_texts::lineFailedWord);
    });
    if (allFailed)
        return {false, extension_texts::extensionUninstallNowhere};
    // An editor that never had the extension counts as done, since nothing is left to remove
    // there.
    const bool anyDone = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return contains(line, extension_texts::lineRemovedWord) ||
            contains(line, extension_texts::lineNotInstalledWord);
    });
    return {anyDone, extension_texts::extensionUninstallDone};
}

ToolInstallSession installApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service, bool reinstall)
{
    const ToolInstallSessionProducer producer;
    producer.running(reinstall ? extension_texts::extensionReinstallStarting
                               : extension_texts::extensionInstallStarting);
    // A QCoro task starts running when it is called, so progress can be reported before
    // runDetached is entered; the starting text therefore has to be sent first. The coroutine
    // keeps only a plain pointer to the service.
    producer.runDetached(runInstall(&service, producer, reinstall));
    return producer.session();
}

ToolInstallSession uninstallApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service)
{
    const ToolInstallSessionProducer producer;
    producer.running(extension_texts::extensionUninstallStarting);
    producer.runDetached(runUninstall(&service, producer));
    return producer.session();
}

// Unlike the session coroutines, this one lets exceptions reach the awaiting caller, which also
// has to judge the returned lines itself.
QCoro::Task<QStringList>
reinstallApplicationCorvaneExtensionWithProgress(std::shared_ptr<ApplicationCorvaneExtensionService> service,
                                                 std::shared_ptr<ToolInstallProgressStream> progress,
                                                 std::function<bool()> cancelled)
{
    // The task and its arguments are named locals: g++ 12 destroys temporaries of a co_await
    // expression twice.
    const std::optional<QStringList> serviceEditors;
    // Cancelling only silences the progress lines; the installation itself runs on to its end.
    // Both an empty `cancelled` and a null `progress` are accepted.
    const ApplicationCorvaneExtensionService::ProgressCallback onLine = [progress, cancelled](const QString &line) {
        if (cancelled && cancelled())
            return;
        if (progress)
            progress->add(ToolInstallProgress::running(line));
    };
    QCoro::Task<QStringList> install = service->installInAvailableEditors(serviceEditors, true, onLine);
    QStringList lines = co_await std::move(install);
    co_return lines;
}

QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControllerLookup lookup)
{
    // Asked anew on each call, and the pointer is used for this one request only. An empty lookup
    // and one answering null both give none.
    CodeServerControllerPort *controller = lookup ? lookup() : nullptr;
    if (!controller)
        co_return std::nullopt;
    QCoro::Task<QString> shared = controller->sharedExtensionsDirectoryPath();
    const QString folder = co_await std::move(shared);
    std::optional<QString> result = folder;
    co_return result;
}

} // namespace tooling
