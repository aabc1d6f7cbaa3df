#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QFrame;

namespace ui {

struct PopupMenuEntry
{
    // The entry's identifier (objectName and accessible name of its button).
    QString identifier;
    QString label;
};

// A small list of entries over the window, next to the control that opened it. Like the
// dialogs it is a child of the window, not a window of its own: nothing waits for it, a tap
// outside or Esc closes it, and pictures of the window show it. onChosen runs with the chosen
// entry's identifier on a later turn, after the menu has left the screen; not at all when the
// menu was dismissed.
class PopupMenu : public QWidget
{
    Q_OBJECT

public:
    static PopupMenu *open(QWidget *anchor, const QList<PopupMenuEntry> &entries, QObject *context,
                           std::function<void(const QString &)> onChosen);

    QFrame *card() const { return m_card; }
    void dismiss();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PopupMenu(QWidget *window, QWidget *anchor, const QList<PopupMenuEntry> &entries);
    void place();
    void choose(const QString &identifier);

    QPointer<QWidget> m_anchor;
    QFrame *m_card;
    bool m_closed = false;
    QPointer<QObject> m_context;
    std::function<void(const QString &)> m_onChosen;
};

// The three-dot button of a row: opens its entries in a PopupMenu.
class MenuButton : public QToolButton
{
    Q_OBJECT

public:
    MenuButton(const QString &identifier, const QString &tooltip, QList<PopupMenuEntry> entries,
               std::function<void(const QString &)> onChosen, QWidget *parent = nullptr);

    // The menu while it is open, else null.
    PopupMenu *openMenu() const { return m_menu; }
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<PopupMenuEntry> m_entries;
    std::function<void(const QString &)> m_onChosen;
    QPointer<PopupMenu> m_menu;
};

} // namespace ui
