/*
 * Shows a list of choices on a card above a barrier widget that covers the whole window. open()
 * creates the barrier, whose constructor fills and places the card and takes the focus. A press
 * beside the card, Esc and a resize of the window end in dismiss(); a click on an entry goes
 * through choose(), which dismisses the menu first and delivers the identifier from a zero timer.
 * MenuButton holds its menu in a QPointer, which becomes null once the menu is deleted, so it
 * opens one menu at a time.
 */
#include "ui/kit/popup_menu.h"

#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kWindowMargin = 8;
constexpr int kAnchorGap = 4;
constexpr int kMinimumWidth = 200;

} // namespace

PopupMenu::PopupMenu(QWidget *window, QWidget *anchor, const QList<PopupMenuEntry> &entries)
    : QWidget(window)
    , m_anchor(anchor)
    , m_card(new QFrame(this))
{
    setObjectName(QStringLiteral("corvanePopupMenuBarrier"));
    setFocusPolicy(Qt::StrongFocus);
    m_card->setObjectName(QStringLiteral("corvanePopupMenu"));
    m_card->setProperty("corvaneDialogCard", true);
    // Lifted off the rows it covers.
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_card->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    for (const PopupMenuEntry &entry : entries) {
        auto *item = new QPushButton(entry.label, m_card);
        item->setObjectName(entry.identifier);
        item->setAccessibleName(entry.label);
        item->setProperty("corvaneButton", QStringLiteral("menu"));
        item->setFocusPolicy(Qt::StrongFocus);
        // The handler keeps its own copy, because entry refers to the caller's list, which may be
        // gone by the time of the click.
        const QString identifier = entry.identifier;
        connect(item, &QPushButton::clicked, this, [this, identifier] { choose(identifier); });
        layout->addWidget(item);
    }
    window->installEventFilter(this);
    // The barrier takes the window's size once and does not follow it; eventFilter() closes the
    // menu on a resize.
    setGeometry(window->rect());
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

PopupMenu *PopupMenu::open(QWidget *anchor, const QList<PopupMenuEntry> &entries, QObject *context,
                           std::function<void(const QString &)> onChosen)
{
    // Callers must expect null. A menu that is returned belongs to the window and deletes itself
    // after dismiss(), so it should be held in a QPointer.
    if (!anchor || entries.isEmpty())
        return nullptr;
    auto *menu = new PopupMenu(anchor->window(), anchor, entries);
    // Set after the constructor has shown the menu, which is early enough: a click arrives only
    // through the event loop.
    menu->m_context = context;
    menu->m_onChosen = std::move(onChosen);
    return menu;
}

void PopupMenu::place()
{
    QWidget *window = parentWidget();
    const QSize hint = m_card->sizeHint().expandedTo(QSize(kMinimumWidth, 0));
    // Without an anchor, an empty rectangle near the window's top right corner takes its place.
    QRect anchorRect(QPoint(window->width() - kWindowMargin, kWindowMargin), QSize(0, 0));
    if (m_anchor)
        anchorRect = QRect(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
    // Under the anchor, its right edges aligned; above it when the window has no room below.
    int x = anchorRect.right() + 1 - hint.width();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. An anchor at y 100 with
    // a height of 34 has its bottom at 133, so the card starts at 133 + 1 + 4 = 138.
    int y = anchorRect.bottom() + 1 + kAnchorGap;
    if (y + hint.height() > window->height() - kWindowMargin)
        y = anchorRect.top() - kAnchorGap - hint.height();
    // The inner qMax keeps the upper bound from dropping below the lower one when the card is
    // larger than the window. At a window width of 180 and a card width of 200 it would be -28;
    // with it, the card starts at 8 and runs over the right edge.
    x = qBound(kWindowMargin, x, qMax(kWindowMargin, window->width() - kWindowMargin - hint.width()));
    y = qBound(kWindowMargin, y, qMax(kWindowMargin, window->height() - kWindowMargin - hint.height()));
    m_card->setGeometry(QRect(QPoint(x, y), hint));
}

void PopupMenu::dismiss()
{
    if (m_closed)
        return;
    // The object lives on until the event loop deletes it, so the flag turns further calls and
    // clicks into no-ops. Deletion is deferred because dismiss() is also called from the menu's
    // own event handlers.
    m_closed = true;
    hide();
    deleteLater();
}

void PopupMenu::choose(const QString &identifier)
{
    if (m_closed)
        return;
    dismiss();
    // Copies, because the menu may already be deleted when the timer fires. The context is held
    // weakly: if it is destroyed in the meantime, or was null from the start, the callback does
    // not run.
    const QPointer<QObject> context = m_context;
    std::function<void(const QString &)> onChosen = m_onChosen;
    // After the click has been handled and the menu is gone, so what the entry starts (a
    // dialog, a picker) never runs inside this menu's event handler.
    QTimer::singleShot(0, context ? context.data() : QCoreApplication::instance(), [context, onChosen, identifier] {
        if (context && onChosen)
            onChosen(identifier);
    });
}

void PopupMenu::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
    // Accepted in both cases, so a press on the barrier or on the card's margin does not travel on
    // to the window.
    event->accept();
}

void PopupMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    // A window that changes its size moves the anchor; the menu is closed rather than left
    // pointing at the wrong place.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        dismiss();
    return QWidget::eventFilter(watched, event);
}

MenuButton::MenuButton(const QString &identifier, const QString &tooltip, QList<PopupMenuEntry> entries,
                       std::function<void(const QString &)> onChosen, QWidget *parent)
    : QToolButton(parent)
    , m_entries(std::move(entries))
    , m_onChosen(std::move(onChosen))
{
    setObjectName(identifier);
    setAccessibleName(tooltip);
    setToolTip(tooltip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QToolButton::clicked, this, [this] {
        // A second click does nothing while the menu object exists. The button passes itself as
        // context, so a choice is dropped if the button is destroyed before delivery.
        if (m_menu)
            return;
        m_menu = PopupMenu::open(this, m_entries, this, m_onChosen);
    });
}

void MenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorPalette &colors = AppColors::of(this);
    if (underMouse() || isDown() || m_menu) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surfaceMuted);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    const int icon = 20;
    painter.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                       paintMaterialIcon(QStringLiteral("more_vert"), icon, colors.textSecondary, devicePixelRatioF()));
}

} // namespace ui
