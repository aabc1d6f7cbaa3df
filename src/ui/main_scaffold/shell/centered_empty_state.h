#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ui {

// A centred column of at most 420 px: the icon in a soft primary circle, the title, the body
// and a filled button that calls the action.
class CenteredEmptyState : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxColumnWidth = 420;

    CenteredEmptyState(QString icon, QString body, QString title, QString actionLabel, std::function<void()> action,
                       QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    QPushButton *actionButton() const { return m_button; }

private:
    QLabel *m_title;
    QLabel *m_body;
    QPushButton *m_button;
};

} // namespace ui
