/*
 * Runs the dialog that follows one tool operation from its first event to its result. Events from
 * the session go through apply, which records them, derives the finished, succeeded and waiting
 * flags, and calls refresh to bring the widgets in line with that state. The end of the stream
 * goes through handleEnd, which makes a closing event when none stands and sends it down the same
 * path. The result leaves as closeRequested, which showInstallToolDialog turns into closing the
 * dialog's handle and so into the value its caller awaits. Cancelling is just a request to the
 * session; the dialog finishes when the stream reports an outcome or ends.
 */
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"

#include "tooling/install_queue/queue_texts.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_confirm_dialog.h"
#include "ui/dev_setup/dialog_parts/docker_desktop_waiting_banner.h"
#include "ui/dev_setup/dialog_parts/install_cancel_confirm_dialog.h"
#include "ui/dev_setup/dialog_parts/install_log_toggle.h"
#include "ui/dev_setup/dialog_parts/palette_button.h"
#include "ui/dev_setup/install_dialog/install_progress_header.h"
#include "ui/dev_setup/install_dialog/install_progress_step_row.h"
#include "ui/kit/circular_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

using core::DeveloperToolInstallState;
using tooling::InstallProgressStep;
using tooling::ToolInstallProgress;

namespace {

constexpr int kMaxWidth = 620;
constexpr int kCardPadding = 24;
constexpr int kLoadingSize = 28;

// Compares ids by position, so added, removed or reordered steps count as different, while a new
// label or status does not.
bool sameStepIds(const QList<InstallProgressStep> &steps, const QList<InstallProgressStepRow *> &rows)
{
    if (steps.size() != rows.size())
        return false;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (steps[i].id != rows[i]->step().id)
            return false;
    }
    return true;
}

} // namespace

// A scroll area as high as its content wants at its width, so the card fits what it shows and
// scrolls only when the window is too low for it.
class FittingScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Height for width makes the layout ask again at the real width, where wrapped labels may need
    // more lines than the size hint assumed.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QWidget *content = widget();
        if (!content)
            return 0;
        // The frame takes its width on both sides, so the content is measured at what is left and
        // the frame is added back to the height.
        const int inner = width - 2 * frameWidth();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return height + 2 * frameWidth();
    }
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width(), heightForWidth(content.width())};
    }
    // A zero minimum lets the layout make the area lower than its content, which is when it starts
    // to scroll.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The banner and the log box read m_options, not the parameter, which has been moved from by then.
// This relies on m_options being declared before them in the class, since members are initialised
// in declaration order.
InstallToolDialog::InstallToolDialog(QString title, tooling::ToolInstallSession session, const AppLocalizations &t,
                                     Options options, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_session(std::move(session))
    , m_t(t)
    , m_options(std::move(options))
    , m_scroll(new FittingScrollArea)
    , m_message(new QLabel)
    , m_banner(new DockerDesktopWaitingBanner(t, m_options.revealDockerDesktop))
    , m_stepsBlock(new QWidget)
    , m_header(new InstallProgressHeader(t))
    , m_rowsLayout(nullptr)
    , m_loading(new QWidget)
    , m_spinner(nullptr)
    , m_toggle(new InstallLogToggle(t))
    , m_log(new InstallLogBox(m_options.log))
    , m_cancel(new PaletteButton(t.corvane_action_cancel(), PaletteButton::Look::text, &AppColorPalette::danger))
    , m_main(new QPushButton)
{
    setObjectName(QStringLiteral("local-install-dialog"));
    // The content's width without the card's padding: 620 - 2 × 24 = 572.
    auto *column = new DialogColumn(kMaxWidth - 2 * kCardPadding);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(20);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("local-install-dialog-content"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *titleLabel = new QLabel(m_title);
    titleLabel->setObjectName(QStringLiteral("local-install-dialog-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setProperty("corvaneRole", QStringLiteral("title"));
    layout->addWidget(titleLabel);

    m_message->setObjectName(QStringLiteral("local-install-dialog-message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setText(t.local_install_preparing());
    layout->addWidget(m_message);

    m_banner->hide();
    layout->addWidget(m_banner);

    m_stepsBlock->setObjectName(QStringLiteral("local-install-steps"));
    auto *stepsLayout = new QVBoxLayout(m_stepsBlock);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(4);
    stepsLayout->addWidget(m_header);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    stepsLayout->addLayout(m_rowsLayout);
    m_stepsBlock->hide();
    layout->addWidget(m_stepsBlock);

    m_loading->setObjectName(QStringLiteral("local-install-loading"));
    auto *loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 8, 0, 8);
    CircularSpinnerOptions spinner;
    spinner.reducedMotion = m_options.reducedMotion;
    m_spinner = new CircularSpinner(kLoadingSize, std::nullopt, spinner);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(m_spinner);
    loadingLayout->addStretch(1);
    layout->addWidget(m_loading);

    auto *toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->addWidget(m_toggle);
    toggleRow->addStretch(1);
    layout->addLayout(toggleRow);
    m_toggle->hide();
    // Flips the flag and leaves the rest to refresh, which fills in missed log lines before it
    // shows the box.
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_logShown = !m_logShown;
        refresh();
    });

    m_log->hide();
    layout->addWidget(m_log);

    m_scroll->setObjectName(QStringLiteral("local-install-dialog-scroll"));
    m_scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long text wraps; with the horizontal bar
    // switched off there is no sideways scrolling to fall back on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // Must come after setWidget, which turns the content's background filling on. With both fills
    // off, what lies behind the scroll area shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    columnLayout->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("local-install-dialog-cancel"));
    m_cancel->setAccessibleName(t.corvane_action_cancel());
    buttons->addWidget(m_cancel);
    m_main->setObjectName(QStringLiteral("local-install-dialog-close"));
    m_main->setProperty("corvaneButton", QStringLiteral("filled"));
    m_main->setCursor(Qt::PointingHandCursor);
    m_main->setMinimumHeight(36);
    buttons->addWidget(m_main);
    columnLayout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { pressCancel(); });
    // The button also serves as the "Running…" label, so a press counts only once the operation
    // has finished.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_finished)
            Q_EMIT closeRequested(m_succeeded);
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    // Gives the widgets their state before the first event: the preparing message, the loading
    // spinner and a disabled main button. It needs the widgets and layouts above to exist.
    refresh();

    // Without a stream no event could ever finish the dialog, so it is ended as a failure. The
    // timer has the dialog as its context and does not fire once the dialog is gone.
    if (!m_session.progress) {
        // Deferred like every delivery, so the caller has connected before anything happens.
        QTimer::singleShot(0, this, [this] { handleEnd(tooling::queue_texts::noProgressStream); });
        return;
    }
    // A false result means the stream could not be listened to, and the dialog then fails by the
    // deferred call below. The flag also tells the destructor whether there is a subscription of
    // its own to cancel.
    m_listening = m_session.progress->listen(
        this, [this](const ToolInstallProgress &event) { apply(event); },
        [this](const std::optional<QString> &error) { handleEnd(error); });
    if (!m_listening)
        QTimer::singleShot(0, this, [this] { handleEnd(tooling::queue_texts::streamAlreadyListenedTo); });
}

InstallToolDialog::~InstallToolDialog()
{
    // Stops listening only; the operation itself goes on.
    if (m_listening && m_session.progress)
        m_session.progress->cancelSubscription();
}

QString InstallToolDialog::message() const
{
    return m_message->text();
}

void InstallToolDialog::apply(const ToolInstallProgress &event)
{
    m_events.append(event);
    // An event without steps keeps the ones already shown. The changed flag stays set until
    // refreshSteps has used it.
    if (!event.steps.isEmpty() && event.steps != m_steps) {
        m_steps = event.steps;
        m_stepsChanged = true;
    }
    // Both flags are computed anew for each event, so a running event after a cancelled one makes
    // the dialog unfinished again.
    m_succeeded = event.state == DeveloperToolInstallState::success;
    m_finished = m_succeeded || event.state == DeveloperToolInstallState::failure ||
        event.state == DeveloperToolInstallState::cancelled;
    if (event.userActionId == QLatin1String(tooling::kDockerDesktopConfirmActionId))
        m_waitingForDockerDesktop = true;
    else if (m_finished)
        m_waitingForDockerDesktop = false;
    // Comes after the flags and steps are set, because refresh reads nothing but that state.
    refresh();

    // Asked at most once per dialog, however many events call for it. The timer lets this call
    // finish before the question opens.
    if (event.needsDockerDesktopConfirmation() && !m_dockerPromptShown) {
        m_dockerPromptShown = true;
        QTimer::singleShot(0, this, [this] {
            QCoro::connect(showDockerDesktopConfirmDialog(dialogHost(), m_options.revealDockerDesktop), this, [] {});
        });
    }
    // Deferred, so eventApplied below goes out before the request to close.
    if (m_succeeded) {
        QTimer::singleShot(0, this, [this] {
            // A later event may have put the dialog back to running.
            if (m_succeeded)
                Q_EMIT closeRequested(true);
        });
    }
    Q_EMIT eventApplied(static_cast<int>(m_events.size()));
}

void InstallToolDialog::handleEnd(const std::optional<QString> &error)
{
    // The stream is over, so the destructor has nothing left to cancel.
    m_listening = false;
    if (m_finished)
        return;
    // Over without a last word that still stands. The consumers' rule decides: the last final
    // event (a cancel followed by the running lines of work under way), else failed; so the
    // dialog never stays on "Running…".
    tooling::ToolInstallOutcome outcome;
    // Replays the whole history to find the outcome. For cancelled followed by running, the last
    // event is not final and m_finished is false, yet the cancelled event can still be the result.
    for (const ToolInstallProgress &event : std::as_const(m_events))
        outcome.take(event);
    ToolInstallProgress end;
    // An error wins over an earlier final event; that event is used only when the stream ended
    // without one.
    if (!error && outcome.finalEvent()) {
        end = *outcome.finalEvent();
    } else {
        end.state = DeveloperToolInstallState::failure;
        // With an error the message is the prefix followed by its text, otherwise the general
        // failure text.
        end.message =
            error ? tooling::queue_texts::installFailedPrefix + *error : m_t.local_install_queue_status_failure();
    }
    // apply looks at the action id before the finished state, so an id left in a replayed event
    // could set the Docker Desktop wait again.
    end.userActionId.reset();
    // The steps on screen are kept, not those of the replayed event, which may be older.
    end.steps = m_steps;
    apply(end);
}

// Works out the whole view from the members and can be called at any time after construction;
// calling it twice without a change in between adds no log lines and rebuilds no rows.
void InstallToolDialog::refresh()
{
    const QString headline = m_events.isEmpty() ? m_t.local_install_preparing() : m_events.constLast().message;
    if (headline != m_message->text())
        m_message->setText(headline);
    // The banner needs both conditions: an event that carries the confirm action keeps the wait
    // set even when it is final.
    m_banner->setVisible(m_waitingForDockerDesktop && !m_finished);
    refreshSteps();
    // Spins only until the first steps arrive. An operation that reports no steps keeps the
    // spinner until it finishes.
    m_loading->setVisible(m_steps.isEmpty() && !m_finished);
    m_toggle->setVisible(!m_events.isEmpty());
    m_toggle->setLog(m_logShown, static_cast<int>(m_events.size()));
    // Opening the log before the first event shows nothing; the lines are added before the box
    // becomes visible.
    const bool logVisible = m_logShown && !m_events.isEmpty();
    if (logVisible)
        syncLog();
    m_log->setVisible(logVisible);

    m_cancel->setVisible(!m_finished && m_session.canCancel());
    // After a confirmed request the button can stay in view but takes no second press.
    m_cancel->setEnabled(!m_cancelRequested);
    const QString mainText = m_finished ? m_t.corvane_action_close() : m_t.local_action_running();
    if (m_main->text() != mainText) {
        m_main->setText(mainText);
        m_main->setAccessibleName(mainText);
    }
    m_main->setEnabled(m_finished);
    // Message, steps or log may have changed the content's height, so the column's layout is asked
    // to read the area's hint again.
    m_scroll->updateGeometry();
}

void InstallToolDialog::refreshSteps()
{
    // Visibility is set on each call, before the early return, while the rows are touched only
    // after a real change.
    m_stepsBlock->setVisible(!m_steps.isEmpty());
    if (!m_stepsChanged)
        return;
    m_stepsChanged = false;
    m_header->setSteps(m_steps);
    // The same steps in a new state are the common case: the rows stay and repaint.
    if (!sameStepIds(m_steps, m_rows)) {
        // Deleting a row also takes it out of the layout. The list is cleared at once because its
        // pointers no longer point to anything.
        qDeleteAll(m_rows);
        m_rows.clear();
        for (qsizetype i = 0; i < m_steps.size(); ++i) {
            // The divider goes to rows that have a successor: of three steps, the first two get
            // one.
            auto *row = new InstallProgressStepRow(m_steps[i], i + 1 < m_steps.size(), m_t, m_options.reducedMotion,
                                                   m_stepsBlock);
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
        return;
    }
    for (qsizetype i = 0; i < m_steps.size(); ++i)
        m_rows[i]->setStep(m_steps[i], i + 1 < m_steps.size());
}

void InstallToolDialog::syncLog()
{
    // Lines are added only while the log is shown; opening it catches up once.
    while (m_logLines < m_events.size()) {
        // m_logLines is both the number of lines written and the index of the next event. With 5
        // events and 2 lines, events 2, 3 and 4 are appended.
        const ToolInstallProgress &event = m_events[m_logLines];
        m_log->appendLine(event.state, event.message);
        ++m_logLines;
    }
}

void InstallToolDialog::pressCancel()
{
    // Checked again here, not left to the button's state, so a press that no longer applies opens
    // no question.
    if (m_cancelRequested || m_finished || !m_session.canCancel())
        return;
    QCoro::connect(confirmInstallCancel(dialogHost(), m_title), this, [this](bool confirmed) {
        // The answer arrives later, when another confirmation may already have set the flag. As
        // the flag is never cleared, the session is asked to cancel at most once.
        if (!confirmed || m_cancelRequested)
            return;
        // Set before refresh, so the button is already disabled when the session is asked.
        m_cancelRequested = true;
        refresh();
        if (m_session.requestCancel)
            m_session.requestCancel();
    });
}

// The host may be gone by the time a question opens, so it is looked up on each call. Null when
// there is neither a host nor a root navigator.
DialogHost *InstallToolDialog::dialogHost() const
{
    if (m_options.host)
        return m_options.host;
    Navigator *navigator = rootNavigatorKey.currentState();
    return navigator ? navigator->dialogHost() : nullptr;
}

QCoro::Task<std::optional<bool>> showInstallToolDialog(QString title, tooling::ToolInstallSession session,
                                                       InstallToolDialogOptions options)
{
    QPointer<DialogHost> host = options.host;
    if (!host) {
        if (Navigator *navigator = rootNavigatorKey.currentState())
            host = navigator->dialogHost();
    }
    if (!host)
        co_return std::nullopt;
    // Written back so that the dialog's own questions open on the same host as the dialog.
    options.host = host;
    // The host sits on the window's route host, which carries the table in effect.
    const AppLocalizations &t = AppLocalizations::of(host->parent());
    auto *dialog = new InstallToolDialog(std::move(title), std::move(session), t, std::move(options));
    DialogOptions dialogOptions;
    // A tap outside would otherwise remove the dialog without its closeRequested result.
    dialogOptions.barrierDismissible = false;
    dialogOptions.identifier = QStringLiteral("local-install-tool-dialog");
    DialogHandle *handle = host->showDialog(dialog, dialogOptions);
    // The guard turns null when the handle is deleted, so the close request below never reaches a
    // dead handle.
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(dialog, &InstallToolDialog::closeRequested, handle, [guard](bool succeeded) {
        if (guard)
            guard->close(succeeded);
    });
    const QVariant result = co_await dialogResult(guard);
    // Only a bool counts as an answer. Another value, such as an empty one, becomes no result,
    // which keeps a removed dialog apart from one closed with false.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace ui
