/*
 * Looks for Android Studio, a Java runtime and an Android SDK on a Windows computer and turns what
 * is missing into an ordered list of install steps. resolveAndroidSdkInstallationSteps gathers
 * three facts and passes them to androidSdkPlan, which looks nothing up itself. The SDK lookups
 * build on one another: environment variables give candidate homes, the candidates give one home,
 * and that home is searched for adb, sdkmanager and platform folders.
 */
#include "tooling/android/android_sdk_setup.h"

#include "platform/environment.h"
#include "platform/platform_names.h"
#include "tooling/android/android_names.h"
#include "tooling/android/developer_mobile_setup_scripts.h"

#include <QDir>
#include <QFileInfo>

namespace tooling {

namespace {

QString programFiles()
{
    return platform::envValue(QStringLiteral("ProgramFiles")).value_or(platform::platform_names::windowsProgramFiles);
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// Paths are built outside the coroutines: GCC 12 cannot brace-initialise lists inside one.
QString studioUnderProgramFiles()
{
    return platform::joinPath(QStringList{programFiles(), QStringLiteral("Android"), QStringLiteral("Android Studio"),
                                          QStringLiteral("bin"), QStringLiteral("studio64.exe")});
}

QString studioUnderLocalAppData(const QString &localAppData)
{
    return platform::joinPath(QStringList{localAppData, QStringLiteral("Programs"), QStringLiteral("Android"),
                                          QStringLiteral("Android Studio"), QStringLiteral("bin"),
                                          QStringLiteral("studio64.exe")});
}

// Android Studio carries its own Java runtime in jbr, so an installed Studio can satisfy the Java
// check when no java command is found.
QString studioJavaRuntime()
{
    return platform::joinPath(QStringList{programFiles(), QStringLiteral("Android"), QStringLiteral("Android Studio"),
                                          QStringLiteral("jbr"), QStringLiteral("bin"), QStringLiteral("java.exe")});
}

} // namespace

// Default options mean an empty script prelude and the archive hash from android_names.
AndroidSdkSetup::AndroidSdkSetup(ToolingContext context)
    : AndroidSdkSetup(std::move(context), Options())
{
}

// m_resolver is built from the member m_context, because the parameter has already been moved
// from. Members initialise in declaration order, so m_context must stay declared ahead of
// m_resolver.
AndroidSdkSetup::AndroidSdkSetup(ToolingContext context, Options options)
    : m_context(std::move(context))
    , m_options(std::move(options))
    , m_resolver(m_context)
{
}

QCoro::Task<QList<AndroidSdkInstallStep>> AndroidSdkSetup::resolveAndroidSdkInstallationSteps()
{
    AndroidSdkFacts facts;
    facts.androidStudioInstalled = co_await windowsAndroidStudioIsInstalled();
    facts.javaAvailable = co_await windowsJavaIsAvailable();
    facts.sdkReady = isAndroidSdkReady();
    co_return androidSdkPlan(facts, m_options.scriptPrelude, m_options.commandLineToolsSha256);
}

// Works from its arguments alone. Studio and the JDK come before the script because the script
// searches their folders for the Java that sdkmanager needs. With Studio present, Java absent and
// the SDK not ready, the plan has two steps: the JDK, then the script.
QList<AndroidSdkInstallStep> AndroidSdkSetup::androidSdkPlan(const AndroidSdkFacts &facts, const QString &scriptPrelude,
                                                             const QString &commandLineToolsSha256)
{
    QList<AndroidSdkInstallStep> steps;
    if (!facts.androidStudioInstalled)
        steps << AndroidSdkInstallStep{android_texts::studioStepLabel, QString(), android_names::studioWingetId};
    if (!facts.javaAvailable)
        steps << AndroidSdkInstallStep{android_texts::jdkStepLabel, QString(), android_names::jdkWingetId};
    if (!facts.sdkReady) {
        // With an empty prelude the joining newline would open the script; trimmed() removes it
        // along with the closing one.
        const QString script =
            (scriptPrelude + QLatin1Char('\n') +
             DeveloperMobileSetupScripts::androidSdkBootstrapScript(commandLineToolsSha256) + QLatin1Char('\n'))
                .trimmed();
        steps << AndroidSdkInstallStep{android_texts::sdkStepLabel, script, std::nullopt};
    }
    return steps;
}

QCoro::Task<bool> AndroidSdkSetup::windowsAndroidStudioIsInstalled()
{
    // The machine-wide folder is tried first, then the per-user one under LOCALAPPDATA.
    if (isFile(studioUnderProgramFiles()))
        co_return true;
    const QString localAppData = platform::envValue(QStringLiteral("LOCALAPPDATA")).value_or(QString());
    // An unset LOCALAPPDATA must not turn into a path relative to the working folder.
    if (localAppData.isEmpty())
        co_return false;
    co_return isFile(studioUnderLocalAppData(localAppData));
}

QCoro::Task<bool> AndroidSdkSetup::windowsJavaIsAvailable()
{
    // No version is read here, so a java command of whatever version counts as available.
    if (co_await m_resolver.commandExists(QStringLiteral("java")))
        co_return true;
    co_return isFile(studioJavaRuntime());
}

// adb is required, and on top of it either sdkmanager or one installed platform. A home with
// adb.exe and platforms\android-34 is ready without sdkmanager; a home with sdkmanager alone is
// not.
bool AndroidSdkSetup::isAndroidSdkReady()
{
    const std::optional<QString> home = resolveAndroidSdkHome();
    if (!home || !findAndroidAdbPath(*home))
        return false;
    return findAndroidSdkmanagerPath(*home).has_value() || androidSdkHasPlatform(*home);
}

// The order is the priority: resolveAndroidSdkHome takes the first entry that fits, so the two
// Android variables win over the default folders.
QStringList AndroidSdkSetup::androidSdkHomeCandidates()
{
    QStringList candidates;
    auto add = [&candidates](const QString &value) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return;
        // Paths are made absolute with native separators before the comparison, so C:/x/Sdk and
        // C:\x\Sdk count as one entry. The comparison is case-sensitive, so Sdk and sdk both stay.
        const QString absolute = QDir::toNativeSeparators(QFileInfo(trimmed).absoluteFilePath());
        if (!candidates.contains(absolute))
            candidates << absolute;
    };
    add(platform::envOr(QStringLiteral("ANDROID_HOME")));
    add(platform::envOr(QStringLiteral("ANDROID_SDK_ROOT")));
    const QString localAppData = platform::envOr(QStringLiteral("LOCALAPPDATA")).trimmed();
    // The base is tested before joining, because a path joined onto an empty base is no longer
    // empty and add would let it through.
    if (!localAppData.isEmpty()) {
        add(platform::joinPath(localAppData, QStringLiteral("Android"), QStringLiteral("Sdk")));
        add(platform::joinPath(localAppData, QStringLiteral("Android"), QStringLiteral("sdk")));
    }
    const QString profile = platform::envOr(QStringLiteral("USERPROFILE")).trimmed();
    if (!profile.isEmpty())
        add(platform::joinPath(QStringList{profile, QStringLiteral("AppData"), QStringLiteral("Local"),
                                           QStringLiteral("Android"), QStringLiteral("Sdk")}));
    const QString home = platform::envOr(QStringLiteral("HOME"), platform::envOr(QStringLiteral("USERPROFILE")));
    if (!home.trimmed().isEmpty())
        add(platform::joinPath(home.trimmed(), QStringLiteral("Android"), QStringLiteral("Sdk")));
    return candidates;
}

// The first pass wants a folder that contains adb, the second accepts a folder that merely exists.
// If the first candidate lacks adb and the second has it, the second wins; if neither has it, the
// first is returned.
std::optional<QString> AndroidSdkSetup::resolveAndroidSdkHome()
{
    const QStringList candidates = androidSdkHomeCandidates();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir() && findAndroidAdbPath(candidate))
            return candidate;
    }
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> AndroidSdkSetup::findAndroidAdbPath(const QString &sdkHome)
{
    const QString adb = platform::joinPath(sdkHome, QStringLiteral("platform-tools"), QStringLiteral("adb.exe"));
    if (isFile(adb))
        return adb;
    return std::nullopt;
}

// The two fixed places are tried before the version folders beneath cmdline-tools, so "latest"
// wins over a numbered version.
std::optional<QString> AndroidSdkSetup::findAndroidSdkmanagerPath(const QString &sdkHome)
{
    const QString sdkmanager = QStringLiteral("sdkmanager.bat");
    const QStringList fixed{
        platform::joinPath(QStringList{sdkHome, QStringLiteral("cmdline-tools"), QStringLiteral("latest"),
                                       QStringLiteral("bin"), sdkmanager}),
        platform::joinPath(QStringList{sdkHome, QStringLiteral("tools"), QStringLiteral("bin"), sdkmanager}),
    };
    for (const QString &path : fixed) {
        if (isFile(path))
            return path;
    }
    const QDir cmdlineTools(platform::joinPath(sdkHome, QStringLiteral("cmdline-tools")));
    if (!cmdlineTools.exists())
        return std::nullopt;
    // Unsorted leaves the order to the file system, so with several version folders no particular
    // one is sure to be picked.
    const QStringList versions =
        cmdlineTools.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &version : versions) {
        const QString path =
            platform::joinPath(QStringList{cmdlineTools.path(), version, QStringLiteral("bin"), sdkmanager});
        // QDir::path() uses forward slashes, so the result is converted to match the native paths
        // the callers show or run.
        if (isFile(path))
            return QDir::toNativeSeparators(path);
    }
    return std::nullopt;
}

// Only the folder name counts, not its content: platforms\android-35 is enough, an empty platforms
// folder is not.
bool AndroidSdkSetup::androidSdkHasPlatform(const QString &sdkHome)
{
    const QDir platforms(platform::joinPath(sdkHome, QStringLiteral("platforms")));
    if (!platforms.exists())
        return false;
    const QStringList names = platforms.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name.startsWith(QStringLiteral("android-")))
            return true;
    }
    return false;
}

} // namespace tooling
