#pragma once

#include "core/models/workspace_models.h"
#include "tooling/cv_cli/cv_cli_version_check_service.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/progress/tool_install_session.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tooling {

// The cv command-line client: finding it and its version, its tool status, and installing it
// when it is missing. The installation itself is the executor's installTool("cv").
class CvCliService
{
public:
    using InstallTool = std::function<ToolInstallSession(const QString &toolId)>;
    using PersistToolStatuses = std::function<QCoro::Task<void>(QList<core::DeveloperToolStatus>)>;
    using MessageCallback = std::function<void(const QString &message)>;
    using ShouldCancel = std::function<bool()>;

    CvCliService(ExecutableResolver &resolver, DesktopAppLocator &desktopApps, CvCliVersionCheckService &versionCheck);

    // Until these are set, an installation cannot start (ensureCvCliInstalled gives false) and
    // nothing is stored.
    void setInstallTool(InstallTool installTool) { m_installTool = std::move(installTool); }
    void setPersistToolStatuses(PersistToolStatuses persist) { m_persist = std::move(persist); }

    QCoro::Task<std::optional<QString>> readCvCliVersionOutput();
    QCoro::Task<bool> cvCliIsInstalled();
    QCoro::Task<core::DeveloperToolStatus> inspectCvCli();
    QCoro::Task<bool> cvCliDefaultShellPathIsConfigured();
    QCoro::Task<bool> ensureCvCliInstalled(MessageCallback onMessage, ShouldCancel shouldCancel = {});
    QCoro::Task<QList<core::DeveloperToolStatus>> autoInstallCvCliIfNeeded(QList<core::DeveloperToolStatus> statuses);

    // The version part of the output's first line; none for blank output.
    static std::optional<QString> parseCvCliVersion(const QString &output);

private:
    ExecutableResolver &m_resolver;
    DesktopAppLocator &m_desktopApps;
    CvCliVersionCheckService &m_versionCheck;
    InstallTool m_installTool;
    PersistToolStatuses m_persist;
};

} // namespace tooling
