/*
 * Adapts the code-server controller and the network-access configuration to the ports the agent
 * asks. Both adapters hold a plain pointer that may be null and must otherwise outlive them. They
 * cache nothing, so each call asks the service afresh.
 */
#include "remote/agent/agent_default_ports.h"

#include "remote/code_server/code_server_controller_service.h"
#include "remote/config/remote_development_config_service.h"

namespace remote {

ControllerAgentInstances::ControllerAgentInstances(CodeServerControllerService *controller)
    : m_controller(controller)
{
}

QList<AgentInstance> ControllerAgentInstances::listInstances()
{
    return m_controller ? agentInstancesOf(m_controller->listInstances()) : QList<AgentInstance>();
}

QList<AgentInstance> ControllerAgentInstances::agentInstancesOf(const QList<CodeServerInstance> &instances)
{
    QList<AgentInstance> out;
    out.reserve(instances.size());
    for (const CodeServerInstance &instance : instances) {
        const int port = instance.upstreamPort;
        // A port outside 1 to 65535 becomes 0 instead of wrapping: 70000 cast to quint16 would
        // read as 4464. The closure holds its own copy of the instance because it may run after
        // `instances` is gone, and `json` stays empty because makeJson takes its place.
        out.append(AgentInstance{instance.projectSlug, quint16(port > 0 && port <= 65535 ? port : 0),
                                 instance.isRunning(), instance.workspacePath.value_or(QString()),
                                 platform::OrderedJson(), [instance] { return instance.toJson(); }});
    }
    return out;
}

QCoro::Task<void> ControllerAgentInstances::stopAllInstances()
{
    if (m_controller) {
        QCoro::Task<void> stopping = m_controller->stopAllLocal();
        co_await stopping;
    }
}

ConfiguredAgentNetwork::ConfiguredAgentNetwork(RemoteDevelopmentConfigService *config)
    : m_config(config)
{
}

QHostAddress ConfiguredAgentNetwork::serverBindAddress()
{
    return m_config ? m_config->serverBindAddress() : QHostAddress(QHostAddress::LocalHost);
}

QString ConfiguredAgentNetwork::bindAddress()
{
    return m_config ? m_config->bindAddress() : QStringLiteral("127.0.0.1");
}

AgentRequestGuard ConfiguredAgentNetwork::requestGuard()
{
    return m_config ? AgentRequestGuard::forConfig(*m_config) : AgentRequestGuard{};
}

} // namespace remote
