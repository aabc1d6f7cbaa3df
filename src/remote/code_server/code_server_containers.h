#pragma once

#include "tooling/docker/code_server_docker_service.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace remote {

// What the controller needs of the code-server Docker runner: one container per project.
// An interface so that the controller's steps and races can be driven without Docker.
class CodeServerContainers
{
public:
    virtual ~CodeServerContainers() = default;

    virtual QString containerName(const QString &projectKey, const QString &projectSlug) const = 0;
    // Publishes the editor's container port on bindAddress:hostPort; gives the container id.
    virtual QCoro::Task<QString> startDetached(QString bindAddress, QString containerName, QString extensionsFolder,
                                               int hostPort, QString userDataFolder, QString projectFolder) = 0;
    virtual QCoro::Task<void> stopAndRemoveContainer(QString containerName) = 0;
    virtual QCoro::Task<bool> isCodeServerAvailable() = 0;
};

// The Docker runner of the developer tooling behind that interface.
std::shared_ptr<CodeServerContainers> dockerCodeServerContainers(tooling::CodeServerDockerServiceOptions options = {});

} // namespace remote
