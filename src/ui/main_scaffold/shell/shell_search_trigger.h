#pragma once

#include <QAbstractButton>

#include <functional>

namespace ui {

// What the search's shortcut chip reads: "⌘K" on macOS, "Ctrl+K" everywhere else.
QString searchShortcutLabel();

// The top bar's search entry: it looks like a field (icon, hint, shortcut chip) and opens the
// search when tapped.
class ShellSearchTrigger : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ShellSearchTrigger(std::function<void()> onTap, QWidget *parent = nullptr);

    QString hint() const { return m_hint; }
    QString shortcutLabel() const { return m_shortcut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont hintFont() const;
    QFont chipFont() const;
    QSize chipSize() const;

    QString m_hint;
    QString m_shortcut;
};

} // namespace ui
