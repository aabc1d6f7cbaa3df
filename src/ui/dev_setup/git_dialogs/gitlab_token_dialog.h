#pragma once

#include "ui/dev_setup/git_dialogs/git_token_sources.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace core {
class AuthSessionService;
}

namespace tooling {
class DeveloperWorkspaceService;
}

namespace ui {

class AppLocalizations;
class DialogHandle;
class Navigator;

namespace git_dialog_parts {
class StatusDot;
}

// Whether the GitLab token the app keeps for this computer can be used for Git and for
// cloning, with a check that asks the backend for the token, stores it and inspects it again.
// Its Close button answers true; the result of a run that was replaced is dropped.
class GitlabTokenDialog : public QWidget
{
    Q_OBJECT

public:
    GitlabTokenDialog(const AppLocalizations &t, GitTokenSources sources, QWidget *parent = nullptr);

    bool isChecking() const { return m_checking; }
    // Provides and checks the token again; does nothing while a run is pending.
    void checkAgain();

Q_SIGNALS:
    void closeRequested();

private:
    static QCoro::Task<void> runCheck(QPointer<GitlabTokenDialog> dialog, GitTokenSources sources, int run,
                                      bool provideFirst);
    void startRun(bool provideFirst);
    void showStatus();

    const AppLocalizations *m_t;
    GitTokenSources m_sources;
    bool m_checking = true;
    std::optional<tooling::GitlabCliConnectionStatus> m_status;
    // Each run carries its number; only the newest one's result is shown.
    int m_run = 0;

    QWidget *m_spinner;
    QWidget *m_box;
    git_dialog_parts::StatusDot *m_dot;
    QLabel *m_message;
    QLabel *m_validity;
    QPushButton *m_checkAgain;
};

// Shows the dialog over `navigator`'s route (a tap outside closes it without a result); the
// handle's finished() carries true when its Close button closed it.
DialogHandle *openGitlabTokenDialog(Navigator &navigator, GitTokenSources sources);

// Shows the dialog over the root navigator: true only when its Close button closed it (the
// caller then reloads the workspace snapshot), false for a tap outside or when there is no
// window.
QCoro::Task<bool> showGitlabTokenDialog(core::AuthSessionService *session,
                                        tooling::DeveloperWorkspaceService *workspace);
// The same over sources of the caller's choosing.
QCoro::Task<bool> showGitlabTokenDialog(GitTokenSources sources);

} // namespace ui
