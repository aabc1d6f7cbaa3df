/*
 * Builds the dialog's widgets once in the constructor, then starts two independent coroutines
 * there: one loads the Git identity, the other the token's status. Each writes its result into the
 * members and calls its show function, which redraws that part from the members alone. The
 * identity decides whether the whole content or a spinner is visible, and the token has a second
 * spinner inside that content. A coroutine may outlive the dialog, so it holds a QPointer and its
 * own copy of the sources and looks at the dialog only after its last wait.
 */
#include "ui/dev_setup/git_dialogs/git_setup_dialog.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "ui/dev_setup/git_dialogs/git_dialog_parts.h"
#include "ui/dev_setup/git_dialogs/git_token_validity.h"
#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString kIdentityLoadFailedLog =
    QStringLiteral("[GitSetupDialog] the Git identity could not be read; shown as not configured: ");

using namespace git_dialog_parts;

constexpr int kDialogWidth = 400;
constexpr int kCardPadding = 24;

// A caption over its value; the value wraps anywhere and ends in "…" after two lines.
QWidget *identityColumn(const QString &objectName, const QString &caption, ElidingLabel **value)
{
    // The column is created without a parent and gets one when the caller's layout takes it. The
    // value label comes back through `value`, still empty, and stays owned by the column.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *label = plainLabel(objectName + QStringLiteral("Caption"));
    label->setText(caption);
    label->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    layout->addWidget(label);
    *value = new ElidingLabel(QString(), 2);
    (*value)->setObjectName(objectName);
    (*value)->setTextStyle(14, QFont::Bold);
    layout->addWidget(*value);
    // Keeps caption and value at the top when the neighbouring column is taller, for example a
    // one-line name beside a two-line e-mail.
    layout->addStretch(1);
    return column;
}

} // namespace

GitSetupDialog::GitSetupDialog(const AppLocalizations &t, GitTokenSources sources, QWidget *parent)
    : QWidget(parent)
    , m_t(&t)
    , m_sources(std::move(sources))
{
    setObjectName(QStringLiteral("gitSetupContent"));
    // 400 less 24 on both sides leaves 352 pixels for the content. The layouts here have no outer
    // margins, so the padding is only subtracted, not drawn.
    auto *column = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Sits beside m_content and not inside it, because it must be visible while m_content is
    // hidden.
    m_identitySpinner = checkingRow(QStringLiteral("gitSetupLoading"), QString());
    m_identitySpinner->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(m_identitySpinner);

    // Holds everything but the identity spinner, the token part and the Close button included. A
    // token result that arrives before the identity is set on hidden widgets and appears together
    // with them.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("gitSetupDetails"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(titleLabel(QStringLiteral("gitSetupTitle"), t.local_git_configure_title()));
    content->addSpacing(8);
    // Wrapped at words, and inside a folder path only when the path alone is wider than a line.
    m_body = new ElidingLabel(QString(), 6);
    m_body->setObjectName(QStringLiteral("gitSetupBody"));
    content->addWidget(m_body);
    content->addSpacing(16);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(16);
    identity->addWidget(identityColumn(QStringLiteral("gitSetupName"), t.corvane_label_name(), &m_name), 1);
    identity->addWidget(identityColumn(QStringLiteral("gitSetupEmail"), t.corvane_label_email(), &m_email), 1);
    content->addLayout(identity);
    content->addSpacing(16);

    // Spinner and status box share one place in the column: showTokenStatus() shows exactly one of
    // them.
    m_tokenSpinner = checkingRow(QStringLiteral("gitSetupTokenChecking"), t.local_git_token_checking());
    content->addWidget(m_tokenSpinner);

    m_tokenBox = new StatusBox;
    m_tokenBox->setObjectName(QStringLiteral("gitSetupTokenBox"));
    auto *box = new QVBoxLayout(m_tokenBox);
    box->setContentsMargins(14, 10, 8, 10);
    box->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_tokenDot = new StatusDot;
    m_tokenDot->setObjectName(QStringLiteral("gitSetupTokenDot"));
    row->addWidget(m_tokenDot, 0, Qt::AlignVCenter);
    m_tokenMessage = plainLabel(QStringLiteral("gitSetupTokenMessage"));
    m_tokenMessage->setWordWrap(true);
    row->addWidget(m_tokenMessage, 1);
    m_check = button(QStringLiteral("gitSetupCheck"), t.local_action_check(), QStringLiteral("text"));
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    box->addLayout(row);
    m_tokenValidity = plainLabel(QStringLiteral("gitSetupTokenValidity"));
    m_tokenValidity->setWordWrap(true);
    m_tokenValidity->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont small = m_tokenValidity->font();
    small.setPixelSize(12);
    m_tokenValidity->setFont(small);
    // The 8-pixel dot plus the row's spacing of 10 gives 18, so this line starts under the message
    // and not under the dot.
    m_tokenValidity->setContentsMargins(18, 0, 0, 0);
    box->addWidget(m_tokenValidity);
    content->addWidget(m_tokenBox);
    content->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *close = button(QStringLiteral("gitSetupClose"), t.corvane_action_close(), QStringLiteral("filled"));
    buttons->addWidget(close);
    content->addLayout(buttons);
    layout->addWidget(m_content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    connect(m_check, &QPushButton::clicked, this, &GitSetupDialog::checkAgain);
    connect(close, &QPushButton::clicked, this, &GitSetupDialog::closeRequested);

    // Both calls need all widgets above to exist. The loading flags start as true, so this puts
    // the dialog into its spinner state before any result can arrive.
    showIdentity();
    showTokenStatus();
    // Dropping the task object does not cancel the coroutine. It starts at once, runs up to its
    // first real wait inside this call and goes on by itself afterwards.
    QCoro::Task<void> loading = runIdentityLoad(QPointer<GitSetupDialog>(this), m_sources);
    Q_UNUSED(loading);
    startTokenRun(false);
}

void GitSetupDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The palette is known once the dialog sits in its window.
    m_body->setColor(AppColors::of(this).textSecondary);
}

void GitSetupDialog::checkAgain()
{
    // startTokenRun() sets the flag before it starts the coroutine, so a second call finds it set.
    // The button is hidden during a run as well, but this method is public.
    if (m_tokenChecking)
        return;
    startTokenRun(true);
}

void GitSetupDialog::startTokenRun(bool provideFirst)
{
    // Number, flag and spinner must be set before the coroutine starts: with sources that answer
    // without waiting, it finishes inside the call below. Setting the flag afterwards would then
    // leave the spinner on for good.
    const int run = ++m_run;
    m_tokenChecking = true;
    m_tokenStatus.reset();
    showTokenStatus();
    QCoro::Task<void> running = runTokenCheck(QPointer<GitSetupDialog>(this), m_sources, run, provideFirst);
    Q_UNUSED(running);
}

// Static, with all it needs passed by value: the parameters live in the coroutine's frame, while a
// `this` could dangle after a wait.
QCoro::Task<void> GitSetupDialog::runIdentityLoad(QPointer<GitSetupDialog> dialog, GitTokenSources sources)
{
    std::optional<core::GitIdentity> identity;
    try {
        // Without a function, or when it throws, `identity` stays empty, and showIdentity() treats
        // that like an identity that is not configured.
        if (sources.loadIdentity) {
            QCoro::Task<core::GitIdentity> loading = sources.loadIdentity();
            identity = co_await std::move(loading);
        }
    } catch (...) {
        // Shown as not configured.
        core::BvLogger::info(kIdentityLoadFailedLog + platform::errorText(std::current_exception()));
    }
    // Null once the dialog was deleted during the wait. No run number is needed here, since only
    // the constructor starts this load.
    if (!dialog)
        co_return;
    dialog->m_identityLoading = false;
    dialog->m_identity = identity;
    dialog->showIdentity();
}

QCoro::Task<void> GitSetupDialog::runTokenCheck(QPointer<GitSetupDialog> dialog, GitTokenSources sources, int run,
                                                bool provideFirst)
{
    std::optional<tooling::GitConnectionStatus> status;
    try {
        // The token is provided before the status is read, so that the inspection below sees the
        // newly stored one. When providing throws, the inspection is skipped and the card reports
        // a failed load, even if an older token is stored. The opening run passes false and only
        // inspects what is there.
        if (provideFirst && sources.provideToken) {
            QCoro::Task<void> providing = sources.provideToken();
            co_await std::move(providing);
        }
        if (sources.loadGitTokenStatus) {
            QCoro::Task<tooling::GitConnectionStatus> loading = sources.loadGitTokenStatus();
            status = co_await std::move(loading);
        }
    } catch (...) {
        // The card shows a status that could not be loaded; the error's text is not shown.
        status.reset();
    }
    // A result counts only for the run that is still the newest: if run 1 returned when m_run is
    // 2, it would leave flag, status and spinner to run 2.
    if (!dialog || dialog->m_run != run)
        co_return;
    dialog->m_tokenChecking = false;
    dialog->m_tokenStatus = status;
    dialog->showTokenStatus();
}

void GitSetupDialog::showIdentity()
{
    m_identitySpinner->setVisible(m_identityLoading);
    m_content->setVisible(!m_identityLoading);
    if (m_identityLoading)
        return;
    const AppLocalizations &t = *m_t;
    // Name and e-mail are shown together or not at all: when isConfigured() is false, both read as
    // not set, even if one of them has a text.
    const bool configured = m_identity && m_identity->isConfigured();
    // The folder is asked for on each redraw, and a missing function gives an empty path in the
    // body text.
    const QString root = keptTogether(m_sources.workspaceRoot ? m_sources.workspaceRoot() : QString());
    m_body->setText(configured ? t.local_git_configured_body(root) : t.local_git_not_configured_body(root));
    m_name->setText(configured ? m_identity->name : t.local_value_not_set());
    m_email->setText(configured ? m_identity->email : t.local_value_not_set());
}

void GitSetupDialog::showTokenStatus()
{
    m_tokenSpinner->setVisible(m_tokenChecking);
    m_tokenBox->setVisible(!m_tokenChecking);
    if (m_tokenChecking)
        return;
    const AppLocalizations &t = *m_t;
    // A status that could not be loaded is shown like an invalid token: the dot is not good, and a
    // general text replaces the status's own message.
    m_tokenDot->setGood(m_tokenStatus && m_tokenStatus->valid);
    m_tokenMessage->setText(m_tokenStatus ? m_tokenStatus->message : t.local_status_load_failed());
    // Without a stored token the message stands alone, so the "not stored" wording of
    // gitValidityLabel() is not used in this dialog.
    const bool validity = m_tokenStatus && m_tokenStatus->hasToken;
    m_tokenValidity->setVisible(validity);
    m_tokenValidity->setText(validity ? t.local_token_valid_for(gitValidityLabel(t, *m_tokenStatus, m_sources.now()))
                                      : QString());
}

DialogHandle *openGitSetupDialog(Navigator &navigator, GitTokenSources sources)
{
    // The constructor already starts both loads, so they are under way before the dialog is shown.
    auto *content = new GitSetupDialog(AppLocalizations::of(navigator.routeHost()), std::move(sources));
    DialogOptions options;
    options.identifier = QStringLiteral("gitSetupDialog");
    DialogHandle *handle = navigator.showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(content, &GitSetupDialog::closeRequested, handle, [guard] {
        // Closes without a value, as callers of this dialog only wait for its end.
        if (guard)
            guard->close();
    });
    return handle;
}

QCoro::Task<void> showGitSetupDialog(GitTokenSources sources)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!navigator)
        co_return;
    DialogHandle *handle = openGitSetupDialog(*navigator, std::move(sources));
    // Nothing is awaited between opening the dialog and this line, so the wait is in place before
    // the coroutine first gives up control.
    co_await qCoro(handle, &DialogHandle::finished);
}

QCoro::Task<void> showGitSetupDialog(core::AuthSessionService *session, tooling::DeveloperWorkspaceService *workspace)
{
    GitTokenSources sources = GitTokenSources::from(session, workspace);
    co_await showGitSetupDialog(std::move(sources));
}

} // namespace ui
