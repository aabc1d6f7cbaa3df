/*
 * Filters the application's events and turns Return or Enter on a focused button into a click. The
 * tests narrow down by key, widget, window and enclosing dialog; an event that fails one travels
 * on unchanged.
 */
#include "ui/kit/enter_presses_buttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QRadioButton>

namespace ui {

EnterPressesButtons::EnterPressesButtons(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    qApp->installEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the numeric keypad carries the keypad modifier, so that one is allowed; Shift or
    // Ctrl is not.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() || qobject_cast<QCheckBox *>(button) ||
        qobject_cast<QRadioButton *>(button))
        return false;
    if (button->window() != m_root->window())
        return false;
    // A real dialog presses its default button itself.
    for (QWidget *up = button->parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<QDialog *>(up))
            return false;
    }
    // Repeats from a held key are swallowed without another click.
    if (!key->isAutoRepeat())
        button->animateClick();
    return true;
}

} // namespace ui
