#pragma once

#include "core/models/workspace_models.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class AppLocalizations;
class DialogHandle;
class DialogHost;

// What the dialog shows, computed by its opener; a missing action leaves its part out.
struct ToolSettingsDialogInputs
{
    core::DeveloperToolStatus status;
    QString installHint;
    QString versionLabel;
    std::optional<QString> installPath;
    std::optional<QString> infoText;
    std::function<void()> close;
    std::function<void()> openPath;
    std::function<void()> configure;
    std::optional<QString> configureLabel;
    std::optional<QString> configureSubtitle;
    std::function<void()> uninstall;
};

// The settings of one tool: its description, a note when it has more to say, its version and
// installation path, the editor extension's state per editor, and its actions. It has no
// state of its own.
class ToolSettingsDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMaxHeight = 640;
    static constexpr int kInset = 20;

    explicit ToolSettingsDialog(ToolSettingsDialogInputs inputs, QWidget *parent = nullptr);

    const ToolSettingsDialogInputs &inputs() const { return m_inputs; }

private:
    ToolSettingsDialogInputs m_inputs;
};

// The one configure row a tool's settings offer, the first that holds.
enum class ToolSettingsConfigureKind { none, git, gitlabToken, versions };
ToolSettingsConfigureKind toolSettingsConfigureKind(const core::DeveloperToolStatus &status);
// Removal is offered for a tool that is there in some form and that the service can remove.
bool toolSettingsCanUninstall(const core::DeveloperToolStatus &status, bool removalSupported);
// The mapped info text when the service's info text says more than its install hint.
std::optional<QString> toolSettingsInfoText(const AppLocalizations &t, const core::DeveloperToolStatus &status);

// The window's flows behind the dialog's rows.
struct ToolSettingsActions
{
    std::function<void()> configureGit;
    std::function<void()> showGitlabTokenInfo;
    std::function<void(const core::DeveloperToolStatus &)> showManagedVersions;
    // The confirmation of the removal: true only when confirmed.
    std::function<QCoro::Task<bool>(core::DeveloperToolStatus)> confirmUninstall;
    std::function<void(const core::DeveloperToolStatus &)> uninstallTool;
    // Whether the service can remove the tool (DeveloperWorkspaceService::supportsToolUninstall).
    std::function<bool(const QString &toolId)> supportsUninstall;
    // Shows the path in the file manager; empty: NativePlatformShell's.
    std::function<QCoro::Task<bool>(QString)> revealPath;
    // A short notice; empty: a snack bar through the root messenger.
    std::function<void(const QString &)> showNotice;
};

// Computes the dialog's inputs for the tool and shows it over the window; a tap outside closes
// it. The handle's finished() comes when it closed.
DialogHandle *showToolSettingsDialog(DialogHost &host, const core::DeveloperToolStatus &status,
                                     ToolSettingsActions actions);

} // namespace ui
