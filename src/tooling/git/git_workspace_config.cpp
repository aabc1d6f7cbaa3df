/*
 * Finds Git and Git Bash, and writes the app's own Git configuration, hook and credentials by
 * running Git as a child process or by replacing files atomically. Most settings pass through
 * runGit, and setGitConfigFileValue turns a refusal into an exception. The app's configuration
 * file takes effect through a block in the global configuration, which syncWorkspaceGitScope keeps
 * up to date. The folder has to exist before Git can write a file in it, so
 * ensureCorvaneGitConfigDirectory comes before the configure methods. Nothing found or read is
 * cached: each call looks at the disk again.
 */
#include "tooling/git/git_workspace_config.h"

#include "core/logger.h"
#include "platform/app_error.h"
#include "platform/atomic_file.h"
#include "platform/platform_names.h"
#include "platform/process_runner.h"
#include "tooling/common/tool_path_candidates.h"
#include "tooling/git/git_config_files.h"
#include "tooling/git/git_messages.h"
#include "tooling/git/git_names.h"
#include "tooling/git/git_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tooling {

namespace {

const QString kBashCandidateSkippedLog = QStringLiteral("[GitWorkspaceConfig] bash candidate skipped: ");

// In lower case with backslashes, the form a path is brought into before the comparison. The
// leading backslash makes "git" a whole folder name: "C:\Program Files\Git\bin\bash.exe" matches,
// "C:\mygit\bin\bash.exe" does not.
const QStringList kGitBashEndings{QStringLiteral("\\git\\usr\\bin\\bash.exe"), QStringLiteral("\\git\\bin\\bash.exe")};

// Judges by the text of the path alone and does not touch the disk. The bash in the Windows system
// folder fails because no "git" folder precedes it.
bool isGitForWindowsBash(const QString &path)
{
    QString l = path.toLower();
    l.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString &ending : kGitBashEndings) {
        if (l.contains(ending))
            return true;
    }
    return false;
}

// Tells a location from a bare command name such as "bash", which only a search path lookup can
// resolve.
bool looksLikePath(const QString &text)
{
    return text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('/'));
}

// A folder that already exists counts as success, so callers may repeat this freely. Missing
// parent folders are created too.
void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw platform::AppError(QStringLiteral("Could not create the folder ") + path);
}

// Covers the NUL character besides both line break characters, since it cannot be part of a value
// in Git's line format either.
bool carriesLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

// The context, the resolver and the options are kept as references and must outlive this object.
// The workspace folder is kept as a function and asked at each sync, so a folder chosen later is
// picked up without a new object.
GitWorkspaceConfig::GitWorkspaceConfig(const ToolingContext &context, ExecutableResolver &resolve,
                                       const GitOptions &options, std::function<QString()> workspaceRoot)
    : m_context(context)
    , m_resolve(resolve)
    , m_options(options)
    , m_workspaceRoot(std::move(workspaceRoot))
{
}

// The parameters are taken by value because the coroutine suspends while Git runs, and a reference
// to a caller's temporary could dangle by then. The result comes back unjudged: each caller
// decides whether a failure is an error, an empty value or of no interest.
QCoro::Task<platform::ProcessResult> GitWorkspaceConfig::runGit(QString git, QStringList arguments,
                                                                std::optional<QByteArray> standardInput)
{
    platform::ProcessRequest request;
    request.program = git;
    request.arguments = arguments;
    request.standardInput = std::move(standardInput);
    request.timeout = m_options.gitTimeout;
    platform::ProcessResult result = co_await m_context.processRunner->run(std::move(request));
    co_return result;
}

// Tries the usual installation folder first and asks the resolver only when no file is there, so
// an installed Git is found even if the search path does not name it.
QCoro::Task<std::optional<QString>> GitWorkspaceConfig::resolveGitExecutable()
{
    const QString fixed =
        joinAll({envOrWhenUnset(QStringLiteral("ProgramFiles"), platform::platform_names::windowsProgramFiles),
                 QStringLiteral("Git"), QStringLiteral("cmd"), QStringLiteral("git.exe")});
    // A root that is not fully qualified would make the answer depend on the working folder.
    if (isFullyQualifiedPath(fixed) && QFileInfo(fixed).isFile())
        co_return fixed;
    std::optional<QString> found = co_await m_resolve.resolveExecutable(QStringLiteral("git"));
    co_return found;
}

// Goes through the bare name first and then the known locations, and the first bash that belongs
// to Git for Windows ends the search. Every candidate has its own try block, so an exception costs
// only that candidate.
QCoro::Task<std::optional<QString>> GitWorkspaceConfig::resolveGitBashExecutable()
{
    QStringList candidates{QStringLiteral("bash")};
    for (const QString &candidate : ExecutableResolver::knownExecutableCandidates(QStringLiteral("bash"))) {
        // Keeps the order and drops repeats, so the same lookup process is not started twice.
        if (!candidates.contains(candidate))
            candidates << candidate;
    }
    for (const QString &candidate : std::as_const(candidates)) {
        try {
            const QString cleaned = ExecutableResolver::normalizeExecutablePath(candidate);
            // A path is checked on disk directly, which saves a process. One that fails the check
            // is not dropped: it goes on to the lookup below.
            if (looksLikePath(cleaned)) {
                if (isFullyQualifiedPath(cleaned) && QFileInfo(cleaned).isFile() && isGitForWindowsBash(cleaned))
                    co_return cleaned;
            }
            QStringList arguments;
            arguments << candidate;
            const platform::ProcessResult lookup = co_await m_resolve.runProbe(QStringLiteral("where"), arguments);
            if (!lookup.succeeded())
                continue;
            const QStringList lines = ExecutableResolver::parseExecutableLookupOutput(
                ExecutableResolver::decodeProcessOutput(lookup.standardOutput));
            // The lookup can list several programs of the same name. All lines are tested, so
            // another bash listed first does not hide the one from Git.
            for (const QString &line : lines) {
                if (isGitForWindowsBash(line))
                    co_return line;
            }
        } catch (...) {
            // One unusable candidate never ends the search.
            core::BvLogger::info(kBashCandidateSkippedLog + candidate + QStringLiteral(": ") +
                                 platform::errorText(std::current_exception()));
        }
    }
    co_return std::nullopt;
}

// Runs the complete search on every call, which can start one process per candidate.
QCoro::Task<bool> GitWorkspaceConfig::isGitBashAvailable()
{
    const std::optional<QString> bash = co_await resolveGitBashExecutable();
    co_return bash.has_value();
}

// Reads the app's own configuration file only, so a name set globally by the developer does not
// appear here. Without Git or without that file the identity is empty, not an error.
QCoro::Task<core::GitIdentity> GitWorkspaceConfig::loadGitIdentity()
{
    const std::optional<QString> git = co_await resolveGitExecutable();
    const QString configPath = git_files::corvaneGitConfigPath();
    if (!git || !QFileInfo::exists(configPath))
        co_return core::GitIdentity{};
    core::GitIdentity identity;
    const QString name = co_await getGitConfigFileValue(*git, configPath, git_names::userNameKey);
    const QString email = co_await getGitConfigFileValue(*git, configPath, git_names::userEmailKey);
    // Trimming makes a value of blanks only equal to an unset one.
    identity.name = name.trimmed();
    identity.email = email.trimmed();
    co_return identity;
}

// Given a key without a value, Git prints the setting. It exits with an error for an unset key, so
// that case and a real failure both end as the empty string.
QCoro::Task<QString> GitWorkspaceConfig::getGitConfigFileValue(QString git, QString filePath, QString key)
{
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--file"), filePath, key};
    const platform::ProcessResult result = co_await runGit(git, arguments);
    if (!result.succeeded())
        co_return QString();
    co_return ExecutableResolver::decodeProcessOutput(result.standardOutput);
}

// Replaces the value of the key or adds it, and Git creates the file if needed but not its folder.
// Git refuses a key that already holds several values, which ends in the exception below.
QCoro::Task<void> GitWorkspaceConfig::setGitConfigFileValue(QString git, QString filePath, QString key, QString value)
{
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--file"), filePath, key, value};
    const platform::ProcessResult result = co_await runGit(git, arguments);
    if (result.succeeded())
        co_return;
    // Git's own explanation is preferred; the general text naming the key is used only when Git
    // printed none.
    QString message = ExecutableResolver::decodeProcessOutput(result.standardError);
    if (message.isEmpty())
        message = gitConfigSetFailedText(key);
    throw GitProcessError(git, arguments, message, result.exitCode);
}

QCoro::Task<void> GitWorkspaceConfig::storeGitCredential(QString helper, QString git, QString host, QString password,
                                                         QString userName)
{
    // What an error reports as the command. The helper options put in front for the real run are
    // left out of it.
    const QStringList reported{QStringLiteral("credential"), QStringLiteral("approve")};
    // Git's credential format is one "key=value" per line: a line break in a value would add
    // lines of the sender's choosing (another host, another helper's input).
    if (carriesLineBreak(host) || carriesLineBreak(userName) || carriesLineBreak(password))
        throw GitProcessError(git, reported, git_texts::credentialStoreFailed, 1);

    QStringList arguments;
    // A blank helper adds no options, and Git then uses the helpers that are configured.
    if (!helper.trimmed().isEmpty()) {
        // The empty value first clears every helper configured anywhere else (system, global,
        // a repository's), so the token reaches the app's own file and nothing else.
        arguments << QStringLiteral("-c") << QStringLiteral("credential.helper=") << QStringLiteral("-c")
                  << QStringLiteral("credential.helper=") + helper;
        // The store helper keeps the token in this file: it must be the owner's alone before
        // the first byte of a token is written into it.
        const QString credentials = git_files::corvaneGitCredentialsPath();
        // The helper text names the credentials file when it is the file-based one. Any other
        // helper keeps its data elsewhere, so no file is prepared for it.
        if (helper.contains(git_files::normalizePathForGitConfig(credentials))) {
            makeFolder(QFileInfo(credentials).absolutePath());
            QFile file(credentials);
            // Opening for writing would empty the file, so only a missing one is created this way;
            // credentials already stored stay.
            if (!file.exists() && file.open(QIODevice::WriteOnly))
                file.close();
            // Applied to an existing file as well, so one with wider permissions is narrowed
            // before Git adds to it.
            QFile::setPermissions(credentials, kOwnerOnly);
        }
    }
    // Git accepts "-c" options only in front of the subcommand, so these words come last.
    arguments << reported;

    // One attribute per line, and the blank line at the end closes the description. The protocol
    // is fixed, so Git offers the credential for https remotes only.
    const QString input = QStringLiteral("protocol=https\nhost=") + host + QStringLiteral("\nusername=") + userName +
        QStringLiteral("\npassword=") + password + QStringLiteral("\n\n");
    const std::optional<QByteArray> standardInput = input.toUtf8();
    const platform::ProcessResult result = co_await runGit(git, arguments, standardInput);
    if (result.succeeded())
        co_return;
    QString message = QString::fromUtf8(result.standardError).trimmed();
    // Git's message may repeat what it was given, so the password is masked before the text
    // reaches an exception. An empty password must be left out, because replacing an empty string
    // would put the stars around every character.
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("***"));
    if (message.isEmpty())
        message = git_texts::credentialStoreFailed;
    throw GitProcessError(git, reported, message, result.exitCode);
}

void GitWorkspaceConfig::ensureCorvaneGitConfigDirectory()
{
    makeFolder(git_files::corvaneGitConfigDirectory());
}

// The hook is rewritten on every call, so manual edits to it do not last. The folder comes first,
// since the write needs it, and the permissions last, since they apply to the finished file.
void GitWorkspaceConfig::ensureCorvaneGitHooks()
{
    makeFolder(git_files::corvaneGitHooksDirectory());
    const QString hookPath = git_files::corvaneGitPreCommitHookPath();
    // Through the atomic write, so that a full disk keeps the previous hook instead of leaving
    // an empty one that Git would run on every commit.
    const platform::AtomicWriteResult written =
        platform::writeFileAtomically(hookPath, git_files::preCommitHookContent());
    if (!written)
        throw platform::AppError(QStringLiteral("Could not write the pre-commit hook: ") + written.error);
    // Git runs a hook only when it is executable; one it skips would pass every commit unchecked.
    if (!QFile::setPermissions(written.targetPath,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther))
        throw platform::AppError(QStringLiteral("Could not make the pre-commit hook executable: ") +
                                 written.targetPath);
}

// The hook is written before the setting that points to it. If the write throws, the configuration
// file keeps its previous value and Git is not sent to an incomplete folder.
QCoro::Task<void> GitWorkspaceConfig::configureCorvaneGitHooks(QString configFilePath, QString git)
{
    ensureCorvaneGitHooks();
    const QString hooksPath = git_files::normalizePathForGitConfig(git_files::corvaneGitHooksDirectory());
    co_await setGitConfigFileValue(git, configFilePath, QStringLiteral("core.hooksPath"), hooksPath);
}

// With this value "git pull" merges instead of rebasing. Only the given configuration file is
// changed.
QCoro::Task<void> GitWorkspaceConfig::configureCorvaneGitPullRebase(QString configFilePath, QString git)
{
    co_await setGitConfigFileValue(git, configFilePath, QStringLiteral("pull.rebase"), QStringLiteral("false"));
}

// Reads the whole file, exchanges the app's block in memory and writes the result in one step, so
// an error on the way leaves the old file in place. The include block can only work as well as its
// input: the workspace folder is asked for at this moment.
void GitWorkspaceConfig::syncWorkspaceGitScope()
{
    const QString path = git_files::globalGitConfigPath();
    // Three outcomes matter. An unreadable file stops here, since writing would lose its content;
    // a read file is edited; otherwise the text stays empty and a new file is written.
    const platform::FileContent current = platform::readFileForRewrite(path);
    if (current.status == platform::FileContent::Status::unreadable)
        throw platform::AppError(current.error);

    QString text;
    if (current.status == platform::FileContent::Status::read) {
        // The byte order mark stays part of the text, so that what is kept is kept exactly.
        QStringDecoder utf8(QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // Decoding in stateless mode treats a sequence cut off at the end of the file as an error
        // too, instead of waiting for more bytes.
        text = utf8.decode(current.data);
        // Bytes that are not UTF-8 would come out as replacement characters, and writing those
        // back would destroy the user's text.
        if (utf8.hasError())
            throw platform::AppError(QStringLiteral("The Git configuration ") + path +
                                     QStringLiteral(" is not UTF-8 text; it was left unchanged."));
    }
    const QString block = git_files::buildGitScopeBlock(m_workspaceRoot(), git_files::corvaneGitConfigPath());
    const QByteArray updated = git_files::replaceGitScopeBlock(text, block).toUtf8();
    // Comparing bytes avoids rewriting a file that is already right. A missing file does not take
    // this exit.
    if (current.status == platform::FileContent::Status::read && updated == current.data)
        return;

    // The configuration may be a symbolic link into another folder. That folder is the one that
    // has to exist; without a resolvable link the path itself is used.
    const QString target = platform::resolveSymlinks(path).value_or(path);
    makeFolder(QFileInfo(target).absolutePath());
    platform::AtomicWriteOptions options;
    // Hands the write the state that was seen when reading. A file that did not exist has no such
    // state.
    if (current.status == platform::FileContent::Status::read)
        options.basedOn = current.state;
    const platform::AtomicWriteResult written = platform::writeFileAtomically(path, updated, options);
    if (!written)
        throw platform::AppError(written.error);
}

// First collects pairs of key and value pattern, then runs Git once for each. With a pattern Git
// removes an entry only if its value matches, so a user.name that the developer has since changed
// stays.
QCoro::Task<void> GitWorkspaceConfig::removeLegacyGlobalGitIdentity(QString git, core::GitIdentity identity,
                                                                    QString credentialUserName, QString webOrigin)
{
    // An empty name or e-mail adds no pair, as there is no value of the app to recognise.
    QList<std::pair<QString, QString>> unsets;
    if (!identity.name.isEmpty())
        unsets.append({git_names::userNameKey, git_files::exactValuePattern(identity.name)});
    if (!identity.email.isEmpty())
        unsets.append({git_names::userEmailKey, git_files::exactValuePattern(identity.email)});
    unsets.append({git_names::credentialHelperKey,
                   git_files::containsValuePattern(
                       git_files::normalizePathForGitConfig(git_files::corvaneGitCredentialsPath()))});
    // The user name key is built from the origin, so without an origin or a name there is nothing
    // to look for.
    const QString origin = git_files::originForKey(webOrigin);
    if (!origin.isEmpty() && !credentialUserName.isEmpty())
        unsets.append({git_files::credentialUserNameKey(origin), git_files::exactValuePattern(credentialUserName)});

    for (const auto &[key, pattern] : std::as_const(unsets)) {
        QStringList arguments{QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--unset"), key,
                              pattern};
        // The runs follow one another because they all edit the same global file, which Git locks
        // while writing.
        const platform::ProcessResult result = co_await runGit(git, arguments);
        // Git answers 5 when nothing matches: not a failure. Only a Git that did not run is.
        if (result.outcome == platform::ProcessOutcome::failedToStart)
            throw GitProcessError(git, arguments, result.errorText, result.exitCode);
    }
}

// Without Git it returns quietly and touches no file. Otherwise the order counts: folder, hook and
// setting first, then the global block, so that block leads to a configuration file that is
// already filled.
QCoro::Task<void> GitWorkspaceConfig::ensureWorkspaceGitHooksConfigured()
{
    const std::optional<QString> git = co_await resolveGitExecutable();
    if (!git)
        co_return;
    ensureCorvaneGitConfigDirectory();
    const QString configPath = git_files::corvaneGitConfigPath();
    co_await configureCorvaneGitHooks(configPath, *git);
    syncWorkspaceGitScope();
}

} // namespace tooling
