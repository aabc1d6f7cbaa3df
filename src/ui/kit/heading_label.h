#pragma once

#include <QLabel>

namespace ui {

// A plain-text label that accessibility tools announce as a heading, named by its text.
class HeadingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit HeadingLabel(QWidget *parent = nullptr);
};

} // namespace ui
