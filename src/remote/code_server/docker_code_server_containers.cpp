/*
 * Adapts the Docker service to the CodeServerContainers interface by forwarding each call to one
 * service object held by the adapter. The class is local to this unit, so callers obtain it
 * through the factory at the end and see only the interface.
 */
#include "remote/code_server/code_server_containers.h"

#include "tooling/docker/code_server_docker_service.h"

namespace remote {

namespace {

class DockerCodeServerContainers : public CodeServerContainers
{
public:
    explicit DockerCodeServerContainers(tooling::CodeServerDockerServiceOptions options)
        : m_runner(std::move(options))
    {
    }

    QString containerName(const QString &projectKey, const QString &projectSlug) const override
    {
        return tooling::CodeServerDockerService::containerName(projectKey, projectSlug);
    }

    QCoro::Task<QString> startDetached(QString bindAddress, QString containerName, QString extensionsFolder,
                                       int hostPort, QString userDataFolder, QString projectFolder) override
    {
        // Hands on the service's task without awaiting it, so results and errors reach the caller
        // unchanged. Several neighbouring arguments are QString, so a swapped pair would still
        // compile.
        return m_runner.startDetached(bindAddress, containerName, extensionsFolder, hostPort, userDataFolder,
                                      projectFolder);
    }

    QCoro::Task<void> stopAndRemoveContainer(QString containerName) override
    {
        return m_runner.stopAndRemoveContainer(containerName);
    }

    QCoro::Task<bool> isCodeServerAvailable() override { return m_runner.isCodeServerAvailable(); }

private:
    tooling::CodeServerDockerService m_runner;
};

} // namespace

std::shared_ptr<CodeServerContainers> dockerCodeServerContainers(tooling::CodeServerDockerServiceOptions options)
{
    // The options are moved twice, here and in the constructor, and end up in the service.
    return std::make_shared<DockerCodeServerContainers>(std::move(options));
}

} // namespace remote
