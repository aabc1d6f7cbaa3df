#pragma once

#include "ui/kit/reduced_motion.h"

#include <QMargins>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace ui {

struct HoverCardOptions
{
    qreal radius = 16;
    std::chrono::milliseconds hoverDuration{180};
    // With reduced motion the hover look comes and goes at once.
    bool reducedMotion = systemPrefersReducedMotion();
    // Room around the card's body for its shadow; the body is the widget's rect minus these.
    QMargins shadowMargins{8, 4, 8, 14};
};

// A card of the main window: a rounded panel box with a border and a soft shadow. While the
// pointer is over it the border takes the stronger colour and the shadow grows (black at 8 %
// instead of 4 %, 10 px instead of 5 px down, blurred 22 px instead of 12), eased out; a shadow
// that does not fit the margins' room is drawn smaller. Put the content into its layout; a
// press and release inside it emits clicked().
class HoverCard : public QWidget
{
    Q_OBJECT

public:
    using Options = HoverCardOptions;

    explicit HoverCard(Options options = {}, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // 0 plain, 1 hovered; between the two while the change animates.
    qreal hoverProgress() const { return m_progress; }
    QRect bodyRect() const { return rect().marginsRemoved(m_options.shadowMargins); }

    // The shadow's offset downwards and blur at the hover progress t, made to fit the room that
    // the margins leave around the body.
    struct ShadowReach
    {
        qreal offset = 0;
        qreal blur = 0;
    };
    static ShadowReach shadowReach(qreal t, const QMargins &margins);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void setProgress(qreal progress);

    Options m_options;
    bool m_hovered = false;
    bool m_pressed = false;
    qreal m_progress = 0.0;
    QVariantAnimation *m_animation;
};

} // namespace ui
