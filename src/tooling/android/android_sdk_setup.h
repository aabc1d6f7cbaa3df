#pragma once

#include "tooling/android/android_names.h"
#include "tooling/android/android_texts.h"
#include "tooling/common/tooling_context.h"
#include "tooling/resolve/executable_resolver.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tooling {

// One step of the "android-sdk" plan: a winget step (wingetId set, not elevated) or the
// bootstrap script step. The installation executor turns it into its own step record.
struct AndroidSdkInstallStep
{
    QString label;
    QString script;
    std::optional<QString> wingetId;

    bool operator==(const AndroidSdkInstallStep &) const = default;
};

// What the "android-sdk" plan depends on.
struct AndroidSdkFacts
{
    bool androidStudioInstalled = false;
    bool javaAvailable = false;
    bool sdkReady = false;
};

// The Android SDK set-up: which of Android Studio, a Java runtime and the SDK are missing, and
// the plan that adds only those. Every call looks at the computer afresh.
class AndroidSdkSetup
{
public:
    struct Options
    {
        // The Git Bash script library's prelude, put in front of the bootstrap script.
        QString scriptPrelude;
        // Hex SHA-256 the command-line tools archive must have; empty: not verified.
        QString commandLineToolsSha256 = android_names::commandLineToolsSha256;
    };

    explicit AndroidSdkSetup(ToolingContext context);
    AndroidSdkSetup(ToolingContext context, Options options);
    AndroidSdkSetup(const AndroidSdkSetup &) = delete;
    AndroidSdkSetup &operator=(const AndroidSdkSetup &) = delete;

    QCoro::Task<QList<AndroidSdkInstallStep>> resolveAndroidSdkInstallationSteps();
    QCoro::Task<bool> windowsAndroidStudioIsInstalled();
    QCoro::Task<bool> windowsJavaIsAvailable();
    // Synchronous file tests only.
    static bool isAndroidSdkReady();

    // The plan for these facts, steps in installation order.
    static QList<AndroidSdkInstallStep> androidSdkPlan(const AndroidSdkFacts &facts, const QString &scriptPrelude,
                                                       const QString &commandLineToolsSha256);

    // The SDK lookups: candidate homes in order, the home in use, and its tools.
    static QStringList androidSdkHomeCandidates();
    static std::optional<QString> resolveAndroidSdkHome();
    static std::optional<QString> findAndroidAdbPath(const QString &sdkHome);
    static std::optional<QString> findAndroidSdkmanagerPath(const QString &sdkHome);
    static bool androidSdkHasPlatform(const QString &sdkHome);

private:
    ToolingContext m_context;
    Options m_options;
    ExecutableResolver m_resolver;
};

} // namespace tooling
