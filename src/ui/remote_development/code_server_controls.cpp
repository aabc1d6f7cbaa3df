/*
 * Implements the section's code-server port by handing each call to the controller it was built
 * on. It keeps no state beyond that reference, so the controller must outlive it. Instances and
 * tasks come back as the controller gives them.
 */
#include "ui/remote_development/code_server_controls.h"

#include "remote/code_server/code_server_controller_service.h"

namespace ui {

ControllerCodeServerControls::ControllerCodeServerControls(remote::CodeServerControllerService &controller,
                                                           QObject *parent)
    : CodeServerControls(parent)
    , m_controller(controller)
{
    // Signal to signal: a change in the controller is passed on as this object's own changed(), so
    // listeners need only the port.
    connect(&m_controller, &remote::CodeServerControllerService::changed, this, &CodeServerControls::changed);
}

QList<remote::CodeServerInstance> ControllerCodeServerControls::listInstances() const
{
    return m_controller.listInstances();
}

QCoro::Task<remote::CodeServerInstance>
ControllerCodeServerControls::startLocal(QString projectId, QString localPath, QString slug,
                                         QList<core::WorkspaceRepository> repositories, QString workspaceRoot)
{
    // No port: the controller chooses one.
    return m_controller.startLocal(std::optional<QString>(std::move(projectId)), std::move(localPath), std::move(slug),
                                   std::move(repositories), std::move(workspaceRoot));
}

QCoro::Task<remote::CodeServerInstance> ControllerCodeServerControls::stopLocal(QString projectId, QString slug)
{
    // The controller takes an optional project id; here it is set in each call, even when the
    // string is empty.
    return m_controller.stopLocal(std::optional<QString>(std::move(projectId)), std::move(slug));
}

QCoro::Task<bool> ControllerCodeServerControls::isCodeServerImageAvailable()
{
    return m_controller.isCodeServerImageAvailable();
}

} // namespace ui
