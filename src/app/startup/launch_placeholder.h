#pragma once

#include <QString>
#include <QWidget>

namespace ui {
class LocalClientLaunchBody;
}

namespace app {

// The route the window shows from its very first frame until the start-up sequence hands over
// to "/startup": the pre-screen start-up can take long (a workspace's backend that does not
// answer), and the host shows the window after its first frame, so it must never be empty.
inline const QString kLaunchPlaceholderRoute = QStringLiteral("/launching");

// The same launch view the start-up screen opens with, so the hand-over to "/startup" does not
// flicker: the logo, the brand's name, a spinner and the "preparing" line.
class LaunchPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit LaunchPlaceholder(QWidget *parent = nullptr);

    ui::LocalClientLaunchBody *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::LocalClientLaunchBody *m_body;
};

} // namespace app
