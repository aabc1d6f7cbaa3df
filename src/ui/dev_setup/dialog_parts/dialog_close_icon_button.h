#pragma once

#include <QToolButton>

#include <functional>

namespace ui {

// The close (×) of the tool dialogs: textSecondary, at least 36 × 36, the tooltip "Close" of the
// table in effect, running its callback when pressed.
class DialogCloseIconButton : public QToolButton
{
    Q_OBJECT

public:
    explicit DialogCloseIconButton(std::function<void()> onPressed, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTexts();
};

} // namespace ui
