#pragma once

#include <QWidget>

namespace ui {

// The content of a dialog's card at a preferred width: its size hint is that width and the
// height its wrapped texts need there, so the card fits what it shows. On a narrower window
// the card gives way and the texts wrap further.
class DialogColumn : public QWidget
{
    Q_OBJECT

public:
    explicit DialogColumn(int preferredWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_width;
};

} // namespace ui
