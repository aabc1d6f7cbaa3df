#pragma once

#include "core/models/workspace_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// Which developer tools a project needs, from what its components are built with, matched
// against a snapshot's tool statuses. Tool-id lists are ordered sets: insertion order, each id
// once.
class ProjectToolRequirements
{
public:
    // The pinned Node.js of the installation plans; the catalog reports it under "nvm".
    static inline const QString nodejsRequirement = QStringLiteral("nvm-nodejs");

    static QStringList executablesForProject(const core::WorkspaceProject &project, bool includeRecommended = true);
    static QStringList remoteDevelopmentExecutablesForProject(const core::WorkspaceProject &project);
    static QList<core::DeveloperToolStatus> toolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                            const core::WorkspaceProject &project);
    static QList<core::DeveloperToolStatus> missingToolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                                   const core::WorkspaceProject &project);
    static QList<core::DeveloperToolStatus>
    missingRemoteDevelopmentToolsForProject(const core::DeveloperWorkspaceSnapshot &snapshot,
                                            const core::WorkspaceProject &project);

    static bool isMissing(const core::DeveloperToolStatus &status);
    // The status a requirement is met by: the first with the same tool id, except that the
    // Node.js requirement is met by the nvm status.
    static std::optional<core::DeveloperToolStatus> statusFor(const core::DeveloperWorkspaceSnapshot &snapshot,
                                                              const QString &toolId);
    static QString resolveTechStack(const core::ProjectComponentDescriptor &component);
    static QStringList windowsStackExecutables(const QString &techStack, const QString &componentType);
};

} // namespace tooling
