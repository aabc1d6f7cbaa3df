#pragma once

#include "core/models/workspace_models.h"
#include "ui/projects/project_launchers.h"
#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class AppLocalizations;

// A small action of the details dialog: its picture (an asset, else a 16 px Material icon) and
// its label. Without an action it is disabled and drawn faded.
class MiniActionButton : public QPushButton
{
    Q_OBJECT

public:
    MiniActionButton(QString label, QString icon, std::optional<QString> assetPath, std::function<void()> action,
                     QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    std::optional<QString> m_assetPath;
};

// What the details dialog's buttons do. An empty GitLab or repository action leaves those
// buttons disabled; an empty web front-end action leaves that button out.
struct ProjectDetailsActions
{
    std::function<void()> clone;
    std::function<void()> copyPath;
    std::function<void()> openGitlab;
    std::function<void()> openInWebFrontend;
    std::function<void()> openInFileManager;
    std::function<void()> openInTerminal;
    std::function<void(const ProjectToolState &)> launch;
    std::function<void(const QString &repositoryName)> openRepository;
};

// Every action the client offers for one project. Each enabled button closes the dialog
// first and then starts its action, which may outlive the dialog.
class ProjectDetailsDialog : public QWidget
{
    Q_OBJECT

public:
    ProjectDetailsDialog(const core::WorkspaceProject &project, const std::optional<QString> &iconUrl,
                         const QList<ProjectToolState> &launchers, ProjectDetailsActions actions,
                         const AppLocalizations &t, int maxBodyHeight, QWidget *parent = nullptr);

Q_SIGNALS:
    void closeRequested();

private:
    MiniActionButton *action(const QString &label, const QString &icon, std::optional<QString> asset,
                             std::function<void()> run, const QString &identifier = {});
};

// Shows the dialog (a tap outside closes it) and completes when it has closed; null host:
// the root navigator's.
QCoro::Task<void> showProjectDetailsDialog(core::WorkspaceProject project, std::optional<QString> iconUrl,
                                           QList<ProjectToolState> launchers, ProjectDetailsActions actions,
                                           QPointer<DialogHost> host = {});

} // namespace ui
