#pragma once

#include "tooling/progress/tool_install_progress.h"
#include "ui/dev_setup/dialog_parts/palette_button.h"
#include "ui/kit/reduced_motion.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace ui {

class AppLocalizations;
class CircularSpinner;

// The state colours of a step: primary running, success done, warning failed, textSecondary
// pending and skipped.
PaletteColorRole installStepStatusColor(tooling::InstallProgressStepStatus status);
QString installStepStatusText(tooling::InstallProgressStepStatus status, const AppLocalizations &t);

// One step: its label in bold, the status in its colour and a 20 × 20 indicator (an empty ring
// waiting, a spinning ring running, a filled check done, a filled cancel failed, a ring with a
// minus skipped). Waiting rows are dimmed; a border line runs under every row but the last.
// Its children stay; a new status only repaints them.
class InstallProgressStepRow : public QWidget
{
    Q_OBJECT

public:
    InstallProgressStepRow(const tooling::InstallProgressStep &step, bool divider, const AppLocalizations &t,
                           bool reducedMotion = systemPrefersReducedMotion(), QWidget *parent = nullptr);

    void setStep(const tooling::InstallProgressStep &step, bool divider);
    const tooling::InstallProgressStep &step() const { return m_step; }
    bool hasDivider() const { return m_divider; }
    bool isDimmed() const;
    QString statusText() const;
    QColor statusColor() const;
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class StatusText;
    class Indicator;

    const AppLocalizations &m_t;
    tooling::InstallProgressStep m_step;
    bool m_divider = false;
    QLabel *m_label;
    StatusText *m_status;
    Indicator *m_indicator;
    CircularSpinner *m_spinner;
    QGraphicsOpacityEffect *m_fade;
};

} // namespace ui
