#pragma once

#include "remote/agent/agent_ports.h"

namespace remote {

class CodeServerControllerService;
class RemoteDevelopmentConfigService;
struct CodeServerInstance;

// The instances port of a code-server controller; without one, no instances and nothing to stop.
class ControllerAgentInstances final : public AgentInstancesPort
{
public:
    explicit ControllerAgentInstances(CodeServerControllerService *controller);
    QList<AgentInstance> listInstances() override;
    QCoro::Task<void> stopAllInstances() override;

    // What the routes read of the controller's instances.
    static QList<AgentInstance> agentInstancesOf(const QList<CodeServerInstance> &instances);

private:
    CodeServerControllerService *m_controller;
};

// The network port of the network-access configuration; without one, the loopback address
// and a guard that knows no names beyond IP literals and "localhost".
class ConfiguredAgentNetwork final : public AgentNetworkPort
{
public:
    explicit ConfiguredAgentNetwork(RemoteDevelopmentConfigService *config);
    QHostAddress serverBindAddress() override;
    QString bindAddress() override;
    AgentRequestGuard requestGuard() override;

private:
    RemoteDevelopmentConfigService *m_config;
};

} // namespace remote
