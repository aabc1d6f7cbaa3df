/*
 * Inspects the developer tools on the computer and reports each as a DeveloperToolStatus with its
 * label, path, version and hints. toolCheckEntries builds rows that pair a tool id with a function
 * starting its inspection; inspectOne, inspectRelated and inspectAll pick rows and await them. An
 * inspector begins with baseStatus and overwrites what it learns, often through a set of probes
 * shared by the steps of that one inspection. Checks supplied from outside arrive in m_ports, and
 * an empty port leads to a fallback or a skipped step. Rows and tasks hold a pointer to the
 * catalog, so it must outlive them.
 */
#include "tooling/catalog/tool_catalog.h"

#include "platform/platform_names.h"
#include "platform/process.h"
#include "tooling/android/android_sdk_setup.h"
#include "tooling/catalog/catalog_names.h"
#include "tooling/catalog/catalog_texts.h"
#include "tooling/catalog/tool_check.h"
#include "tooling/common/tool_descriptors.h"
#include "tooling/common/tooling_context.h"
#include "tooling/common/tooling_names.h"
#include "tooling/desktop_apps/desktop_app_locator.h"
#include "tooling/docker_desktop/windows_docker_desktop_setup.h"
#include "tooling/extensions/extension_names.h"
#include "tooling/resolve/executable_resolver.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace tooling {

namespace t = catalog_texts;
using core::DeveloperToolCategory;
using core::DeveloperToolStatus;

namespace {

// The hint fills both the install hint and the info text; inspectors with a longer text replace
// the latter. installed is not set here, so an inspector that returns early leaves the tool
// reported as absent. The tool id goes into executable, the key by which rows and statuses are
// matched.
DeveloperToolStatus baseStatus(const QString &name, const QString &toolId, DeveloperToolCategory category,
                               const QString &installLabel, const QString &hint, bool required)
{
    DeveloperToolStatus status;
    status.name = name;
    status.executable = toolId;
    status.category = category;
    status.installLabel = installLabel;
    status.installHint = hint;
    status.infoText = hint;
    status.required = required;
    status.installEnabled = true;
    return status;
}

// A topic the catalog was built without: report the tool as not found rather than guess.
DeveloperToolStatus unavailableStatus(const QString &name, const QString &toolId, DeveloperToolCategory category,
                                      bool required)
{
    // With no description at hand, the name doubles as the hint: "Git" gets the label "Git
    // installieren" and the hint "Git".
    DeveloperToolStatus status = baseStatus(name, toolId, category, name + t::installSuffix, name, required);
    status.versionLabel = t::notFound;
    return status;
}

QStringList versionArguments()
{
    return {QStringLiteral("--version")};
}

// The Flutter and Hugo version managers, inspected alike.
struct VersionManagerRow
{
    QString name;
    QString installLabel;
    QString hint;
    // Passed as the sole argument: fvm takes a switch, hvm a subcommand.
    QString versionArgument;
    bool required = false;
};

// Built once, on first use. The ids must match those passed to inspectVersionManager, because
// QHash::value returns an empty row for an unknown key instead of failing.
const QHash<QString, VersionManagerRow> &versionManagerTable()
{
    static const QHash<QString, VersionManagerRow> rows{
        {QStringLiteral("fvm"),
         {QStringLiteral("FVM"), t::fvmInstallLabel, t::fvmHint, QStringLiteral("--version"), true}},
        {QStringLiteral("hvm"),
         {QStringLiteral("HVM"), t::hvmInstallLabel, t::hvmHint, QStringLiteral("version"), false}},
    };
    return rows;
}

} // namespace

// The callable ports may be left empty; the code tests each one before calling it.
ToolCatalog::ToolCatalog(const ToolingContext &context, ExecutableResolver &resolve, DesktopAppLocator &desktopApps,
                         ToolInspectorPorts ports)
    : m_context(context)
    , m_resolve(resolve)
    , m_desktopApps(desktopApps)
    , m_ports(std::move(ports))
{
}

QList<ToolCheckEntry> ToolCatalog::toolCheckEntries(std::optional<core::GitIdentity> expected)
{
    return windowsToolCheckEntries(std::move(expected));
}

// The order of the rows is the order of the results in inspectAll. Building them starts no
// inspection. Only the Git row uses expected, and it holds a copy, as its inspection may start
// after this call has returned.
QList<ToolCheckEntry> ToolCatalog::windowsToolCheckEntries(std::optional<core::GitIdentity> expected)
{
    using C = DeveloperToolCategory;
    // The Git, nvm and cv lambdas are coroutines themselves and read their captures from the
    // lambda object, not from the coroutine frame. An entry must therefore stay alive until its
    // task has ended.
    QList<ToolCheckEntry> entries{
        {QStringLiteral("Git"), QStringLiteral("git"), C::system,
         [this, expected]() -> QCoro::Task<DeveloperToolStatus> {
             if (!m_ports.inspectGit)
                 co_return unavailableStatus(QStringLiteral("Git"), QStringLiteral("git"), C::system, true);
             DeveloperToolStatus status = co_await m_ports.inspectGit(expected);
             co_return status;
         }},
        {QStringLiteral("asdf"), QStringLiteral("asdf"), C::system, [this] { return inspectAsdf(); }},
        {QStringLiteral("FVM"), QStringLiteral("fvm"), C::versionManager, [this] { return inspectWindowsFvm(); }},
        {QStringLiteral("nvm-windows"), QStringLiteral("nvm"), C::versionManager,
         [this]() -> QCoro::Task<DeveloperToolStatus> {
             if (!m_ports.inspectNvm)
                 co_return unavailableStatus(QStringLiteral("nvm-windows"), QStringLiteral("nvm"), C::versionManager,
                                             true);
             DeveloperToolStatus status = co_await m_ports.inspectNvm();
             co_return status;
         }},
        {QStringLiteral("HVM"), QStringLiteral("hvm"), C::versionManager, [this] { return inspectWindowsHvm(); }},
        {QStringLiteral("Docker"), QStringLiteral("docker"), C::system, [this] { return inspectDocker(); }},
        {QStringLiteral("Application Corvane CLI"), QStringLiteral("cv"), C::system,
         [this]() -> QCoro::Task<DeveloperToolStatus> {
             if (!m_ports.inspectCvCli)
                 co_return unavailableStatus(QStringLiteral("Application Corvane CLI"), QStringLiteral("cv"), C::system,
                                             true);
             DeveloperToolStatus status = co_await m_ports.inspectCvCli();
             co_return status;
         }},
    };
    // The shared rows go between the Windows rows and the Android SDK, which stays last.
    entries += sharedToolCheckEntries();
    entries.append({t::androidName, QStringLiteral("android-sdk"), C::mobile, [this] { return inspectAndroidSdk(); }});
    return entries;
}

QList<ToolCheckEntry> ToolCatalog::sharedToolCheckEntries()
{
    using C = DeveloperToolCategory;
    // Makes a row for inspectTool. The strings are captured by copy because these locals are gone
    // when the row runs. The id "code" with the name "VS Code" gives the label "VS Code
    // installieren".
    auto generic = [this](C category, const char *id, const QString &description, const char *name) {
        const QString toolId = QString::fromLatin1(id);
        const QString toolName = QString::fromUtf8(name);
        return ToolCheckEntry{toolName, toolId, category, [this, category, toolId, description, toolName] {
                                  return inspectTool(category, toolId, description, toolName + t::installSuffix,
                                                     toolName);
                              }};
    };
    // Makes a row for inspectDesktopApp, with the category fixed to aiApp and no version lookup.
    auto desktop = [this](const char *id, const QString &description, const char *name) {
        const QString toolId = QString::fromLatin1(id);
        const QString toolName = QString::fromUtf8(name);
        return ToolCheckEntry{toolName, toolId, C::aiApp, [this, toolId, description, toolName] {
                                  return inspectDesktopApp(toolId, description, toolName + t::installSuffix, toolName);
                              }};
    };
    // Category and inspector are separate choices: Cursor and Antigravity are listed as AI apps
    // but use the generic inspector, so they can show a version.
    return {
        {QStringLiteral("Google Chrome"), QStringLiteral("chrome"), C::system, [this] { return inspectChrome(); }},
        generic(C::aiTerminal, "claude", t::claudeDescription, "Claude Code CLI"),
        generic(C::aiTerminal, "codex", t::codexDescription, "Codex CLI"),
        desktop("claude-desktop", t::claudeDesktopDescription, "Claude Code Desktop"),
        desktop("codex-desktop", t::codexDesktopDescription, "ChatGPT Desktop"),
        generic(C::aiApp, "cursor", t::cursorDescription, "Cursor"),
        generic(C::aiApp, "antigravity", t::antigravityDescription, "Antigravity"),
        generic(C::ide, "code", t::codeDescription, "VS Code"),
        {QStringLiteral("Code-Server"), QStringLiteral("code-server"), C::ide, [this] { return inspectCodeServer(); }},
        generic(C::ide, "idea", t::ideaDescription, "IntelliJ IDEA Ultimate Edition"),
        {t::extensionName, QStringLiteral("application-corvane-extension"), C::ide,
         [this] { return inspectApplicationCorvaneExtension(); }},
    };
}

// Builds the full list for each lookup and returns a copy of the matching row, so the caller does
// not depend on the list staying alive.
std::optional<ToolCheckEntry> ToolCatalog::entryFor(const QString &toolId, std::optional<core::GitIdentity> expected)
{
    const QList<ToolCheckEntry> entries = toolCheckEntries(std::move(expected));
    for (const ToolCheckEntry &entry : entries) {
        if (entry.executable == toolId)
            return entry;
    }
    return std::nullopt;
}

// The arguments are taken by value because the coroutine may be suspended after the caller's own
// strings are gone. An id without a row gives nullopt, not an error.
QCoro::Task<std::optional<DeveloperToolStatus>> ToolCatalog::inspectOne(QString toolId,
                                                                        std::optional<core::GitIdentity> expected)
{
    // The entry owns the inspector, so it lives until the inspection ends.
    const std::optional<ToolCheckEntry> entry = entryFor(toolId, std::move(expected));
    if (!entry)
        co_return std::nullopt;
    const DeveloperToolStatus status = co_await entry->inspect();
    co_return status;
}

// Refreshes the tools that an installation of toolId may have affected and returns the whole list
// with those statuses replaced. nullopt means that nothing is related, so the caller can keep its
// list. The inspections run one after another, unlike in inspectAll.
QCoro::Task<std::optional<QList<DeveloperToolStatus>>>
ToolCatalog::inspectRelated(QString toolId, QList<DeveloperToolStatus> statuses,
                            std::optional<core::GitIdentity> expected)
{
    QStringList known;
    for (const DeveloperToolStatus &status : std::as_const(statuses))
        known.append(status.executable);
    const QStringList related = relatedExecutablesForInstall(toolId, known);
    if (related.isEmpty())
        co_return std::nullopt;
    const QList<ToolCheckEntry> entries = toolCheckEntries(std::move(expected));
    for (const QString &id : related) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&id](const ToolCheckEntry &candidate) { return candidate.executable == id; });
        // A related id without a row is passed over and its earlier status stays in the list.
        if (entry == entries.end())
            continue;
        const DeveloperToolStatus status = co_await entry->inspect();
        statuses = withPatchedStatus(statuses, status);
    }
    co_return statuses;
}

QCoro::Task<QList<DeveloperToolStatus>> ToolCatalog::inspectAll(std::optional<core::GitIdentity> expected)
{
    const QList<ToolCheckEntry> entries = toolCheckEntries(std::move(expected));
    // Tasks start when created, so creating them all first lets every inspector run at once.
    std::vector<QCoro::Task<DeveloperToolStatus>> running;
    running.reserve(entries.size());
    // The running tasks read their captures from entries, so the list has to stay in this frame
    // until the last one has been awaited.
    for (const ToolCheckEntry &entry : entries)
        running.push_back(entry.inspect());
    QList<DeveloperToolStatus> statuses;
    std::exception_ptr failure;
    // Awaiting in row order puts the results in row order too, whichever inspector ends first.
    for (auto &task : running) {
        try {
            DeveloperToolStatus status = co_await task;
            statuses.append(std::move(status));
        } catch (...) {
            // The loop goes on after an exception because leaving it would release entries while
            // later inspectors may still run. The first failure in row order is kept and thrown
            // after the loop; the collected statuses are then dropped.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return statuses;
}

// Gives the fallback for missing output and also for a blank first line, even if later lines hold
// text. "2.5.0\r\nmore" gives "2.5.0", as trimmed() drops the carriage return. split() returns at
// least one element, so first() is valid on empty output.
QString ToolCatalog::firstLineOr(const std::optional<QString> &output, const QString &fallback)
{
    if (!output)
        return fallback;
    const QString line = output->split(QLatin1Char('\n')).first().trimmed();
    return line.isEmpty() ? fallback : line;
}

QString ToolCatalog::fileVersionCommand(const QString &path)
{
    QString literal = path;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("(Get-Item -LiteralPath '") + literal + QStringLiteral("').VersionInfo.ProductVersion");
}

// For callers outside an inspection, with probes of its own. Inspectors call readFileVersionWith
// to go on using the set they already have.
QCoro::Task<std::optional<QString>> ToolCatalog::readWindowsExecutableFileVersion(QString path)
{
    const SharedProbes probes = newProbes();
    QCoro::Task<std::optional<QString>> read = readFileVersionWith(probes, path);
    std::optional<QString> version = co_await read;
    co_return version;
}

// Reads the product version from the file's properties without starting the program. A failed
// PowerShell run and an empty version both give nullopt, so a returned value is never empty.
QCoro::Task<std::optional<QString>> ToolCatalog::readFileVersionWith(SharedProbes probes, QString path)
{
    // Arguments as a named list: g++ 12 mishandles a braced list inside a co_await operand.
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command"), fileVersionCommand(path)};
    const platform::ProcessResult result =
        co_await probes->resolve.runProbe(platform::platform_names::windowsPowerShell, arguments);
    if (!result.succeeded())
        co_return std::nullopt;
    const QString version = ExecutableResolver::decodeProcessOutput(result.standardOutput).trimmed();
    if (version.isEmpty())
        co_return std::nullopt;
    co_return version;
}

// desktopApps is built from this object's resolve, not from the resolver passed in, so both work
// through the same one. Members initialise in declaration order, so resolve must be declared
// first.
ToolCatalog::Probes::Probes(const ToolingContext &context, const ExecutableResolver &resolver,
                            const CodeServerDockerServiceOptions &dockerOptions)
    : resolve(resolver.sharingLookups())
    , desktopApps(context, resolve)
    , docker(CodeServerDockerService(dockerOptions).sharingProbes())
{
}

// Works on a copy of the Docker options and fills in the context's process runner only if the port
// brings none. The shared pointer is passed by value into the coroutines, which keeps the probes
// alive until the last of them ends.
ToolCatalog::SharedProbes ToolCatalog::newProbes() const
{
    CodeServerDockerServiceOptions options = m_ports.docker;
    if (!options.processRunner)
        options.processRunner = m_context.processRunner;
    return std::make_shared<Probes>(m_context, m_resolve, options);
}

// Makes fresh probes for a single question; inside an inspection toolIsInstalledWith reuses the
// existing set.
QCoro::Task<bool> ToolCatalog::toolIsInstalled(QString toolId)
{
    const SharedProbes probes = newProbes();
    QCoro::Task<bool> check = toolIsInstalledWith(probes, toolId);
    const bool installed = co_await check;
    co_return installed;
}

QCoro::Task<bool> ToolCatalog::toolIsInstalledWith(SharedProbes probes, QString toolId)
{
    // The row's path search: Chrome by its places, the desktop apps by theirs, the rest by the
    // executable resolution.
    const std::optional<QString> path = co_await probes->desktopApps.resolveToolPath(toolId);
    co_return path.has_value();
}

// A tool counts as installed once its path is found. The version is read afterwards and can only
// change the label, not that result.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectTool(DeveloperToolCategory category, QString toolId,
                                                          QString description, QString installLabel, QString name)
{
    DeveloperToolStatus status = baseStatus(name, toolId, category, installLabel, description, false);
    const SharedProbes probes = newProbes();
    const bool installed = co_await toolIsInstalledWith(probes, toolId);
    if (!installed) {
        status.versionLabel = t::notFound;
        co_return status;
    }
    status.executablePath = co_await probes->desktopApps.resolveToolPath(toolId);
    std::optional<QString> probe;
    // The descriptor decides how the version is read: by running the tool with --version, from the
    // file's properties without starting it, or not at all. In the last case probe stays empty and
    // the label becomes the plain installed word.
    switch (toolDescriptor(toolId).versionProbe) {
    case VersionProbe::versionSwitch: {
        const QStringList arguments = versionArguments();
        probe = co_await probes->resolve.runCommand(toolId, arguments);
        break;
    }
    case VersionProbe::fileVersion:
        // The path is optional, so it is tested before use; without one the version stays unknown.
        if (status.executablePath)
            probe = co_await readFileVersionWith(probes, *status.executablePath);
        break;
    case VersionProbe::none:
        break;
    }
    status.installed = true;
    status.versionLabel = firstLineOr(probe, t::installedLabel);
    co_return status;
}

// Uses the same path search as inspectTool but reads no version, so a present app shows only the
// installed word.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectDesktopApp(QString toolId, QString description,
                                                                QString installLabel, QString name)
{
    DeveloperToolStatus status =
        baseStatus(name, toolId, DeveloperToolCategory::aiApp, installLabel, description, false);
    const SharedProbes probes = newProbes();
    const bool installed = co_await toolIsInstalledWith(probes, toolId);
    if (!installed) {
        status.versionLabel = t::notFound;
        co_return status;
    }
    status.executablePath = co_await probes->desktopApps.resolveToolPath(toolId);
    status.installed = true;
    status.versionLabel = t::installedLabel;
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectAsdf()
{
    const QString id = QStringLiteral("asdf");
    DeveloperToolStatus status =
        baseStatus(QStringLiteral("asdf"), id, DeveloperToolCategory::system, t::asdfInstallLabel, t::asdfHint, true);
    const SharedProbes probes = newProbes();
    if (!co_await probes->resolve.commandExists(id)) {
        status.versionLabel = t::notFound;
        co_return status;
    }
    status.executablePath = co_await probes->resolve.resolveExecutable(id);
    const QStringList arguments = versionArguments();
    const std::optional<QString> version = co_await probes->resolve.runCommand(id, arguments);
    // Stays false when the port is empty, so an asdf that is present is then reported as lacking
    // its shell path.
    bool configured = false;
    if (m_ports.asdfShellPathConfigured)
        configured = co_await m_ports.asdfShellPathConfigured();
    status.installed = true;
    // The version is shown only if the shell path is set up. Otherwise asdf still counts as
    // installed, but the label, button and info text turn to the missing path.
    if (configured) {
        status.versionLabel = firstLineOr(version, t::installedLabel);
    } else {
        status.versionLabel = t::asdfShellPathMissing;
        status.installLabel = t::configure;
        status.infoText = t::asdfShellPathMissingInfo;
        status.needsAttention = true;
    }
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectVersionManager(QString toolId)
{
    const VersionManagerRow manager = versionManagerTable().value(toolId);
    DeveloperToolStatus status = baseStatus(manager.name, toolId, DeveloperToolCategory::versionManager,
                                            manager.installLabel, manager.hint, manager.required);
    // Set before the lookup, so the metadata names the manager even when it is not found.
    status.metadata.insert(tooling_names::managerKey, toolId);
    const SharedProbes probes = newProbes();
    if (!co_await probes->resolve.commandExists(toolId)) {
        status.versionLabel = t::notFound;
        co_return status;
    }
    status.executablePath = co_await probes->resolve.resolveExecutable(toolId);
    const QStringList arguments{manager.versionArgument};
    const std::optional<QString> version = co_await probes->resolve.runCommand(toolId, arguments);
    status.installed = true;
    status.versionLabel = firstLineOr(version, t::installedLabel);
    co_return status;
}

// Not a coroutine itself: it hands on the task that inspectVersionManager has started.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectWindowsFvm()
{
    return inspectVersionManager(QStringLiteral("fvm"));
}

QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectWindowsHvm()
{
    return inspectVersionManager(QStringLiteral("hvm"));
}

// A candidate list from the port replaces the built-in one entirely; the two are not merged.
QCoro::Task<bool> ToolCatalog::windowsDockerDesktopExists()
{
    const QStringList candidates = m_ports.dockerDesktopCandidates ? m_ports.dockerDesktopCandidates()
                                                                   : windowsDockerDesktopExecutableCandidates();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            co_return true;
    }
    co_return false;
}

// Collects three facts first and then ranks them: a reachable daemon wins over Docker Desktop on
// the disk, which wins over a bare docker command. With Desktop and the command present but the
// daemon down, the label says that Desktop is not started and the button offers to start it.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectDocker()
{
    const QString id = QStringLiteral("docker");
    DeveloperToolStatus status =
        baseStatus(t::dockerStatusName, id, DeveloperToolCategory::system, t::dockerInstallLabel, t::dockerHint, false);
    status.infoText = t::dockerInfo;
    const SharedProbes probes = newProbes();
    const bool desktopExists = co_await windowsDockerDesktopExists();
    const bool cliExists = co_await probes->resolve.commandExists(id);
    const bool daemon = co_await probes->docker.isDockerDaemonReachable();
    // A daemon that answers is enough to count as installed, even if no Docker Desktop was found.
    if (daemon) {
        const QStringList arguments = versionArguments();
        const std::optional<QString> version = co_await probes->resolve.runCommand(id, arguments);
        status.installed = true;
        status.versionLabel = firstLineOr(version, t::installedLabel);
        status.executablePath = co_await probes->resolve.resolveExecutable(id);
    } else if (desktopExists) {
        status.installed = true;
        status.versionLabel = t::dockerNotStarted;
        status.installLabel = t::dockerStartLabel;
        status.needsAttention = true;
    } else if (cliExists) {
        // A docker command alone asks for attention but does not count as installed, so the
        // install label stays.
        status.versionLabel = t::dockerCliOnly;
        status.needsAttention = true;
    } else {
        status.versionLabel = t::notInstalled;
    }
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectChrome()
{
    DeveloperToolStatus status = baseStatus(QStringLiteral("Google Chrome"), QStringLiteral("chrome"),
                                            DeveloperToolCategory::system, t::chromeInstallLabel, t::chromeHint, false);
    const QString chrome = QStringLiteral("chrome");
    const SharedProbes probes = newProbes();
    const bool installed = co_await toolIsInstalledWith(probes, chrome);
    if (!installed) {
        status.versionLabel = t::notInstalled;
        co_return status;
    }
    const std::optional<QString> path = co_await probes->desktopApps.resolveChromePath();
    std::optional<QString> version;
    // A path is needed to read the version; without one the label falls back to the installed
    // word.
    if (path)
        version = co_await readFileVersionWith(probes, *path);
    status.installed = true;
    // value_or is enough here, without firstLineOr, because readFileVersionWith returns trimmed
    // text that is never empty.
    status.versionLabel = version.value_or(t::installedLabel);
    status.executablePath = path;
    co_return status;
}

QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectCodeServer()
{
    DeveloperToolStatus status =
        baseStatus(QStringLiteral("Code-Server"), QStringLiteral("code-server"), DeveloperToolCategory::ide,
                   t::codeServerInstallLabel, t::codeServerHint, false);
    const SharedProbes probes = newProbes();
    const bool available = co_await probes->docker.isCodeServerAvailable();
    if (!available) {
        status.versionLabel = t::codeServerImageMissing;
        status.infoText = t::codeServerMissingInfo;
        co_return status;
    }
    const std::optional<QString> version = co_await probes->docker.readVersion();
    status.installed = true;
    status.versionLabel = firstLineOr(version, t::installedLabel);
    // A marker, not a file on the disk, so it must not be tested or started like the paths of the
    // other tools.
    status.executablePath = catalog_names::codeServerExecutablePath;
    status.infoText = t::codeServerInstalledInfo;
    co_return status;
}

// Sums up the extension across the editors. The branches are ordered: no usable editor, then an
// available update, then the counts for all, none or some.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectApplicationCorvaneExtension()
{
    DeveloperToolStatus status =
        baseStatus(t::extensionName, QStringLiteral("application-corvane-extension"), DeveloperToolCategory::ide,
                   t::extensionInstallLabel, t::extensionHint, false);
    // With an empty port the steps are empty as well and are skipped, which leaves no editors and
    // ends in the "no editors" status.
    const ExtensionInspectionSteps steps =
        m_ports.beginExtensionInspection ? m_ports.beginExtensionInspection() : ExtensionInspectionSteps();
    // Runs before the editors are queried, so the counts describe the state after the migration.
    if (steps.migrateLegacyExtension)
        co_await steps.migrateLegacyExtension();
    QList<EditorExtensionStatus> editors;
    if (steps.editorExtensionStatuses)
        editors = co_await steps.editorExtensionStatuses();
    // Filled in ahead of the early return, so the result without usable editors carries the
    // metadata too.
    status.metadata = ApplicationCorvaneExtensionService::extensionEditorMetadata(editors);

    int available = 0;
    int present = 0;
    // Editors without a command line enter neither count. Of three editors, one without a command
    // line and one of the others with the extension give present 1 and available 2.
    for (const EditorExtensionStatus &editor : editors) {
        if (!editor.cliAvailable)
            continue;
        ++available;
        if (editor.installed)
            ++present;
    }
    // Has to come before the comparison of the counts: with no editors both are 0, and present ==
    // available would report the extension as installed everywhere.
    if (available == 0) {
        status.versionLabel = t::extensionNoEditors;
        status.installEnabled = false;
        status.infoText = t::extensionNoEditorsInfo;
        co_return status;
    }

    std::optional<QString> version;
    if (steps.highestInstalledExtensionVersion)
        version = co_await steps.highestInstalledExtensionVersion();
    std::optional<VscodePluginVersionCheckResult> update;
    if (m_ports.checkExtensionUpdate)
        update = co_await m_ports.checkExtensionUpdate(version);

    // An update takes precedence over the counts, even if all editors have the extension, and
    // installed is not set in this branch. Versions 1.2.0 and 1.3.0 make a label ending in "1.2.0
    // → 1.3.0)".
    if (update) {
        status.metadata.insert(extension_names::metadataUpdate, QStringLiteral("true"));
        status.metadata.insert(extension_names::metadataLocalVersion, update->localVersion);
        status.metadata.insert(extension_names::metadataRemoteVersion, update->remoteVersion);
        status.versionLabel = t::extensionUpdatePrefix + update->localVersion + QStringLiteral(" → ") +
            update->remoteVersion + QLatin1Char(')');
        status.installLabel = t::extensionUpdateLabel;
        status.needsAttention = true;
        status.infoText = t::extensionUpdateInfo;
    } else if (present == available) {
        status.installed = true;
        status.versionLabel = t::extensionInAllEditors;
        if (version)
            status.versionLabel += QStringLiteral(" (v") + *version + QLatin1Char(')');
        status.infoText = t::extensionAllInfo;
    } else if (present == 0) {
        status.versionLabel = t::notInstalled;
        status.infoText = t::extensionMissingInfo;
    } else {
        // One of two editors gives "Teilweise installiert (1/2)".
        status.versionLabel = t::extensionPartlyPrefix + QString::number(present) + QLatin1Char('/') +
            QString::number(available) + QLatin1Char(')');
        status.needsAttention = true;
        status.infoText = t::extensionAllInfo;
    }
    co_return status;
}

// Makes its own lookups instead of calling isAndroidSdkReady, because the status also needs the
// adb path and must tell an incomplete SDK from an absent one.
QCoro::Task<DeveloperToolStatus> ToolCatalog::inspectAndroidSdk()
{
    DeveloperToolStatus status =
        baseStatus(t::androidName, QStringLiteral("android-sdk"), DeveloperToolCategory::mobile, t::androidInstallLabel,
                   t::androidHint, false);
    status.infoText = t::androidInfo;
    const std::optional<QString> home = AndroidSdkSetup::resolveAndroidSdkHome();
    std::optional<QString> adb;
    std::optional<QString> sdkmanager;
    bool hasPlatform = false;
    // Without a home all three findings stay empty and the SDK is reported as not installed.
    if (home) {
        adb = AndroidSdkSetup::findAndroidAdbPath(*home);
        sdkmanager = AndroidSdkSetup::findAndroidSdkmanagerPath(*home);
        hasPlatform = AndroidSdkSetup::androidSdkHasPlatform(*home);
    }
    // The same rule as in AndroidSdkSetup::isAndroidSdkReady. Change both together, or the catalog
    // and the install plan will disagree on whether the SDK is complete.
    status.installed = adb && (sdkmanager || hasPlatform);
    // Set even for an incomplete SDK, so a found adb is shown in that case too.
    status.executablePath = adb;
    if (status.installed) {
        const QStringList arguments{QStringLiteral("version")};
        // installed implies that adb has a value, so it can be dereferenced here.
        const platform::ProcessResult result = co_await m_resolve.runProbe(*adb, arguments);
        if (result.succeeded()) {
            // An empty first line stays empty here, unlike the other probes.
            status.versionLabel = ExecutableResolver::decodeProcessOutput(result.standardOutput)
                                      .split(QLatin1Char('\n'))
                                      .first()
                                      .trimmed();
        } else {
            // An adb that fails to run does not undo the result; the SDK stays installed, only
            // without a version.
            status.versionLabel = t::installedLabel;
        }
    } else {
        // Platform folders alone do not make the SDK incomplete: without adb and sdkmanager it
        // reads as not installed.
        status.versionLabel = (adb || sdkmanager) ? t::androidIncomplete : t::notInstalled;
    }
    co_return status;
}

} // namespace tooling
