#pragma once

#include <QAbstractButton>

#include <functional>

namespace ui {

// An outlined top-bar button with an icon and a label (the help button).
class ShellUtilityButton : public QAbstractButton
{
    Q_OBJECT

public:
    ShellUtilityButton(QString icon, QString label, std::function<void()> onPress, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    // Muted fill and the primary text colour on the dark theme, the surface and the secondary
    // text colour on the light one.
    QColor fillColor() const;
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QString m_icon;
    QString m_label;
};

} // namespace ui
