#pragma once

#include <QObject>

class QWidget;

namespace ui {

// Return and Enter press the focused button of a window, as Space does. Qt does this only for
// buttons inside a QDialog; the app's dialogs are overlays in the main window, and its screens
// have buttons that are reached with Tab as well. Check boxes and radio buttons keep Space.
class EnterPressesButtons : public QObject
{
    Q_OBJECT

public:
    // Acts for the buttons in root's window; a child of root, it ends with it.
    explicit EnterPressesButtons(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_root;
};

} // namespace ui
