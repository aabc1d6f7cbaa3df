/*
 * Shows one install task live, with its status, last message and log, and offers cancelling and,
 * after a failure, help by mail. What is on screen is derived in refresh() from the task and a few
 * members: the log choice, the busy flag and the path of the debug report. Actions change one of
 * these and call refresh() again. Slower work runs in coroutines that hold the dialog through a
 * QPointer and test it after each wait, because the user may close it meanwhile.
 */
#include "ui/dev_setup/install_queue/install_task_detail_dialog.h"

#include "core/di.h"
#include "core/logger.h"
#include "platform/url_opener.h"
#include "tooling/support/support_debug_service.h"
#include "tooling/support/support_names.h"
#include "tooling/support/support_texts.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_waiting_banner.h"
#include "ui/dev_setup/dialog_parts/tinted_box.h"
#include "ui/dev_setup/install_queue/install_queue_dialog_parts.h"
#include "ui/dev_setup/install_queue/install_task_log.h"
#include "ui/dev_setup/install_queue/install_task_status.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/pill.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The content column gets 620 - 2 * 24 = 572 px.
constexpr int kDialogWidth = 620;
constexpr int kCardPadding = 24;
constexpr int kIconSize = 26;
constexpr int kIconBox = 32;

// Compared with the id of the action a task is waiting for; only an exact match shows the Docker
// Desktop banner.
const QString kDockerConfirmAction = QStringLiteral("docker-desktop-confirm");
const QString kHelpFailedLog = QStringLiteral("[InstallQueue] the debug report could not be prepared");
const QString kRevealFailedLog = QStringLiteral("[InstallQueue] the debug report could not be shown");

// Shows a short message in the app's main window. Without a messenger the text is dropped
// silently.
void showNotice(const QString &text)
{
    if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState()) {
        SnackBarRequest request;
        request.text = text;
        messenger->showSnackBar(request);
    }
}

// A service handed in wins over the registered one. Both callers call this inside their try block,
// so whatever the lookup throws ends in their log and a notice.
const tooling::SupportDebugService &supportService(const tooling::SupportDebugService *given)
{
    if (given)
        return *given;
    return core::di.get<tooling::SupportDebugService>();
}

// The help panel's box: the warning colour at 10 % with its outline at 40 %.
class HelpPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintTintedBox(painter, rect(), AppColors::of(this).warning, 0.10, 0.40, 10);
    }
};

QPushButton *button(const QString &objectName, const QString &text, const char *look)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // A null look leaves the property unset, and the button keeps the default style.
    if (look)
        button->setProperty("corvaneButton", QString::fromLatin1(look));
    return button;
}

// The path is a copy held by the coroutine, so it stays valid if the dialog that stored it is
// closed during the wait.
QCoro::Task<void> revealDebugFile(QPointer<InstallTaskDetailDialog> self, QString path,
                                  const tooling::SupportDebugService *support)
{
    // Stays false when the call throws, so an exception and a plain refusal lead to the same
    // notice.
    bool shown = false;
    try {
        shown = co_await supportService(support).revealInFileManager(path);
    } catch (...) {
        core::BvLogger::error(kRevealFailedLog, std::current_exception());
    }
    if (!shown && self)
        showNotice(AppLocalizations::of(self).local_install_help_reveal_failed());
}

} // namespace

// An explicit choice by the user always wins; without one the log is open only for a failed task.
// So no choice with a failure gives true, and a choice of false with a failure gives false.
bool installLogVisible(std::optional<bool> userChoice, tooling::ToolInstallTaskStatus status)
{
    return userChoice.value_or(status == tooling::ToolInstallTaskStatus::failure);
}

// Writes the debug report, then opens a mail that refers to it. It starts with m_helpBusy already
// set by requestHelp() and clears it at the end, whether the steps succeeded or not.
QCoro::Task<void> runGetHelp(QPointer<InstallTaskDetailDialog> self, tooling::ToolInstallTaskPtr task,
                             const tooling::SupportDebugService *support)
{
    try {
        const tooling::SupportDebugService &service = supportService(support);
        // The report has to exist first, since the mail is built from its path.
        const QString path = co_await service.writeDebugReport(*task);
        // Leaving early without clearing the busy flag is fine here: the flag went away with the
        // dialog.
        if (!self)
            co_return;
        // Stored before the mail is opened, so the button that reveals the file appears even when
        // no mail program starts.
        self->m_debugReportPath = path;
        self->refresh();
        // The support e-mail is ours, not a link from outside: it goes to the system's handler
        // directly, as the only "mailto:" the app opens.
        const QUrl mail = service.buildMailtoUri(path, *task);
        // The dialog is tested again after open(), which may run the event loop and let the user
        // close it.
        if (!platform::UrlOpener::open(mail) && self)
            showNotice(AppLocalizations::of(self).local_install_help_mail_failed());
    } catch (...) {
        core::BvLogger::error(kHelpFailedLog, std::current_exception());
        if (self)
            showNotice(AppLocalizations::of(self).local_install_help_file_failed());
    }
    // Reached after success and after a caught exception alike. Without it the help button would
    // stay disabled after the first press.
    if (self) {
        self->m_helpBusy = false;
        self->refresh();
    }
}

// Creates every part once, including those that are hidden at first, and leaves their state to the
// refresh() at the end. As in the list dialog, the parent is needed for looking up texts and
// colours and may be removed afterwards.
InstallTaskDetailDialog::InstallTaskDetailDialog(tooling::ToolInstallTaskPtr task,
                                                 tooling::ToolInstallQueueService *queue, Options options,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_task(std::move(task))
    , m_queue(queue)
    , m_options(options)
{
    setObjectName(QStringLiteral("installTaskDetailContent"));
    const QWidget *source = parent ? parent : this;
    const AppLocalizations &t = AppLocalizations::of(source);
    const AppColorPalette &colors = AppColors::of(source);

    QVBoxLayout *layout = addInstallQueueDialogColumn(this, kDialogWidth - 2 * kCardPadding, 14);
    // The returned layout sits on the inner column widget, not on this dialog, so its parent
    // widget is that column.
    QWidget *column = layout->parentWidget();

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    const QString id = m_task->tool().executable;
    auto *icon =
        new AssetOrIcon(toolAssetPathForExecutable(id), toolIconForExecutable(id), kIconSize, colors.textSecondary);
    // The box keeps a fixed 32 px place in the header and centres the 26 px picture in it.
    auto *iconBox = new QWidget;
    iconBox->setFixedSize(kIconBox, kIconBox);
    auto *iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    header->addWidget(iconBox);
    auto *label = new ElidingLabel(m_task->label(), 1);
    label->setObjectName(QStringLiteral("installTaskDetailLabel"));
    label->setTextStyle(18, QFont::ExtraBold);
    header->addWidget(label, 1, Qt::AlignVCenter);
    m_pill = makeInstallTaskStatusPill(t, colors, *m_task);
    header->addWidget(m_pill);
    layout->addLayout(header);

    RoundedProgressBar::Options barOptions;
    barOptions.height = 5;
    m_progress = new RoundedProgressBar(barOptions);
    m_progress->setObjectName(QStringLiteral("installTaskDetailProgress"));
    m_progress->setValue(std::nullopt);
    layout->addWidget(m_progress);

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("installTaskDetailMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // Lets the user select and copy the message, for example an error text.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    m_dockerBanner = new DockerDesktopWaitingBanner(t, {}, column);
    layout->addWidget(m_dockerBanner);

    m_helpPanel = new HelpPanel;
    m_helpPanel->setObjectName(QStringLiteral("installTaskHelpPanel"));
    auto *help = new QVBoxLayout(m_helpPanel);
    help->setContentsMargins(14, 12, 14, 12);
    help->setSpacing(10);
    auto *hint = new QLabel(t.local_install_help_hint(tooling::support_names::supportAddress));
    hint->setObjectName(QStringLiteral("installTaskHelpHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    help->addWidget(hint);
    // The buttons sit in a widget of their own because the flow layout is installed on a widget
    // rather than nested in the panel's layout.
    auto *helpButtons = new QWidget;
    auto *flow = new FlowLayout(8, 8, helpButtons);
    m_helpButton = button(QStringLiteral("installTaskHelpAction"), t.local_install_help_action(), "filled");
    m_helpButton->setIcon(QIcon(paintMaterialIcon(QStringLiteral("support_agent"), 18, Qt::white)));
    m_helpButton->setIconSize(QSize(18, 18));
    m_revealButton = button(QStringLiteral("installTaskHelpRevealFile"), t.local_install_help_reveal_file(), nullptr);
    m_revealButton->setIcon(QIcon(paintMaterialIcon(QStringLiteral("folder_open"), 18, colors.textPrimary)));
    m_revealButton->setIconSize(QSize(18, 18));
    flow->addWidget(m_helpButton);
    flow->addWidget(m_revealButton);
    help->addWidget(helpButtons);
    layout->addWidget(m_helpPanel);

    // Keeps the toggle's place between the help panel and the log. The toggle is made anew on each
    // refresh, and adding it to the main layout would put it at the bottom.
    m_toggleSlot = new QVBoxLayout;
    m_toggleSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_toggleSlot);

    // Starts empty; refresh() fills it the first time the log is to be seen.
    m_logBox = new TaskLogBox;
    layout->addWidget(m_logBox);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancelButton = button(QStringLiteral("installTaskDetailCancel"), t.corvane_action_cancel(), "text");
    m_cancelButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(colors.danger.name(QColor::HexRgb)));
    QPushButton *close = button(QStringLiteral("installTaskDetailClose"), t.corvane_action_close(), "filled");
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_helpButton, &QPushButton::clicked, this, &InstallTaskDetailDialog::requestHelp);
    connect(m_revealButton, &QPushButton::clicked, this, &InstallTaskDetailDialog::requestRevealDebugFile);
    connect(m_cancelButton, &QPushButton::clicked, this, &InstallTaskDetailDialog::requestCancel);
    connect(close, &QPushButton::clicked, this, &InstallTaskDetailDialog::closeRequested);
    // A task removed from the queue meanwhile stays as it was last told.
    connect(m_task.get(), &tooling::ToolInstallTask::changed, this, &InstallTaskDetailDialog::refresh);
    // Sets the first state of all parts, as the task need not signal a change after the dialog
    // opens.
    refresh();
}

// Stores the opposite of what is in effect now, because there may be no earlier choice to flip. On
// a failed task whose log opened by itself, the first press stores false and closes it.
void InstallTaskDetailDialog::toggleLog()
{
    m_logChoice = !isLogVisible();
    refresh();
}

void InstallTaskDetailDialog::requestHelp()
{
    // The mail handler may run the event loop while it starts the mail program; a second press
    // meanwhile must not write a second report.
    if (m_helpBusy)
        return;
    // Set and shown before the coroutine starts, since that runs at once up to its first wait.
    m_helpBusy = true;
    refresh();
    // The returned task is dropped and the work goes on by itself, which is why it gets a weak
    // pointer to the dialog and handles its own errors.
    runGetHelp(QPointer<InstallTaskDetailDialog>(this), m_task, m_options.support);
}

void InstallTaskDetailDialog::requestRevealDebugFile()
{
    // There is nothing to reveal until a report has been written.
    if (!m_debugReportPath)
        return;
    revealDebugFile(QPointer<InstallTaskDetailDialog>(this), *m_debugReportPath, m_options.support);
}

void InstallTaskDetailDialog::requestCancel()
{
    // The dialog names itself as the asker, so a yes given after it has closed no longer cancels
    // the task.
    confirmAndCancelInstallTask(m_task, m_queue, QPointer<QObject>(this));
}

// Replaces the toggle with a new one, since its look depends on whether the log is open and on the
// number of lines.
void InstallTaskDetailDialog::rebuildLogToggle(bool visible)
{
    if (m_logToggle) {
        // The old toggle may be the very button whose click led here through toggleLog(), so it
        // must not be deleted at once. It is hidden straight away, which takes it out of the
        // layout, and deleted when control returns to the event loop.
        m_logToggle->hide();
        m_logToggle->deleteLater();
        m_logToggle = nullptr;
    }
    // An empty log needs no toggle. The pointer is already null then, so the next call finds
    // nothing to remove.
    if (m_task->log().isEmpty())
        return;
    m_logToggle =
        makeInstallLogToggle(AppLocalizations::of(this), AppColors::of(this), visible, int(m_task->log().size()));
    m_toggleSlot->addWidget(m_logToggle, 0, Qt::AlignLeft);
    connect(m_logToggle, &QPushButton::clicked, this, &InstallTaskDetailDialog::toggleLog);
}

// Derives the visible state from the task and the dialog's own members. It may be called at any
// time and as often as needed, and each action ends here instead of changing widgets itself.
void InstallTaskDetailDialog::refresh()
{
    const AppLocalizations &t = AppLocalizations::of(this);
    const tooling::ToolInstallTaskStatus status = m_task->status();
    const bool running = status == tooling::ToolInstallTaskStatus::running;
    const bool failed = status == tooling::ToolInstallTaskStatus::failure;

    updateInstallTaskStatusPill(m_pill, t, AppColors::of(this), *m_task);
    m_progress->setVisible(running);
    // Until the task has reported something, a general "preparing" text stands in its place.
    m_message->setText(m_task->lastMessage().value_or(t.local_install_preparing()));
    // Both conditions are needed: a pending action left on a task that no longer runs does not
    // show the banner.
    m_dockerBanner->setVisible(running && m_task->pendingUserActionId() == kDockerConfirmAction);

    m_helpPanel->setVisible(failed);
    m_helpButton->setEnabled(!m_helpBusy);
    // The button appears once a report has been written in this dialog; the panel around it is
    // still shown for a failed task only.
    m_revealButton->setVisible(m_debugReportPath.has_value());

    // An empty log stays hidden even when the user or a failure asks for it, in step with the
    // missing toggle.
    const bool logVisible = isLogVisible() && !m_task->log().isEmpty();
    rebuildLogToggle(logVisible);
    // The box is refilled only when it is to be seen and the line count differs from the last
    // fill. If it was closed at 10 lines and the log has grown to 25, opening it again finds 25
    // against 10 and loads all entries.
    if (logVisible && m_shownLogSize != m_task->log().size()) {
        m_logBox->setEntries(m_task->log());
        m_shownLogSize = m_task->log().size();
    }
    m_logBox->setVisible(logVisible);

    m_cancelButton->setVisible(m_task->isActive());
    updateGeometry();
}

// Shows the dialog and ends when it has closed, so a caller that awaits it is held for as long as
// the details are open.
QCoro::Task<void> showInstallTaskDetailDialog(QPointer<QWidget> context, tooling::ToolInstallTaskPtr task,
                                              tooling::ToolInstallQueueService *queue,
                                              InstallTaskDetailDialog::Options options)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    queue = installQueueOrDefault(queue);
    if (!context || !navigator || !task)
        co_return;

    // Parented to the route host only while it is being built, for the lookup of texts and
    // colours, then detached for showDialog().
    auto *content = new InstallTaskDetailDialog(task, queue, options, navigator->routeHost());
    content->setParent(nullptr);
    DialogOptions dialogOptions;
    dialogOptions.identifier = QStringLiteral("installTaskDetailDialog");
    DialogHandle *handle = navigator->showDialog(content, dialogOptions);
    // The handle may delete itself before a late close request arrives; the guard makes that
    // request harmless.
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(content, &InstallTaskDetailDialog::closeRequested, handle, [guard] {
        if (guard)
            guard->close();
    });
    co_await dialogResult(handle);
}

} // namespace ui
