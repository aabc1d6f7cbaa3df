#include "ui/shell/dialog_host.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

class DialogOverlay : public QWidget
{
public:
    DialogOverlay(QWidget *window, QWidget *content, DialogOptions options, DialogHandle *handle)
        : QWidget(window)
        , m_options(std::move(options))
        , m_handle(handle)
        , m_card(new QFrame(this))
    {
        setObjectName(QStringLiteral("corvaneDialogBarrier"));
        setFocusPolicy(Qt::StrongFocus);
        m_card->setObjectName(m_options.identifier.isEmpty() ? QStringLiteral("corvaneDialogCard")
                                                             : m_options.identifier);
        // The style sheet finds every card by its role, whatever its identifier.
        m_card->setProperty("corvaneDialogCard", true);
        if (!m_options.identifier.isEmpty())
            m_card->setAccessibleName(m_options.identifier);
        auto *layout = new QVBoxLayout(m_card);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(content);
        window->installEventFilter(this);
        setGeometry(window->rect());
        placeCard();
        show();
        raise();
    }

    QFrame *card() const { return m_card; }
    DialogHandle *handle() const { return m_handle; }

    bool isOpen() const { return m_handle && m_handle->isOpen(); }

    // Where the focus goes when it would leave the dialog: the control inside it that had it
    // last, else the barrier, which passes Tab on to the card's first control.
    void takeFocusBack()
    {
        QWidget *target = m_lastFocus && isAncestorOf(m_lastFocus) && canTakeFocus(m_lastFocus)
            ? m_lastFocus.data()
            : static_cast<QWidget *>(this);
        target->setFocus(Qt::OtherFocusReason);
    }

    void noteFocus(QWidget *widget)
    {
        if (widget != this && isAncestorOf(widget))
            m_lastFocus = widget;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 115));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!m_card->geometry().contains(event->position().toPoint()) && m_options.barrierDismissible && m_handle)
            m_handle->close();
        event->accept();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (m_options.barrierDismissible && m_handle)
                m_handle->close();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Tab and Shift+Tab go round the card's controls only: the window behind the barrier is not
    // there for the keyboard either. The window's focus chain is walked, skipping what lies
    // outside the dialog.
    bool focusNextPrevChild(bool next) override
    {
        // A closing dialog lets Qt move the focus on as usual; the host then puts it in place.
        if (!isOpen() || !isVisible())
            return QWidget::focusNextPrevChild(next);
        QWidget *start = QApplication::focusWidget();
        if (!start || (start != this && !isAncestorOf(start)))
            start = this;
        QWidget *candidate = start;
        do {
            candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
            if (candidate != this && isAncestorOf(candidate) && canTakeFocus(candidate) &&
                (candidate->focusPolicy() & Qt::TabFocus)) {
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        } while (candidate && candidate != start);
        // Nothing in the card takes the keyboard: the barrier keeps it, so Esc still reaches it.
        setFocus(Qt::OtherFocusReason);
        return true;
    }

    bool event(QEvent *event) override
    {
        // A card whose content changed its size hint (rows filtered away, a progress area
        // shown) is placed again, so it always fits what it shows.
        if (event->type() == QEvent::LayoutRequest)
            placeCard();
        return QWidget::event(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeCard();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    static bool canTakeFocus(const QWidget *widget)
    {
        return widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus &&
            !widget->focusProxy();
    }

    void placeCard()
    {
        const QSize hint = m_card->sizeHint().boundedTo(size() - QSize(48, 48)).expandedTo(QSize(0, 0));
        m_card->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }

    DialogOptions m_options;
    QPointer<DialogHandle> m_handle;
    QFrame *m_card;
    QPointer<QWidget> m_lastFocus;
};

DialogHandle::DialogHandle(QObject *parent)
    : QObject(parent)
{
}

QWidget *DialogHandle::card() const
{
    return m_overlay ? m_overlay->card() : nullptr;
}

void DialogHandle::close(const QVariant &result)
{
    if (!m_open)
        return;
    m_open = false;
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
    }
    // Delivered on a later turn: the caller's code after the dialog never runs inside the
    // click or key handler that closed it.
    QTimer::singleShot(0, this, [this, result] {
        Q_EMIT finished(result);
        deleteLater();
    });
}

DialogHost::DialogHost(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Whatever moves the focus (a click the barrier lets through to a popup's owner, a control
    // that hides, a dialog that closes), it stays in the dialog on top while one is open.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusInTopDialog(now); });
}

DialogHandle *DialogHost::showDialog(QWidget *content, DialogOptions options)
{
    QWidget *opener = QApplication::focusWidget();
    if (opener && (!m_window || opener->window() != m_window->window()))
        opener = nullptr;
    auto *handle = new DialogHandle(this);
    auto *overlay = new DialogOverlay(m_window, content, std::move(options), handle);
    handle->m_overlay = overlay;
    m_overlays.removeAll(nullptr);
    m_overlays.append(overlay);
    m_openers.insert(overlay, opener);
    // Only now, on top of the list: the focus guard must not send it back to the dialog below.
    overlay->setFocus(Qt::OtherFocusReason);
    // After the overlay has been deleted: only then has Qt moved the focus on by itself.
    connect(handle, &DialogHandle::finished, this, [this, overlay] { returnFocus(overlay); });
    return handle;
}

DialogOverlay *DialogHost::topDialog() const
{
    for (auto it = m_overlays.crbegin(); it != m_overlays.crend(); ++it) {
        if (*it && (*it)->isOpen())
            return *it;
    }
    return nullptr;
}

void DialogHost::keepFocusInTopDialog(QWidget *now)
{
    if (m_movingFocus || !now || !m_window || now->window() != m_window->window())
        return;
    DialogOverlay *top = topDialog();
    if (!top)
        return;
    if (now == top || top->isAncestorOf(now)) {
        top->noteFocus(now);
        return;
    }
    // A popup menu is a child of the window too; one that a dialog's control opened has the
    // keyboard until it closes, and then the focus comes back here.
    for (const QWidget *widget = now; widget; widget = widget->parentWidget()) {
        if (widget->inherits("ui::PopupMenu"))
            return;
    }
    m_movingFocus = true;
    top->takeFocusBack();
    m_movingFocus = false;
}

void DialogHost::returnFocus(const DialogOverlay *closed)
{
    const QPointer<QWidget> opener = m_openers.take(closed);
    m_overlays.removeAll(nullptr);
    // A dialog opened from another dialog gives the focus back there; an opener that has gone
    // or hidden meanwhile leaves the focus where Qt put it, inside the dialog below if any.
    if (DialogOverlay *top = topDialog()) {
        if (opener && top->isAncestorOf(opener) && opener->isVisible() && opener->isEnabled())
            opener->setFocus(Qt::OtherFocusReason);
        else
            top->takeFocusBack();
        return;
    }
    if (opener && opener->isVisible() && opener->isEnabled())
        opener->setFocus(Qt::OtherFocusReason);
}

int DialogHost::openDialogCount() const
{
    int count = 0;
    for (const auto &overlay : m_overlays) {
        if (overlay && overlay->handle() && overlay->handle()->isOpen())
            ++count;
    }
    return count;
}

} // namespace ui
