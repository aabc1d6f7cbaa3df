#include "tooling/extensions/application_corvane_extension_sessions.h"

#include "tooling/extensions/application_corvane_extension_service.h"
#include "tooling/extensions/extension_texts.h"

#include <algorithm>

namespace tooling {

namespace {

using core::DeveloperToolInstallState;

void finish(const ToolInstallSessionProducer &producer, const ExtensionSessionEnd &end)
{
    producer.finish(end.success ? DeveloperToolInstallState::success : DeveloperToolInstallState::failure, end.message);
}

QCoro::Task<void> runInstall(const ApplicationCorvaneExtensionService *service, ToolInstallSessionProducer producer,
                             bool reinstall)
{
    try {
        const QStringList lines = co_await service->installInAvailableEditors(
            std::nullopt, reinstall, [producer](const QString &line) { producer.running(line); });
        finish(producer, installSessionEnd(lines));
    } catch (const std::exception &error) {
        const auto *app = dynamic_cast<const platform::AppError *>(&error);
        producer.finish(DeveloperToolInstallState::failure,
                        kExtensionInstallErrorPrefix + (app ? app->message() : QString::fromUtf8(error.what())) +
                            QLatin1Char(')'));
    }
    producer.close();
}

QCoro::Task<void> runUninstall(const ApplicationCorvaneExtensionService *service, ToolInstallSessionProducer producer)
{
    try {
        // A named callback: g++ 12 destroys a temporary inside a co_await expression twice.
        const ApplicationCorvaneExtensionService::ProgressCallback onProgress = [producer](const QString &line) {
            producer.running(line);
        };
        const QStringList lines = co_await service->uninstallFromAvailableEditors(onProgress);
        finish(producer, uninstallSessionEnd(lines));
    } catch (const std::exception &error) {
        const auto *app = dynamic_cast<const platform::AppError *>(&error);
        producer.finish(DeveloperToolInstallState::failure,
                        kExtensionUninstallErrorPrefix + (app ? app->message() : QString::fromUtf8(error.what())) +
                            QLatin1Char(')'));
    }
    producer.close();
}

bool contains(const QString &line, const QString &word)
{
    return line.contains(word);
}

} // namespace

ExtensionSessionEnd installSessionEnd(const QStringList &lines)
{
    if (lines.isEmpty())
        return {false, kExtensionNoEditor};
    const bool anyFailed =
        std::any_of(lines.begin(), lines.end(), [](const QString &line) { return contains(line, kLineFailedWord); });
    return anyFailed ? ExtensionSessionEnd{false, kExtensionInstallPartly}
                     : ExtensionSessionEnd{true, kExtensionInstallDone};
}

ExtensionSessionEnd uninstallSessionEnd(const QStringList &lines)
{
    if (lines.isEmpty())
        return {false, kExtensionNoEditor};
    const bool allFailed =
        std::all_of(lines.begin(), lines.end(), [](const QString &line) { return contains(line, kLineFailedWord); });
    if (allFailed)
        return {false, kExtensionUninstallNowhere};
    const bool anyDone = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return contains(line, kLineRemovedWord) || contains(line, kLineNotInstalledWord);
    });
    return {anyDone, kExtensionUninstallDone};
}

ToolInstallSession installApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service, bool reinstall)
{
    const ToolInstallSessionProducer producer;
    producer.running(reinstall ? kExtensionReinstallStarting : kExtensionInstallStarting);
    producer.runDetached(runInstall(&service, producer, reinstall));
    return producer.session();
}

ToolInstallSession uninstallApplicationCorvaneExtension(const ApplicationCorvaneExtensionService &service)
{
    const ToolInstallSessionProducer producer;
    producer.running(kExtensionUninstallStarting);
    producer.runDetached(runUninstall(&service, producer));
    return producer.session();
}

} // namespace tooling
