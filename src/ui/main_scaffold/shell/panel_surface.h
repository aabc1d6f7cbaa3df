#pragma once

#include <QWidget>

namespace ui {

// Holds one child at the full available width, and nothing else.
class PanelSurface : public QWidget
{
    Q_OBJECT

public:
    explicit PanelSurface(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

} // namespace ui
