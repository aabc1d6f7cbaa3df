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
class ElidingLabel;
class Navigator;

namespace git_dialog_parts {
class StatusDot;
}

// How Git is set up for the workspace: the identity of the workspace scope and the state of
// the Git token, with a check that asks the backend for this computer's token, stores it and
// inspects it again. Each opening loads both anew; only the check starts another run, and the
// result of a run that was replaced is dropped.
class GitSetupDialog : public QWidget
{
    Q_OBJECT

public:
    GitSetupDialog(const AppLocalizations &t, GitTokenSources sources, QWidget *parent = nullptr);

    bool isIdentityLoading() const { return m_identityLoading; }
    bool isTokenChecking() const { return m_tokenChecking; }
    // Provides and checks the token again; does nothing while a run is pending.
    void checkAgain();

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> runIdentityLoad(QPointer<GitSetupDialog> dialog, GitTokenSources sources);
    static QCoro::Task<void> runTokenCheck(QPointer<GitSetupDialog> dialog, GitTokenSources sources, int run,
                                           bool provideFirst);
    void startTokenRun(bool provideFirst);
    void showIdentity();
    void showTokenStatus();

    const AppLocalizations *m_t;
    GitTokenSources m_sources;
    bool m_identityLoading = true;
    std::optional<core::GitIdentity> m_identity;
    bool m_tokenChecking = true;
    std::optional<tooling::GitConnectionStatus> m_tokenStatus;
    // Each run carries its number; only the newest one's result is shown.
    int m_run = 0;

    QWidget *m_identitySpinner;
    QWidget *m_content;
    ElidingLabel *m_body;
    ElidingLabel *m_name;
    ElidingLabel *m_email;
    QWidget *m_tokenSpinner;
    QWidget *m_tokenBox;
    git_dialog_parts::StatusDot *m_tokenDot;
    QLabel *m_tokenMessage;
    QLabel *m_tokenValidity;
    QPushButton *m_check;
};

// Shows the dialog over `navigator`'s route (a tap outside closes it); the handle's
// finished() comes when it closed.
DialogHandle *openGitSetupDialog(Navigator &navigator, GitTokenSources sources);

// Shows the dialog over the root navigator and waits until it closed, however it closed.
// Returns at once when there is no window.
QCoro::Task<void> showGitSetupDialog(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace);
// The same over sources of the caller's choosing.
QCoro::Task<void> showGitSetupDialog(GitTokenSources sources);

} // namespace ui
