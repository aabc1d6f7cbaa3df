#pragma once

#include "tooling/progress/tool_install_progress.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace ui {

class AppLocalizations;
class RoundedProgressBar;

// Done, failed and skipped steps are settled; pending and running ones are not.
bool isSettledStep(tooling::InstallProgressStepStatus status);
// Settled steps over all steps, 0 for none.
qreal installProgressFraction(const QList<tooling::InstallProgressStep> &steps);
// The whole number nearest to settled × 100 / steps, halves rounded up; 0 for no steps.
int installProgressPercent(const QList<tooling::InstallProgressStep> &steps);

// Above the step rows: a 6-pixel rounded bar filled to the settled share and the percentage.
class InstallProgressHeader : public QWidget
{
    Q_OBJECT

public:
    explicit InstallProgressHeader(const AppLocalizations &t, QWidget *parent = nullptr);

    void setSteps(const QList<tooling::InstallProgressStep> &steps);
    QString percentText() const;
    RoundedProgressBar *bar() const { return m_bar; }

private:
    const AppLocalizations &m_t;
    RoundedProgressBar *m_bar;
    QLabel *m_percent;
    int m_shownPercent = -1;
};

} // namespace ui
