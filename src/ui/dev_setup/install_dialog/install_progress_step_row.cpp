/*
 * Shows one install step as a row and updates it by comparing each new value with the one it
 * holds. After construction setStep is the way in: it stores the step and hands a changed label,
 * status or divider on to the label, the status text, the indicator, the spinner and the fade
 * effect. The constructor builds those parts first and then calls setStep itself, so the first
 * fill and later updates share one path. Colours travel as pointers to palette members and are
 * resolved when they are needed, so no part keeps a fixed colour.
 */
#include "ui/dev_setup/install_dialog/install_progress_step_row.h"

#include "ui/kit/circular_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace ui {

using tooling::InstallProgressStep;
using tooling::InstallProgressStepStatus;

namespace {

// Shared by the indicator's fixed size, its icons and the spinner, so the spinner covers the
// indicator exactly.
constexpr int kIndicatorSize = 20;
// The waiting and skipped marks are a little smaller than the filled ones.
constexpr int kSmallMarkSize = 16;
constexpr qreal kPendingOpacity = 0.55;
constexpr int kStatusPixelSize = 12;

} // namespace

// Returns a pointer to a palette member, not a colour; the caller applies it to the palette in
// effect. Pending and skipped leave the switch and share the return below it.
PaletteColorRole installStepStatusColor(InstallProgressStepStatus status)
{
    switch (status) {
    case InstallProgressStepStatus::running:
        return &AppColorPalette::primary;
    case InstallProgressStepStatus::done:
        return &AppColorPalette::success;
    case InstallProgressStepStatus::failed:
        return &AppColorPalette::warning;
    case InstallProgressStepStatus::pending:
    case InstallProgressStepStatus::skipped:
        break;
    }
    return &AppColorPalette::textSecondary;
}

// Skipped leaves the switch for the last return, so the function has a result on every path.
QString installStepStatusText(InstallProgressStepStatus status, const AppLocalizations &t)
{
    switch (status) {
    case InstallProgressStepStatus::pending:
        return t.local_tool_check_status_pending();
    case InstallProgressStepStatus::running:
        return t.local_step_status_running();
    case InstallProgressStepStatus::done:
        return t.local_install_queue_status_success();
    case InstallProgressStepStatus::failed:
        return t.local_install_queue_status_failure();
    case InstallProgressStepStatus::skipped:
        break;
    }
    return t.local_step_status_skipped();
}

// The status in its palette colour, read when painted so that it follows the theme.
class InstallProgressStepRow::StatusText : public QWidget
{
public:
    explicit StatusText(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("local-install-step-status"));
        // Fixed across, so the text gets just its hinted width and the stretching label takes the
        // rest of the row.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        QFont small = font();
        small.setPixelSize(kStatusPixelSize);
        small.setWeight(QFont::DemiBold);
        setFont(small);
    }

    // A new text can change the width, so the layout is told about it; a new colour needs no more
    // than a repaint.
    void setText(const QString &text, PaletteColorRole color)
    {
        if (text != m_text) {
            m_text = text;
            updateGeometry();
        }
        m_color = color;
        update();
    }
    QString text() const { return m_text; }
    QColor color() const { return AppColors::of(this).*m_color; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // One pixel wider than the text's advance. The same size serves as the minimum, so the
        // layout does not squeeze the text.
        return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(color());
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    PaletteColorRole m_color = &AppColorPalette::textSecondary;
};

// The mark of a settled or waiting step; a running step shows the spinner over it instead.
class InstallProgressStepRow::Indicator : public QWidget
{
public:
    explicit Indicator(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("local-install-step-indicator"));
        setFixedSize(kIndicatorSize, kIndicatorSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setStatus(InstallProgressStepStatus status)
    {
        m_status = status;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = AppColors::of(this).*installStepStatusColor(m_status);
        const qreal ratio = devicePixelRatioF();
        switch (m_status) {
        // Nothing is painted here, because the spinner, a child of this widget, lies over it while
        // the step runs.
        case InstallProgressStepStatus::running:
            return;
        case InstallProgressStepStatus::done:
        case InstallProgressStepStatus::failed: {
            const QString icon =
                m_status == InstallProgressStepStatus::done ? QStringLiteral("check_circle") : QStringLiteral("cancel");
            painter.drawPixmap(0, 0, paintMaterialIcon(icon, kIndicatorSize, color, ratio));
            return;
        }
        case InstallProgressStepStatus::pending:
        case InstallProgressStepStatus::skipped:
            break;
        }
        // A ring, the glyph's circle at 20 of 24 units, and for a skipped step a minus in it.
        const qreal diameter = kSmallMarkSize * 20.0 / 24.0;
        // With a mark size of 16 the diameter is 16 × 20 / 24, about 13.3 pixels, and the centre
        // is (10, 10) in the 20-pixel square.
        const QPointF centre(width() / 2.0, height() / 2.0);
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
        if (m_status == InstallProgressStepStatus::skipped) {
            // About 3.6 pixels to each side of the centre, so the minus stays inside the ring,
            // whose radius is about 6.7.
            const qreal half = diameter * 0.27;
            painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(centre.x() - half, centre.y()), QPointF(centre.x() + half, centre.y()));
        }
    }

private:
    InstallProgressStepStatus m_status = InstallProgressStepStatus::pending;
};

InstallProgressStepRow::InstallProgressStepRow(const InstallProgressStep &step, bool divider, const AppLocalizations &t,
                                               bool reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_t(t)
    , m_label(new QLabel)
    , m_status(new StatusText)
    , m_indicator(new Indicator)
    , m_spinner(nullptr)
    , m_fade(new QGraphicsOpacityEffect(this))
{
    // The id enters the object name once and setStep does not rename the row, so a row should keep
    // to steps with the same id.
    setObjectName(QStringLiteral("local-install-step-") + step.id);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(12);
    m_label->setObjectName(QStringLiteral("local-install-step-label"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont bold = m_label->font();
    bold.setWeight(QFont::Bold);
    m_label->setFont(bold);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    layout->addWidget(m_status, 0, Qt::AlignVCenter);
    CircularSpinnerOptions spinner;
    spinner.reducedMotion = reducedMotion;
    // The indicator is the parent, so the spinner sits on top of the mark and is deleted with it;
    // the layout knows just the indicator.
    m_spinner = new CircularSpinner(kIndicatorSize, std::nullopt, spinner, m_indicator);
    layout->addWidget(m_indicator, 0, Qt::AlignVCenter);
    m_fade->setOpacity(kPendingOpacity);
    setGraphicsEffect(m_fade);
    // Seeds a status that differs from the real one, so the setStep call below sees a change and
    // sets text, colour, spinner and fade. A pending step is seeded as running, a done one as
    // pending; without this a pending step would match the default and be skipped.
    m_step.status = step.status == InstallProgressStepStatus::pending ? InstallProgressStepStatus::running
                                                                      : InstallProgressStepStatus::pending;
    setStep(step, divider);
}

void InstallProgressStepRow::setStep(const InstallProgressStep &step, bool divider)
{
    // The three comparisons must come before m_step and m_divider are overwritten. The test for an
    // empty label text lets the first call through even when the step's own label is empty.
    const bool labelChanged = step.label != m_step.label || m_label->text().isEmpty();
    const bool statusChanged = step.status != m_step.status;
    const bool dividerChanged = divider != m_divider;
    m_step = step;
    m_divider = divider;
    if (labelChanged) {
        m_label->setText(step.label);
        setAccessibleName(step.label);
    }
    if (statusChanged) {
        const QString text = installStepStatusText(step.status, m_t);
        m_status->setText(text, installStepStatusColor(step.status));
        setAccessibleDescription(text);
        m_indicator->setStatus(step.status);
        m_spinner->setVisible(step.status == InstallProgressStepStatus::running);
        // The effect stays installed and is just switched: enabled it draws the row at 0.55
        // opacity, disabled it leaves the row at full strength.
        m_fade->setEnabled(step.status == InstallProgressStepStatus::pending);
    }
    if (dividerChanged)
        update();
}

bool InstallProgressStepRow::isDimmed() const
{
    return m_fade->isEnabled();
}

QString InstallProgressStepRow::statusText() const
{
    return m_status->text();
}

QColor InstallProgressStepRow::statusColor() const
{
    return m_status->color();
}

bool InstallProgressStepRow::isSpinning() const
{
    // Asks for the explicit hidden flag, not for isVisible(), which would be false for a running
    // step as long as the row or its window is not shown.
    return !m_spinner->isHidden();
}

void InstallProgressStepRow::paintEvent(QPaintEvent *)
{
    if (!m_divider)
        return;
    QPainter painter(this);
    // The lowest pixel line of the row: at a height of 40 it fills y = 39. It lies within the
    // 10-pixel bottom margin, clear of the children.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::of(this).border);
}

} // namespace ui
