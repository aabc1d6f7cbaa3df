/*
 * Shows the progress of an installation as a bar and a percentage, both worked out from the share
 * of steps that have settled. Callers pass the complete step list to setSteps() each time; nothing
 * is added up between calls.
 */
#include "ui/dev_setup/install_dialog/install_progress_header.h"

#include "ui/kit/rounded_progress_bar.h"
#include "ui/l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ui {

using tooling::InstallProgressStep;
using tooling::InstallProgressStepStatus;

// Failed and skipped steps count as settled too, so the progress reaches 100 percent even when not
// every step succeeded.
bool isSettledStep(InstallProgressStepStatus status)
{
    return status == InstallProgressStepStatus::done || status == InstallProgressStepStatus::failed ||
        status == InstallProgressStepStatus::skipped;
}

namespace {

qsizetype settledCount(const QList<InstallProgressStep> &steps)
{
    qsizetype settled = 0;
    for (const InstallProgressStep &step : steps) {
        if (isSettledStep(step.status))
            ++settled;
    }
    return settled;
}

} // namespace

qreal installProgressFraction(const QList<InstallProgressStep> &steps)
{
    // An empty list is answered first, as it would otherwise divide by zero.
    return steps.isEmpty() ? 0.0 : qreal(settledCount(steps)) / qreal(steps.size());
}

int installProgressPercent(const QList<InstallProgressStep> &steps)
{
    if (steps.isEmpty())
        return 0;
    // In whole numbers, so that 12.5 is 13 and not whatever the floating point makes of it.
    const qsizetype n = steps.size();
    // Rounds halves up: 1 of 8 steps gives (200 + 8) / 16 = 13, and 2 of 3 gives (400 + 3) / 6 =
    // 67.
    return static_cast<int>((settledCount(steps) * 200 + n) / (2 * n));
}

InstallProgressHeader::InstallProgressHeader(const AppLocalizations &t, QWidget *parent)
    : QWidget(parent)
    , m_t(t)
    , m_bar(new RoundedProgressBar)
    , m_percent(new QLabel)
{
    setObjectName(QStringLiteral("local-install-progress-header"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(12);
    m_bar->setObjectName(QStringLiteral("local-install-progress-bar"));
    layout->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_percent->setObjectName(QStringLiteral("local-install-progress-percent"));
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont bold = m_percent->font();
    bold.setWeight(QFont::DemiBold);
    m_percent->setFont(bold);
    layout->addWidget(m_percent, 0, Qt::AlignVCenter);
    setSteps({});
}

void InstallProgressHeader::setSteps(const QList<InstallProgressStep> &steps)
{
    m_bar->setValue(installProgressFraction(steps));
    const int percent = installProgressPercent(steps);
    // The label is touched only when the whole number changes, while the bar gets its exact
    // fraction on each call.
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_percent->setText(m_t.local_progress_percent(percent));
    }
}

QString InstallProgressHeader::percentText() const
{
    return m_percent->text();
}

} // namespace ui
