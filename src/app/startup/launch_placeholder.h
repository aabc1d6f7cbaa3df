#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace app {

// The route the window shows from its very first frame until the start-up sequence hands over
// to "/startup": the pre-screen start-up can take long (a workspace's backend that does not
// answer), and the host shows the window after its first frame, so it must never be empty.
inline const QString kLaunchPlaceholderRoute = QStringLiteral("/launching");

struct LaunchPlaceholderOptions
{
    // One turn of the spinner.
    std::chrono::milliseconds turn{1000};
    // A still spinner.
    bool reducedMotion = false;
};

// The brand's background with a spinner in its primary colour, from the palette of the theme
// in effect.
class LaunchPlaceholder : public QWidget
{
    Q_OBJECT

public:
    using Options = LaunchPlaceholderOptions;

    static constexpr int kSpinnerDiameter = 40;
    static constexpr int kSpinnerStroke = 4;

    explicit LaunchPlaceholder(QWidget *parent = nullptr, Options options = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Options m_options;
    QVariantAnimation *m_rotation = nullptr;
    qreal m_angle = 0;
};

} // namespace app
