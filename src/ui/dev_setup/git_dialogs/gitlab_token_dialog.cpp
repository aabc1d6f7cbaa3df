/*
 * Shows whether the stored token can be used, through numbered check runs. The constructor starts
 * the first run, which only inspects; later ones come from checkAgain() and provide a token first.
 * A run puts the dialog into its checking state, and its coroutine writes the result into the
 * members and calls showStatus(), which redraws from them. The answer of the Close button travels
 * through the dialog handle's finished() signal to the waiting showGitlabTokenDialog().
 */
#include "ui/dev_setup/git_dialogs/gitlab_token_dialog.h"

#include "ui/dev_setup/git_dialogs/git_dialog_parts.h"
#include "ui/dev_setup/git_dialogs/git_token_validity.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

using namespace git_dialog_parts;

constexpr int kDialogWidth = 420;
constexpr int kCardPadding = 24;

} // namespace

GitlabTokenDialog::GitlabTokenDialog(const AppLocalizations &t, GitTokenSources sources, QWidget *parent)
    : QWidget(parent)
    , m_t(&t)
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("gitlabTokenContent"));
    // 420 less 24 on both sides leaves 372 pixels for the content.
    auto *column = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(titleLabel(QStringLiteral("gitlabTokenTitle"), t.local_gitlab_token_title()));
    layout->addSpacing(8);
    QLabel *body = plainLabel(QStringLiteral("gitlabTokenBody"));
    body->setText(t.local_gitlab_token_body());
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(16);

    m_spinner = checkingRow(QStringLiteral("gitlabTokenChecking"), t.local_token_checking());
    layout->addWidget(m_spinner);

    m_box = new StatusBox;
    m_box->setObjectName(QStringLiteral("gitlabTokenBox"));
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    m_dot = new StatusDot;
    m_dot->setObjectName(QStringLiteral("gitlabTokenDot"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_message = plainLabel(QStringLiteral("gitlabTokenMessage"));
    m_message->setWordWrap(true);
    row->addWidget(m_message, 1);
    layout->addWidget(m_box);

    m_validity = plainLabel(QStringLiteral("gitlabTokenValidity"));
    m_validity->setWordWrap(true);
    m_validity->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont small = m_validity->font();
    small.setPixelSize(12);
    m_validity->setFont(small);
    m_validity->setContentsMargins(4, 8, 0, 0);
    layout->addWidget(m_validity);
    layout->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_checkAgain =
        button(QStringLiteral("gitlabTokenCheckAgain"), t.local_action_check_again(), QStringLiteral("text"));
    buttons->addWidget(m_checkAgain);
    QPushButton *close = button(QStringLiteral("gitlabTokenClose"), t.corvane_action_close(), QStringLiteral("filled"));
    buttons->addWidget(close);
    layout->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    connect(m_checkAgain, &QPushButton::clicked, this, &GitlabTokenDialog::checkAgain);
    connect(close, &QPushButton::clicked, this, &GitlabTokenDialog::closeRequested);

    // Comes last because it calls showStatus() at once, which uses the widgets created above.
    startRun(false);
}

void GitlabTokenDialog::checkAgain()
{
    // A pending run is left to finish, so two clicks in a row ask the backend once.
    if (m_checking)
        return;
    startRun(true);
}

void GitlabTokenDialog::startRun(bool provideFirst)
{
    // The state is set before the coroutine starts, because it may finish inside the call below
    // when its sources answer without waiting. The old status is cleared, so a failed run cannot
    // show the result of an earlier one.
    const int run = ++m_run;
    m_checking = true;
    m_status.reset();
    showStatus();
    QCoro::Task<void> running = runCheck(QPointer<GitlabTokenDialog>(this), m_sources, run, provideFirst);
    Q_UNUSED(running);
}

// Static and fed by value, so that nothing in the coroutine depends on the dialog still existing.
// Dropping its task in startRun() does not stop it.
QCoro::Task<void> GitlabTokenDialog::runCheck(QPointer<GitlabTokenDialog> dialog, GitTokenSources sources, int run,
                                              bool provideFirst)
{
    std::optional<tooling::GitlabCliConnectionStatus> status;
    try {
        // Providing comes first so that the loader reads the token just stored. If it throws, the
        // loader is not called and the status stays empty.
        if (provideFirst && sources.provideToken) {
            QCoro::Task<void> providing = sources.provideToken();
            co_await std::move(providing);
        }
        if (sources.loadGitlabTokenStatus) {
            QCoro::Task<tooling::GitlabCliConnectionStatus> loading = sources.loadGitlabTokenStatus();
            status = co_await std::move(loading);
        }
    } catch (...) {
        // The box shows a status that could not be loaded; the error's text is not shown.
        status.reset();
    }
    // Checks the pointer first, since m_run can be read only while the dialog exists. A run whose
    // number is no longer m_run changes nothing.
    if (!dialog || dialog->m_run != run)
        co_return;
    dialog->m_checking = false;
    dialog->m_status = status;
    dialog->showStatus();
}

void GitlabTokenDialog::showStatus()
{
    const AppLocalizations &t = *m_t;
    m_spinner->setVisible(m_checking);
    m_box->setVisible(!m_checking);
    // Only a finished run offers the next one.
    m_checkAgain->setVisible(!m_checking);
    // Shown for any loaded status, also when no token is stored; validityLabel's wording for that
    // case then appears inside the line. Only a failed load hides it.
    m_validity->setVisible(!m_checking && m_status.has_value());
    if (m_checking)
        return;
    // Stricter than the setup dialog's dot: a token that is stored and valid but not `usable`
    // still gets the warning colour.
    m_dot->setGood(m_status && m_status->hasToken && m_status->valid && m_status->usable);
    m_message->setText(m_status ? m_status->message : t.local_status_load_failed());
    m_validity->setText(m_status ? t.local_token_valid_for(gitlabTokenValidityLabel(t, *m_status, m_sources.now()))
                                 : QString());
}

DialogHandle *openGitlabTokenDialog(Navigator &navigator, GitTokenSources sources)
{
    auto *content = new GitlabTokenDialog(AppLocalizations::of(navigator.routeHost()), std::move(sources));
    DialogOptions options;
    options.identifier = QStringLiteral("gitlabTokenDialog");
    DialogHandle *handle = navigator.showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(content, &GitlabTokenDialog::closeRequested, handle, [guard] {
        // The value true marks the Close button. It comes out of finished(), where
        // showGitlabTokenDialog() tells it from other ways of closing.
        if (guard)
            guard->close(true);
    });
    return handle;
}

QCoro::Task<bool> showGitlabTokenDialog(GitTokenSources sources)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator)
        co_return false;
    DialogHandle *handle = openGitlabTokenDialog(*navigator, std::move(sources));
    const QVariant result = co_await qCoro(handle, &DialogHandle::finished);
    // A close without a result gives an empty QVariant and so false. The type is checked first
    // because toBool() would also turn other values, such as the number 1, into true.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

QCoro::Task<bool> showGitlabTokenDialog(core::AuthSessionService *session,
                                        tooling::DeveloperWorkspaceService *workspace)
{
    // The tasks started from these sources use the raw service pointers, and a check can still be
    // running after the dialog has closed.
    GitTokenSources sources = GitTokenSources::from(session, workspace);
    const bool closed = co_await showGitlabTokenDialog(std::move(sources));
    co_return closed;
}

} // namespace ui
