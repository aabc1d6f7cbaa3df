#pragma once

#include "core/models/workspace_models.h"
#include "remote/code_server/code_server_instance.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace remote {
class CodeServerControllerService;
}

namespace ui {

// What the remote-development section needs of the code-server controller: the instances, the
// start and stop of one project's editor and whether the editor image is at hand. A port of its
// own, so that the section's flows can be driven without Docker; changed() is the controller's.
class CodeServerControls : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<remote::CodeServerInstance> listInstances() const = 0;
    virtual QCoro::Task<remote::CodeServerInstance> startLocal(QString projectId, QString localPath, QString slug,
                                                               QList<core::WorkspaceRepository> repositories,
                                                               QString workspaceRoot) = 0;
    virtual QCoro::Task<remote::CodeServerInstance> stopLocal(QString projectId, QString slug) = 0;
    virtual QCoro::Task<bool> isCodeServerImageAvailable() = 0;

Q_SIGNALS:
    void changed();
};

// The controls over the app's controller (which lives for the whole process).
class ControllerCodeServerControls : public CodeServerControls
{
    Q_OBJECT

public:
    explicit ControllerCodeServerControls(remote::CodeServerControllerService &controller, QObject *parent = nullptr);

    QList<remote::CodeServerInstance> listInstances() const override;
    QCoro::Task<remote::CodeServerInstance> startLocal(QString projectId, QString localPath, QString slug,
                                                       QList<core::WorkspaceRepository> repositories,
                                                       QString workspaceRoot) override;
    QCoro::Task<remote::CodeServerInstance> stopLocal(QString projectId, QString slug) override;
    QCoro::Task<bool> isCodeServerImageAvailable() override;

private:
    remote::CodeServerControllerService &m_controller;
};

} // namespace ui
