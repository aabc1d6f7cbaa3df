#pragma once

#include <QWidget>

namespace ui {

class ElidingLabel;

// The shell's background behind any content: the palette's window background.
class LocalClientShellBackground : public QWidget
{
    Q_OBJECT

public:
    explicit LocalClientShellBackground(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};

// What the app shows while it prepares: the glowing logo, the brand's name and caption, a
// spinner and, below it, one status line in a box of fixed height.
class LocalClientLaunchBody : public QWidget
{
    Q_OBJECT

public:
    explicit LocalClientLaunchBody(const QString &status = QString(), QWidget *parent = nullptr);

    // Blank text hides the line; the other parts keep their places.
    void setStatus(const QString &status);
    QString status() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ElidingLabel *m_status;
};

} // namespace ui
