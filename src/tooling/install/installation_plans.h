#pragma once

#include "tooling/install/install_step.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace tooling {

class NvmWindows;

// What other topics give the plans: probes and steps that belong to them (the command-line
// client, the Android SDK, Docker Desktop). An unset entry (a test that leaves the topic out)
// answers false and gives no steps, so "cv" and "android-sdk" then have no plan.
// Coroutine callables must not rely on captures that die before the task ends.
struct InstallPlanSources
{
    std::function<QCoro::Task<bool>()> cvCliIsInstalled;
    std::function<QCoro::Task<bool>()> cvCliDefaultShellPathIsConfigured;
    std::function<InstallStep()> windowsCvCliInstallStep;
    std::function<InstallStep()> ensureCvCliShellPathStep;
    std::function<QList<InstallStep>()> cvCliUpdateSteps;
    // The Android SDK plan; empty when everything is in place.
    std::function<QCoro::Task<QList<InstallStep>>()> androidSdkSteps;
    // Docker Desktop's executable is present at one of its known places.
    std::function<QCoro::Task<bool>()> windowsDockerDesktopExists;
};

// The winget package of nvm-windows, for its installation and its removal.
inline const QString kNvmWindowsWingetId = QStringLiteral("CoreyButler.NVMforWindows");

// One row per AI command-line tool with the npm fallback.
struct NpmCliToolRow
{
    QString toolId;
    QString name;
    QString wingetId;
    QString npmPackage;
};
const QList<NpmCliToolRow> &npmCliToolTable();
const NpmCliToolRow *npmCliToolRow(const QString &toolId);

// The installation plan of each tool id.
class InstallationPlans
{
public:
    InstallationPlans(NvmWindows &nvm, const InstallPlanSources &sources);

    // The plan for this computer as it is now (probes run at the call).
    QCoro::Task<QList<InstallStep>> resolveInstallationSteps(QString toolId);
    // The fixed plan of one id, without probing; empty for an id without one.
    QList<InstallStep> windowsInstallationStepsFor(const QString &toolId) const;
    QCoro::Task<QList<InstallStep>> resolveWindowsDockerInstallationSteps();
    // Only "claude" and "codex"; any other id throws platform::AppError.
    QCoro::Task<QList<InstallStep>> resolveWindowsNpmCliInstallationSteps(QString toolId);

    static InstallStep windowsWingetStep(const QString &label, const QString &packageId,
                                         const std::optional<QString> &wingetSource = std::nullopt);

    // Whether the Android SDK plan comes from its topic (an empty plan then means "all set").
    bool hasAndroidSdkPlan() const { return static_cast<bool>(m_sources.androidSdkSteps); }

private:
    NvmWindows &m_nvm;
    const InstallPlanSources &m_sources;
};

} // namespace tooling
