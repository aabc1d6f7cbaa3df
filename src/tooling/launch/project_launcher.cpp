/*
 * Picks the way a tool or terminal is started on a folder and keeps the developer's default tool.
 * launchToolForProject is the main entry: desktop apps get a link, command-line tools a terminal
 * window, and everything else runs as an editor with the folder as argument. The default is read
 * from the store once and then held in memory, and changes go through one setter that writes both.
 * Tool checks, trust settings and link opening go through the options when these are set,
 * otherwise through built-in services. Failures come back as false or as no change, without a
 * reason.
 */
#include "tooling/launch/project_launcher.h"

#include "platform/environment.h"
#include "platform/key_value_store.h"
#include "platform/platform_names.h"
#include "platform/process_runner.h"
#include "platform/url_opener.h"
#include "tooling/common/tooling_names.h"
#include "tooling/editor_trust/editor_trust_settings_service.h"
#include "tooling/install/script_library.h"
#include "tooling/launch/launch_commands.h"
#include "tooling/resolve/executable_resolver.h"
#include "tooling/workspace/workspace_root.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tooling {

namespace {

// Handed out when nothing is stored, but never written by that, so storedDefaultProjectTool() can
// still tell "none set" from a real choice.
const QString kFallbackTool = QStringLiteral("cursor");

// These ids have to match the ones desktopAppUrl() builds a link for; an id listed only here would
// be routed to the link path and end there as false.
bool isDesktopLink(const QString &executable)
{
    return executable == QLatin1String("claude-desktop") || executable == QLatin1String("codex-desktop");
}

// Tools that need a console window of their own. The answer is used twice per launch, once to
// choose how the program is found and once to choose how it is started.
bool isInteractiveTool(const QString &executable)
{
    return executable == QLatin1String("claude") || executable == QLatin1String("codex");
}

// Called only from the Windows branches, hence the attribute: other platforms compile it without a
// caller.
[[maybe_unused]] platform::ProcessRequest cmdRequest(const launch_commands::CmdInvocation &invocation)
{
    platform::ProcessRequest request;
    request.program = QStringLiteral("cmd.exe");
    request.arguments = invocation.arguments;
    // The last argument is the command line for cmd.exe, which has quoting rules of its own, so it
    // must reach the process as built and not be quoted again.
    request.verbatimLastArgument = true;
    for (auto it = invocation.environment.cbegin(); it != invocation.environment.cend(); ++it)
        request.environment.insert(it.key(), it.value());
    return request;
}

} // namespace

ProjectLauncher::ProjectLauncher(const ToolingContext &context, ExecutableResolver &resolve,
                                 ProjectLaunchOptions options)
    : m_context(context)
    , m_resolve(resolve)
    , m_options(std::move(options))
{
}

// The order matters beyond display: the first entry stands in for an unknown default, and the
// first installed one becomes the new default when the current one is gone. The list is built on
// the first call and lives until the program ends, so the reference stays valid.
const QList<core::ProjectLaunchToolOption> &ProjectLauncher::projectLaunchToolOptions()
{
    static const QList<core::ProjectLaunchToolOption> options = [] {
        QList<core::ProjectLaunchToolOption> list;
        list.append(
            {QStringLiteral("Cursor"), QStringLiteral("cursor"), QStringLiteral("assets/tech-icons/cursor.png")});
        list.append({QStringLiteral("Antigravity"), QStringLiteral("antigravity"),
                     QStringLiteral("assets/tech-icons/antigravity.png")});
        list.append({QStringLiteral("Claude Code Desktop"), QStringLiteral("claude-desktop"),
                     QStringLiteral("assets/tech-icons/claude-code.png")});
        list.append({QStringLiteral("Claude Code CLI"), QStringLiteral("claude"),
                     QStringLiteral("assets/tech-icons/claude-code.png")});
        list.append({QStringLiteral("ChatGPT Desktop"), QStringLiteral("codex-desktop"),
                     QStringLiteral("assets/tech-icons/codex.png")});
        list.append(
            {QStringLiteral("Codex CLI"), QStringLiteral("codex"), QStringLiteral("assets/tech-icons/codex.png")});
        list.append(
            {QStringLiteral("VS Code"), QStringLiteral("code"), QStringLiteral("assets/tech-icons/vscode.png")});
        list.append({QStringLiteral("IntelliJ IDEA Ultimate Edition"), QStringLiteral("idea"),
                     QStringLiteral("assets/tech-icons/intellij-idea.png")});
        return list;
    }();
    return options;
}

QString ProjectLauncher::defaultProjectTool()
{
    return storedDefaultProjectTool().value_or(kFallbackTool);
}

// Two nested optionals separate "not read yet" (outer empty) from "read, and nothing is stored"
// (inner empty). A missing value is therefore looked up only once as well; later calls answer from
// memory.
std::optional<QString> ProjectLauncher::storedDefaultProjectTool()
{
    if (!m_defaultProjectTool)
        m_defaultProjectTool = m_context.store().value(tooling_names::defaultProjectToolKey);
    return *m_defaultProjectTool;
}

core::ProjectLaunchToolOption ProjectLauncher::defaultProjectToolOption()
{
    const QString tool = defaultProjectTool();
    for (const core::ProjectLaunchToolOption &option : projectLaunchToolOptions()) {
        if (option.executable == tool)
            return option;
    }
    // Reached when the stored id is not in the list. defaultProjectTool() still returns that id
    // unchanged, so the two can differ.
    return projectLaunchToolOptions().first();
}

// The id is taken by value, as in the other coroutines here, because a reference could dangle once
// the caller goes on while this one is suspended.
QCoro::Task<bool> ProjectLauncher::toolIsInstalled(QString toolId)
{
    if (m_options.toolIsInstalled) {
        QCoro::Task<bool> check = m_options.toolIsInstalled(toolId);
        const bool installed = co_await std::move(check);
        co_return installed;
    }
    QCoro::Task<bool> check = m_resolve.commandExists(toolId);
    const bool installed = co_await std::move(check);
    co_return installed;
}

QCoro::Task<QList<core::ProjectLaunchToolOption>> ProjectLauncher::installedProjectLaunchTools()
{
    std::optional<QList<core::DeveloperToolStatus>> cache;
    if (m_options.loadPersistedToolStatuses) {
        QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> load = m_options.loadPersistedToolStatuses();
        std::optional<QList<core::DeveloperToolStatus>> loaded = co_await std::move(load);
        cache = std::move(loaded);
    }
    QList<core::ProjectLaunchToolOption> installed;
    // A cache that is present decides alone, even an empty one: the result is then an empty list
    // and no tool is probed.
    if (cache) {
        QSet<QString> ids;
        for (const core::DeveloperToolStatus &status : *cache) {
            if (status.installed)
                ids.insert(status.executable);
        }
        // Walking the options and not the cache keeps the list's order, drops cached tools that
        // cannot open a project and ignores duplicate entries. A cache of "idea", "git", "code"
        // gives "code", "idea".
        for (const core::ProjectLaunchToolOption &option : projectLaunchToolOptions()) {
            if (ids.contains(option.executable))
                installed.append(option);
        }
        co_return installed;
    }
    // Without a cache each tool is checked in turn, one finishing before the next begins, so this
    // path can take noticeably longer.
    for (const core::ProjectLaunchToolOption &option : projectLaunchToolOptions()) {
        QCoro::Task<bool> check = toolIsInstalled(option.executable);
        const bool found = co_await std::move(check);
        if (found)
            installed.append(option);
    }
    co_return installed;
}

QCoro::Task<void> ProjectLauncher::reconcileDefaultProjectToolWithInstalled()
{
    // Only a tool check's cache tells which tools are really there; without one nothing is
    // corrected.
    if (!m_options.loadPersistedToolStatuses)
        co_return;
    QCoro::Task<std::optional<QList<core::DeveloperToolStatus>>> load = m_options.loadPersistedToolStatuses();
    const std::optional<QList<core::DeveloperToolStatus>> cache = co_await std::move(load);
    if (!cache)
        co_return;
    // This loads the cache a second time; the load above only settles whether there is one, since
    // the listing would otherwise fall back to live checks.
    QCoro::Task<QList<core::ProjectLaunchToolOption>> listing = installedProjectLaunchTools();
    const QList<core::ProjectLaunchToolOption> installed = co_await std::move(listing);
    if (installed.isEmpty())
        co_return;
    // With nothing stored this is "cursor". If the cache has only "code" and "idea" installed, no
    // entry matches and "code" becomes the stored default.
    const QString current = defaultProjectTool();
    for (const core::ProjectLaunchToolOption &option : installed) {
        if (option.executable == current)
            co_return;
    }
    // The setter checks the tool again by itself, so the default stays as it was if that check
    // disagrees with the cache.
    QCoro::Task<void> set = setDefaultProjectToolExecutable(installed.first().executable);
    co_await std::move(set);
}

// Unknown or uninstalled tools are ignored silently; a caller that needs to know the outcome has
// to read the default afterwards.
QCoro::Task<void> ProjectLauncher::setDefaultProjectToolExecutable(QString toolId)
{
    const QString id = toolId.trimmed();
    bool known = false;
    for (const core::ProjectLaunchToolOption &option : projectLaunchToolOptions())
        known = known || option.executable == id;
    if (!known)
        co_return;
    QCoro::Task<bool> check = toolIsInstalled(id);
    const bool installed = co_await std::move(check);
    if (!installed)
        co_return;
    // Memory and store change together after the last suspension point, so no other coroutine on
    // this thread can see one without the other.
    m_defaultProjectTool = std::optional<QString>(id);
    m_context.store().setValue(tooling_names::defaultProjectToolKey, id);
}

void ProjectLauncher::ensureTrustSettings()
{
    if (m_options.ensureTrustSettings)
        m_options.ensureTrustSettings();
    else
        EditorTrustSettingsService().ensureConfigured();
}

QCoro::Task<bool> ProjectLauncher::launchToolForProject(QString executable, QString folder)
{
    // Desktop apps leave here, before any executable is resolved and before the trust settings are
    // written.
    if (isDesktopLink(executable)) {
        QCoro::Task<bool> launch = launchDesktopAppForProject(executable, folder);
        const bool started = co_await std::move(launch);
        co_return started;
    }
    std::optional<QString> resolved;
    if (isInteractiveTool(executable)) {
        QCoro::Task<std::optional<QString>> resolve = resolveInteractiveExecutable(executable);
        std::optional<QString> found = co_await std::move(resolve);
        resolved = std::move(found);
    } else {
        QCoro::Task<std::optional<QString>> resolve = m_resolve.resolveExecutable(executable);
        std::optional<QString> found = co_await std::move(resolve);
        resolved = std::move(found);
    }
    if (!resolved)
        co_return false;
    // Comes after the lookup, so a missing tool causes no settings to be written, and before the
    // start, so the tool finds them in place.
    ensureTrustSettings();
    if (isInteractiveTool(executable)) {
        QCoro::Task<bool> launch = launchInteractiveTool(folder, *resolved);
        const bool started = co_await std::move(launch);
        co_return started;
    }
    QCoro::Task<bool> launch = runEditor(*resolved, executable, folder);
    const bool started = co_await std::move(launch);
    co_return started;
}

// Takes both the resolved program and the original id: the program is what runs, while the trust
// arguments are looked up by id, which a full path would not match.
QCoro::Task<bool> ProjectLauncher::runEditor(QString executable, QString toolId, QString folder)
{
    const QStringList trust = EditorTrustSettingsService::launchArgumentsFor(toolId);
#ifdef Q_OS_WIN
    // Through cmd.exe, so that the editors' batch-file launchers start.
    platform::ProcessRequest request = cmdRequest(launch_commands::editorLaunch(executable, trust, folder));
#else
    platform::ProcessRequest request;
    request.program = executable;
    request.arguments = trust;
    request.arguments << folder;
#endif
    // Waits for the process to end, so true means that the launcher finished successfully, not
    // just that it started.
    QCoro::Task<platform::ProcessResult> run = m_context.processRunner->run(std::move(request));
    const platform::ProcessResult result = co_await std::move(run);
    co_return result.succeeded();
}

// On Windows npm's own launcher in the user's profile wins over the general lookup, for example
// AppData\Roaming\npm\codex.cmd for "codex". Elsewhere the path is built but not used.
QCoro::Task<std::optional<QString>> ProjectLauncher::resolveInteractiveExecutable(QString toolId)
{
    const QString npmLauncher =
        platform::joinPath(WorkspaceRootSettings::homeDirectory(), QStringLiteral("AppData"), QStringLiteral("Roaming"),
                           QStringLiteral("npm"), toolId + QStringLiteral(".cmd"));
#ifdef Q_OS_WIN
    if (QFileInfo(npmLauncher).isFile()) {
        std::optional<QString> found = npmLauncher;
        co_return found;
    }
#else
    Q_UNUSED(npmLauncher);
#endif
    QCoro::Task<std::optional<QString>> resolve = m_resolve.resolveExecutable(toolId);
    std::optional<QString> found = co_await std::move(resolve);
    co_return found;
}

// True means that the terminal process was started. It runs detached, so nothing is learned about
// how the command inside it ends.
bool ProjectLauncher::startTerminal(const QString &folder, const QStringList &arguments)
{
    platform::ProcessRequest request;
    request.program = terminalProgram();
    request.arguments = arguments;
    // The working directory is the only way the folder reaches the terminal; it is not among the
    // arguments.
    request.workingDirectory = folder;
    return m_context.processRunner->startDetached(std::move(request)).has_value();
}

QString ProjectLauncher::terminalProgram()
{
    // A variable holding only spaces counts as unset.
    const QString terminal = platform::envOr(QStringLiteral("TERMINAL")).trimmed();
    return terminal.isEmpty() ? QStringLiteral("x-terminal-emulator") : terminal;
}

QCoro::Task<bool> ProjectLauncher::launchInteractiveTool(QString folder, QString executable)
{
    // A relative folder is resolved against this process's current directory, and anything that is
    // not an existing directory stops the launch before a window opens.
    const QString absolute = QDir(folder).absolutePath();
    if (!QFileInfo(absolute).isDir())
        co_return false;
#ifdef Q_OS_WIN
    // Run, not started detached: "start" returns as soon as the window is open, and only a run
    // passes the verbatim command line that cmd.exe needs.
    QCoro::Task<platform::ProcessResult> run =
        m_context.processRunner->run(cmdRequest(launch_commands::interactiveToolLaunch(
            QDir::toNativeSeparators(executable), QDir::toNativeSeparators(absolute))));
    const platform::ProcessResult result = co_await std::move(run);
    co_return result.succeeded();
#else
    // Built outside a braced initialiser, which GCC 12 mishandles inside a coroutine.
    QStringList arguments;
    // By the usual terminal convention, what follows -e is the program to run in the window in
    // place of a shell.
    arguments << QStringLiteral("-e") << executable;
    co_return startTerminal(absolute, arguments);
#endif
}

QCoro::Task<bool> ProjectLauncher::launchDesktopAppForProject(QString executable, QString folder)
{
    QCoro::Task<bool> check = toolIsInstalled(executable);
    const bool installed = co_await std::move(check);
    if (!installed)
        co_return false;
    // Native separators go in before the encoding, so on Windows C:\work\a ends up in the link as
    // C%3A%5Cwork%5Ca.
    const QString absolute = QDir::toNativeSeparators(QDir(folder).absolutePath());
    const std::optional<QString> url = launch_commands::desktopAppUrl(executable, absolute);
    if (!url)
        co_return false;
#ifdef Q_OS_WIN
    QCoro::Task<platform::ProcessResult> run =
        m_context.processRunner->run(cmdRequest(launch_commands::urlLaunch(*url)));
    const platform::ProcessResult result = co_await std::move(run);
    co_return result.succeeded();
#else
    // The link is already percent-encoded; strict parsing takes it as it is, where the tolerant
    // mode would try to repair it.
    const QUrl link(*url, QUrl::StrictMode);
    co_return m_options.openUrl ? m_options.openUrl(link) : platform::UrlOpener::open(link);
#endif
}

QCoro::Task<bool> ProjectLauncher::openPathInTerminal(QString folder)
{
    const QString absolute = QDir(folder).absolutePath();
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(absolute);
    std::optional<QString> bash;
    if (m_options.resolveGitBashExecutable) {
        QCoro::Task<std::optional<QString>> resolve = m_options.resolveGitBashExecutable();
        std::optional<QString> found = co_await std::move(resolve);
        bash = std::move(found);
    }
    launch_commands::CmdInvocation invocation;
    // Git Bash is preferred when the option finds one. PowerShell is resolved only otherwise, and
    // if that fails too its standard name is used, so a start is attempted either way.
    if (bash) {
        invocation = launch_commands::gitBashTerminalLaunch(
            *bash, launch_commands::gitBashTerminalScript(scriptPrelude(), native));
    } else {
        QCoro::Task<std::optional<QString>> resolve = m_resolve.resolveExecutable(QStringLiteral("powershell"));
        const std::optional<QString> powershell = co_await std::move(resolve);
        invocation = launch_commands::powerShellTerminalLaunch(
            powershell.value_or(platform::platform_names::windowsPowerShell), native);
    }
    QCoro::Task<platform::ProcessResult> run = m_context.processRunner->run(cmdRequest(invocation));
    const platform::ProcessResult result = co_await std::move(run);
    co_return result.succeeded();
#else
    // No arguments: the terminal opens its default shell in the folder.
    co_return startTerminal(absolute, QStringList());
#endif
}

} // namespace tooling
