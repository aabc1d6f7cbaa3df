#pragma once

#include "core/models/workspace_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace tooling {

// The records that travel through a ToolInstallSession. Values: built once by the producer and
// shared as const by every consumer.

enum class InstallProgressStepStatus { pending, running, done, failed, skipped };

// "done", and "InstallProgressStepStatus.done" for logs and reports.
QString valueName(InstallProgressStepStatus value);
QString enumText(InstallProgressStepStatus value);

struct InstallProgressStep
{
    // "load-repos", "repo:<relative path>", "cv-cli", "config-links", "extension"
    QString id;
    QString label;
    InstallProgressStepStatus status = InstallProgressStepStatus::pending;

    bool operator==(const InstallProgressStep &) const = default;
};

// The only user action in use: Docker Desktop waits for its own first-start confirmation.
inline constexpr auto kDockerDesktopConfirmActionId = "docker-desktop-confirm";

struct ToolInstallProgress
{
    QString message;
    core::DeveloperToolInstallState state = core::DeveloperToolInstallState::running;
    // The producer's whole step list as it stood when the event was made.
    QList<InstallProgressStep> steps;
    std::optional<QString> userActionId;

    bool needsDockerDesktopConfirmation() const;
    bool isFinal() const { return state != core::DeveloperToolInstallState::running; }

    static ToolInstallProgress running(const QString &message,
                                       const std::optional<QString> &userActionId = std::nullopt);
    static ToolInstallProgress finished(core::DeveloperToolInstallState state, const QString &message);

    bool operator==(const ToolInstallProgress &) const = default;
};

// What a consumer makes of a whole stream: the last event that is not running decides; a stream
// that ends without one, or with an error, failed. Feed it every event in order, then the end.
class ToolInstallOutcome
{
public:
    void take(const ToolInstallProgress &event);
    void takeError(const QString &errorText);

    core::DeveloperToolInstallState state() const;
    // The last event that was not running, if any (an error still overrides it).
    const std::optional<ToolInstallProgress> &finalEvent() const { return m_finalEvent; }
    const std::optional<QString> &error() const { return m_error; }
    // The error's text when there was one, else the final event's message, else empty.
    QString message() const;

private:
    std::optional<ToolInstallProgress> m_finalEvent;
    std::optional<QString> m_error;
};

} // namespace tooling
