#pragma once

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QFrame;

namespace ui {

struct DialogOptions
{
    // A click on the barrier or Esc closes the dialog without a result. Progress dialogs that
    // must not be lost turn it off.
    bool barrierDismissible = true;
    // The designed identifier of the dialog, set on its card as objectName and accessible name.
    QString identifier;
};

class DialogOverlay;

// One open dialog. Its result arrives through finished() on a later turn of the event loop,
// after the dialog has left the screen; no nested event loop waits for it.
class DialogHandle : public QObject
{
    Q_OBJECT

public:
    bool isOpen() const { return m_open; }
    QWidget *card() const;

    // Closes the dialog with a result (none when empty); later calls do nothing.
    void close(const QVariant &result = QVariant());

Q_SIGNALS:
    void finished(const QVariant &result);

private:
    friend class DialogHost;
    explicit DialogHandle(QObject *parent);

    bool m_open = true;
    QPointer<DialogOverlay> m_overlay;
};

// The dialogs of one window: each a barrier over the whole window with a card in its middle.
// The newest dialog is on top and takes the keyboard: Tab stays inside its card while it is
// open, and the focus goes back to where it was when it closes.
class DialogHost : public QObject
{
    Q_OBJECT

public:
    explicit DialogHost(QWidget *window);

    // Shows content (ownership passes to the dialog) in a card over the window.
    DialogHandle *showDialog(QWidget *content, DialogOptions options = {});

    int openDialogCount() const;

private:
    DialogOverlay *topDialog() const;
    void keepFocusInTopDialog(QWidget *now);
    void returnFocus(const DialogOverlay *closed);

    QPointer<QWidget> m_window;
    QList<QPointer<DialogOverlay>> m_overlays;
    // Per dialog, the widget that had the focus when it opened; it gets it back on close.
    QHash<const DialogOverlay *, QPointer<QWidget>> m_openers;
    bool m_movingFocus = false;
};

} // namespace ui
