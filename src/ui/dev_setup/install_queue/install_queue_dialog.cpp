/*
 * Shows the install queue as a scrolling list of rows and leads on to the detail dialog of a
 * chosen task. Changes arrive on two paths: the queue's signal makes rebuild() replace the rows,
 * while a task's own signal lets its row refresh itself and the dialog then refits the list's
 * height. Row buttons act on the queue, and the list follows from the queue's next signal. The
 * coroutine at the end shows the dialog, waits for it to close and opens the detail dialog only if
 * a row was pressed.
 */
#include "ui/dev_setup/install_queue/install_queue_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/dev_setup/install_queue/install_queue_dialog_parts.h"
#include "ui/dev_setup/install_queue/install_task_status.h"
#include "ui/kit/eliding_label.h"
#include "ui/kit/pill.h"
#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace ui {

namespace {

constexpr int kDialogWidth = 540;
constexpr int kCardPadding = 24;
// Rows beyond this height scroll; fitList() applies the limit.
constexpr int kListMaxHeight = 380;
constexpr int kRowGap = 8;
constexpr int kIconBox = 26;

// The dash is part of the rule: shownToolIds() finds rows by this prefix, and the buttons inside a
// row have names such as "installQueueRowCancel", which must not match.
const QString kRowPrefix = QStringLiteral("installQueueRow-");

// The button shows only an icon, so the tooltip text doubles as its accessible name. It is
// returned without a parent; the layout that takes it provides one.
QToolButton *iconButton(const QString &objectName, const QString &icon, const QColor &color, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAccessibleName(tooltip);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(paintMaterialIcon(icon, 20, color)));
    button->setIconSize(QSize(20, 20));
    return button;
}

// One task: icon, label, status and its one action; below, a running bar and the last message.
// It follows its task by itself; the dialog only adds and drops rows.
class InstallQueueTaskRow : public QAbstractButton
{
public:
    InstallQueueTaskRow(tooling::ToolInstallTaskPtr task, QWidget *parent)
        : QAbstractButton(parent)
        , m_task(std::move(task))
    {
        // The part after the prefix is read back by shownToolIds(), so it must stay the bare
        // executable id.
        setObjectName(kRowPrefix + m_task->tool().executable);
        setAccessibleName(m_task->label());
        setCursor(Qt::PointingHandCursor);
        const AppLocalizations &t = AppLocalizations::of(parent);
        const AppColorPalette &colors = AppColors::of(parent);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 8, 10);
        layout->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        const QString id = m_task->tool().executable;
        auto *icon =
            new AssetOrIcon(toolAssetPathForExecutable(id), toolIconForExecutable(id), kIconBox, colors.textSecondary);
        icon->setFixedSize(kIconBox, kIconBox);
        // The row itself is the button. Its icon, label, pill, bar and message let the mouse
        // through so that a press on them counts as a press on the row; only the cancel and remove
        // buttons take their own clicks.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(icon);
        auto *label = new ElidingLabel(m_task->label(), 1);
        label->setObjectName(QStringLiteral("installQueueRowLabel"));
        label->setTextStyle(14, QFont::DemiBold);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(label, 1, Qt::AlignVCenter);
        m_pill = makeInstallTaskStatusPill(t, colors, *m_task);
        m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(m_pill);
        m_cancel = iconButton(QStringLiteral("installQueueRowCancel"), QStringLiteral("stop_circle"), colors.danger,
                              t.corvane_action_cancel());
        m_remove = iconButton(QStringLiteral("installQueueRowRemove"), QStringLiteral("close"), colors.textSecondary,
                              t.local_install_queue_remove());
        top->addWidget(m_cancel);
        top->addWidget(m_remove);
        layout->addLayout(top);

        RoundedProgressBar::Options barOptions;
        barOptions.height = 4;
        m_progress = new RoundedProgressBar(barOptions);
        m_progress->setObjectName(QStringLiteral("installQueueRowProgress"));
        // The bar is given no fraction here or later; refresh() only shows or hides it.
        m_progress->setValue(std::nullopt);
        m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_progress);

        m_message = new ElidingLabel(QString(), 2);
        m_message->setObjectName(QStringLiteral("installQueueRowMessage"));
        m_message->setTextStyle(12, QFont::Normal);
        m_message->setColor(colors.textSecondary);
        m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_message);

        // The row subscribes here, in its constructor, and so before the dialog connects to the
        // same task in rebuild(). Qt calls slots in the order of connection, so the row is up to
        // date when the dialog measures it.
        connect(m_task.get(), &tooling::ToolInstallTask::changed, this, [this] { refresh(); });
        refresh();
    }

    const tooling::ToolInstallTaskPtr &task() const { return m_task; }
    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *removeButton() const { return m_remove; }

    // The three size methods pass on what the row's layout needs, so that a shown or hidden
    // message or bar changes the height that fitList() adds up.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // QAbstractButton leaves painting to its subclasses, so the whole box is drawn here. The child
    // widgets paint themselves on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorPalette &colors = AppColors::of(this);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(box, colors.panel);
        // The outline depends on the hover state, which is why the enter and leave handlers ask
        // for a repaint.
        painter.setPen(QPen(underMouse() ? colors.borderStrong : colors.border, 1));
        painter.drawPath(box);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // Brings every changing part in line with the task; it runs once from the constructor and then
    // on each change. Cancel and remove exclude each other: an active task can be cancelled, any
    // other can be removed. A task that is active but not yet running has the cancel button and no
    // bar.
    void refresh()
    {
        updateInstallTaskStatusPill(m_pill, AppLocalizations::of(this), AppColors::of(this), *m_task);
        const bool active = m_task->isActive();
        m_cancel->setVisible(active);
        m_remove->setVisible(!active);
        m_progress->setVisible(m_task->status() == tooling::ToolInstallTaskStatus::running);
        const std::optional<QString> message = m_task->lastMessage();
        m_message->setText(message.value_or(QString()));
        // A missing message hides the label entirely, so it takes no height in the row. A message
        // that is present but empty keeps it.
        m_message->setVisible(message.has_value());
        // Tells the surrounding layout that the row's size hint may have changed.
        updateGeometry();
    }

    tooling::ToolInstallTaskPtr m_task;
    // The widgets below are children of the row through its layouts and are deleted with it. They
    // are set in the constructor before the first refresh().
    Pill *m_pill;
    QToolButton *m_cancel;
    QToolButton *m_remove;
    RoundedProgressBar *m_progress;
    ElidingLabel *m_message;
};

} // namespace

// Creates the fixed frame of the dialog: header, empty notice, list and footer. The parent serves
// the lookup of texts and colours during construction, so a caller may detach the widget
// afterwards, as showInstallQueueDialog() does.
InstallQueueDialog::InstallQueueDialog(tooling::ToolInstallQueueService &queue, QWidget *parent)
    : QWidget(parent)
    , m_queue(&queue)
    , m_list(new QScrollArea)
    , m_empty(new QFrame)
    , m_clearFinished(new QPushButton)
{
    setObjectName(QStringLiteral("installQueueContent"));
    const AppLocalizations &t = AppLocalizations::of(parent ? parent : this);
    const AppColorPalette &colors = AppColors::of(parent ? parent : this);

    // The column is 540 - 2 * 24 = 492 px wide; fitList() measures the rows at the same width.
    QVBoxLayout *layout = addInstallQueueDialogColumn(this, kDialogWidth - 2 * kCardPadding, 0);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(paintMaterialIcon(QStringLiteral("download"), 24, colors.primary, devicePixelRatioF()));
    header->addWidget(icon);
    auto *title = new QLabel(t.local_install_queue_title());
    title->setObjectName(QStringLiteral("installQueueTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    QToolButton *close = iconButton(QStringLiteral("installQueueClose"), QStringLiteral("close"), colors.textSecondary,
                                    t.corvane_action_close());
    header->addWidget(close);
    layout->addLayout(header);
    layout->addSpacing(16);

    m_empty->setObjectName(QStringLiteral("installQueueEmpty"));
    m_empty->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(16, 20, 16, 20);
    auto *emptyText = new QLabel(t.local_install_queue_empty());
    emptyText->setObjectName(QStringLiteral("installQueueEmptyText"));
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setProperty("corvaneRole", QStringLiteral("secondary"));
    emptyLayout->addWidget(emptyText);
    layout->addWidget(m_empty);

    m_list->setObjectName(QStringLiteral("installQueueList"));
    m_list->setProperty("corvaneScroll", QStringLiteral("plain"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows' container takes the width of the viewport, so rows never need to scroll sideways
    // and the horizontal bar can stay off.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list);

    m_clearFinished->setObjectName(QStringLiteral("installQueueClearFinished"));
    m_clearFinished->setText(t.local_install_queue_clear_finished());
    m_clearFinished->setAccessibleName(m_clearFinished->text());
    m_clearFinished->setProperty("corvaneButton", QStringLiteral("text"));
    m_clearFinished->setCursor(Qt::PointingHandCursor);
    m_clearFinished->setIcon(QIcon(paintMaterialIcon(QStringLiteral("clear_all"), 18, colors.primary)));
    m_clearFinished->setIconSize(QSize(18, 18));
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_clearFinished);
    layout->addSpacing(12);
    layout->addLayout(footer);

    // The dialog does not close itself. It only signals the wish, and the code that holds the
    // handle closes it.
    connect(close, &QToolButton::clicked, this, &InstallQueueDialog::closeRequested);
    // The queue is not owned here and may be destroyed first; m_queue is then null and the press
    // does nothing.
    connect(m_clearFinished, &QPushButton::clicked, this, [this] {
        if (m_queue)
            m_queue->clearFinished();
    });
    connect(&queue, &tooling::ToolInstallQueueService::changed, this, [this] { rebuild(); });
    // The first fill comes after the widgets it shows and hides have been configured.
    rebuild();
}

// Reads the ids from the widgets rather than from the queue, so it reports what the list holds. A
// row named "installQueueRow-git" gives "git".
QStringList InstallQueueDialog::shownToolIds() const
{
    QStringList ids;
    // isHidden() asks whether the list was hidden explicitly. Unlike a check for visibility, it
    // also works while the dialog itself is not on screen.
    if (m_list->isHidden() || !m_list->widget())
        return ids;
    // The search goes down into the rows, where the cancel and remove buttons are QAbstractButtons
    // too. The pattern repeats kRowPrefix and must change with it.
    const QList<QAbstractButton *> rows =
        m_list->widget()->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^installQueueRow-")));
    for (const QAbstractButton *row : rows)
        ids << row->objectName().mid(kRowPrefix.size());
    return ids;
}

// Replaces the whole container of rows with a new one made from the queue's present tasks, then
// restores the scroll position. Rows are not reused, so anything kept in a row is lost whenever
// the queue signals a change.
void InstallQueueDialog::rebuild()
{
    // A queue that has gone away counts as an empty one, so the dialog falls back to its empty
    // notice.
    const QList<tooling::ToolInstallTaskPtr> tasks = m_queue ? m_queue->tasks() : QList<tooling::ToolInstallTaskPtr>();
    // Taken before the container is replaced, because the scroll bar then belongs to the new
    // content.
    const int offset = m_list->verticalScrollBar()->value();

    // Parented before the rows are made, since they read the table and palette from above, but
    // not yet the list's: children made under a widget on screen stay hidden until a later
    // turn, and a layout does not count them, so the list would be measured empty.
    auto *rows = new QWidget(m_list);
    rows->setObjectName(QStringLiteral("installQueueRows"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);
    // The lambdas below capture the task by value. The loop variable refers into the local list,
    // which ends with this method.
    for (const tooling::ToolInstallTaskPtr &task : tasks) {
        auto *row = new InstallQueueTaskRow(task, rows);
        layout->addWidget(row);
        connect(row, &QAbstractButton::clicked, this, [this, task] { Q_EMIT openRequested(task); });
        // No asker is handed over, so the user's answer still counts if this dialog closes while
        // the question is open.
        connect(row->cancelButton(), &QToolButton::clicked, this,
                [this, task] { confirmAndCancelInstallTask(task, m_queue); });
        connect(row->removeButton(), &QToolButton::clicked, this, [this, task] {
            if (m_queue)
                m_queue->remove(task);
        });
        // A task that finishes changes which rows offer "Clear finished"; a row that gains its
        // message or loses its bar changes the height the list needs. The row has updated
        // itself by then: it subscribed first.
        connect(task.get(), &tooling::ToolInstallTask::changed, rows, [this] {
            if (m_queue)
                m_clearFinished->setVisible(m_queue->activeCount() < m_queue->tasks().size());
            fitList();
        });
    }
    // Takes up spare height, so the rows stay at the top when the viewport is taller than they
    // are.
    layout->addStretch(1);
    // The scroll area deletes its previous widget here, and with it the old rows and the
    // connections that use the old container as their context.
    m_list->setWidget(rows);
    // fitList() reads the list's current widget, so it has to come after setWidget().
    fitList();
    m_list->setVisible(!tasks.isEmpty());
    m_empty->setVisible(tasks.isEmpty());
    // Offered only while at least one task is no longer active. With three tasks and one active, 1
    // < 3 shows the button; with none at all, 0 < 0 hides it.
    m_clearFinished->setVisible(m_queue && m_queue->activeCount() < tasks.size());

    QScrollBar *bar = m_list->verticalScrollBar();
    // The new content has no scroll range until it is laid out, so the old offset is set once the
    // range changes. It is capped at the new end: an offset of 200 with a maximum of 120 gives
    // 120. Using the new container as context drops a pending restore when the next rebuild
    // replaces it.
    connect(
        bar, &QScrollBar::rangeChanged, rows, [bar, offset](int, int maximum) { bar->setValue(qMin(offset, maximum)); },
        Qt::SingleShotConnection);
    updateGeometry();
}

// Sets the list exactly as high as its rows need at the column's width, between 1 and 380 px. Rows
// needing 200 px give a list of 200 px without a bar; rows needing 600 px give 380 px and a bar.
void InstallQueueDialog::fitList()
{
    QWidget *rows = m_list->widget();
    // Before the first rebuild() the list has no widget to measure.
    if (!rows || !rows->layout())
        return;
    const int height = rows->layout()->totalHeightForWidth(kDialogWidth - 2 * kCardPadding);
    m_list->setFixedHeight(qBound(1, height, kListMaxHeight));
    // A list that fits shows no scroll bar, not even for the rounding of a wrapped line.
    m_list->setVerticalScrollBarPolicy(height > kListMaxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Runs the list dialog and, if a row was pressed, the detail dialog after it. The returned task
// therefore ends only when the last of the two has closed.
QCoro::Task<void> showInstallQueueDialog(QPointer<QWidget> context, tooling::ToolInstallQueueService *queue,
                                         InstallTaskDetailDialog::Options detailOptions)
{
    Navigator *navigator = rootNavigatorKey.currentState();
    // Resolved before the check below, so a null argument is an error only when no queue is
    // registered either.
    queue = installQueueOrDefault(queue);
    if (!context || !navigator || !queue)
        co_return;

    // The route host is the parent during construction alone, because texts and colours are looked
    // up through it. The content is then detached and handed to the navigator without a parent.
    auto *content = new InstallQueueDialog(*queue, navigator->routeHost());
    content->setParent(nullptr);
    DialogOptions options;
    options.identifier = QStringLiteral("installQueueDialog");
    DialogHandle *handle = navigator->showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    // Carries the pressed task from the slot to the code after the wait. Both sides share
    // ownership, so neither depends on the other's lifetime.
    auto chosen = std::make_shared<tooling::ToolInstallTaskPtr>();
    QObject::connect(content, &InstallQueueDialog::closeRequested, handle, [guard] {
        if (guard)
            guard->close();
    });
    // The choice is stored before the handle is closed, because closing is what lets the waiting
    // coroutine go on and read it.
    QObject::connect(content, &InstallQueueDialog::openRequested, handle,
                     [guard, chosen](const tooling::ToolInstallTaskPtr &task) {
                         *chosen = task;
                         if (guard)
                             guard->close();
                     });

    co_await dialogResult(handle);
    const tooling::ToolInstallTaskPtr task = *chosen;
    // No task means the dialog was simply closed. The context is checked again because it may have
    // been destroyed during the wait.
    if (!task || !context)
        co_return;
    co_await showInstallTaskDetailDialog(context, task, queue, detailOptions);
}

} // namespace ui
