#include "ui/shell/dialog_host.h"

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
        setFocus(Qt::OtherFocusReason);
    }

    QFrame *card() const { return m_card; }
    DialogHandle *handle() const { return m_handle; }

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
    void placeCard()
    {
        const QSize hint = m_card->sizeHint().boundedTo(size() - QSize(48, 48)).expandedTo(QSize(0, 0));
        m_card->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }

    DialogOptions m_options;
    QPointer<DialogHandle> m_handle;
    QFrame *m_card;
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
}

DialogHandle *DialogHost::showDialog(QWidget *content, DialogOptions options)
{
    auto *handle = new DialogHandle(this);
    auto *overlay = new DialogOverlay(m_window, content, std::move(options), handle);
    handle->m_overlay = overlay;
    m_overlays.removeAll(nullptr);
    m_overlays.append(overlay);
    return handle;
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
