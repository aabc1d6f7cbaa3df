#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace ui {

// A left-aligned title above its body text.
class EmptyState : public QWidget
{
    Q_OBJECT

public:
    EmptyState(QString title, QString body, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }

private:
    QLabel *m_title;
    QLabel *m_body;
};

} // namespace ui
