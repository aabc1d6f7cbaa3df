/*
 * Builds progress events and folds a stream of them into one outcome. An outcome stores at most
 * the latest final event and an error; state() and message() read both, and the error wins. With
 * neither stored, the state is failure and the message is empty.
 */
#include "tooling/progress/tool_install_progress.h"

namespace tooling {

namespace {
QString stepStatusName(InstallProgressStepStatus value)
{
    switch (value) {
    case InstallProgressStepStatus::pending:
        return QStringLiteral("pending");
    case InstallProgressStepStatus::running:
        return QStringLiteral("running");
    case InstallProgressStepStatus::done:
        return QStringLiteral("done");
    case InstallProgressStepStatus::failed:
        return QStringLiteral("failed");
    case InstallProgressStepStatus::skipped:
        return QStringLiteral("skipped");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer;
    // enumText() then returns its bare prefix.
    return {};
}
} // namespace

QString valueName(InstallProgressStepStatus value)
{
    return stepStatusName(value);
}

QString enumText(InstallProgressStepStatus value)
{
    return QStringLiteral("InstallProgressStepStatus.") + stepStatusName(value);
}

bool ToolInstallProgress::needsDockerDesktopConfirmation() const
{
    return userActionId && *userActionId == QLatin1String(kDockerDesktopConfirmActionId);
}

ToolInstallProgress ToolInstallProgress::running(const QString &message, const std::optional<QString> &userActionId)
{
    // The step list stays empty here; ToolInstallSessionProducer::running() builds its own event
    // to include the steps.
    return ToolInstallProgress{message, core::DeveloperToolInstallState::running, {}, userActionId};
}

ToolInstallProgress ToolInstallProgress::finished(core::DeveloperToolInstallState state, const QString &message)
{
    return ToolInstallProgress{message, state, {}, std::nullopt};
}

void ToolInstallOutcome::take(const ToolInstallProgress &event)
{
    // Running events are ignored, while a later final event replaces an earlier one.
    if (event.isFinal())
        m_finalEvent = event;
}

void ToolInstallOutcome::takeError(const QString &errorText)
{
    m_error = errorText;
}

core::DeveloperToolInstallState ToolInstallOutcome::state() const
{
    // The error is checked first, so success followed by a stream error still counts as failure.
    if (m_error || !m_finalEvent)
        return core::DeveloperToolInstallState::failure;
    return m_finalEvent->state;
}

QString ToolInstallOutcome::message() const
{
    if (m_error)
        return *m_error;
    return m_finalEvent ? m_finalEvent->message : QString();
}

} // namespace tooling
