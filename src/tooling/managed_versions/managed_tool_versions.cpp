/*
 * Turns what command-line version managers print into lists of installed versions. The metadata of
 * a tool status selects the manager; the matching loader awaits the tool's output and hands it to
 * a static parser that works on text alone. For nvm the finished list comes from NvmWindows
 * instead. Missing output becomes an empty list, so a caller cannot tell a failed run from a
 * manager with nothing installed. Only asdf runs with an environment built here.
 */
#include "tooling/managed_versions/managed_tool_versions.h"

#include "platform/environment.h"
#include "tooling/common/tooling_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tooling {

namespace {

// The emptiness test must come first, because at(0) needs at least one character.
bool beginsWithDigit(const QString &line)
{
    return !line.isEmpty() && line.at(0).isDigit();
}

} // namespace

ManagedToolVersions::ManagedToolVersions(ExecutableResolver &resolver, NvmWindows &nvm)
    : m_resolver(resolver)
    , m_nvm(nvm)
{
}

// The status is taken by value, so the coroutine owns its copy however long the awaited commands
// take.
QCoro::Task<QStringList> ManagedToolVersions::loadManagedToolVersions(core::DeveloperToolStatus status)
{
    // A status without a manager entry counts as asdf. A manager name that matches none of the
    // three tests below ends on the asdf path too.
    const QString manager = status.metadata.value(tooling_names::managerKey, tooling_names::asdfManager);
    if (manager == QLatin1String("fvm"))
        co_return co_await loadFvmInstalledVersions();
    if (manager == QLatin1String("hvm"))
        co_return co_await loadHvmInstalledVersions();
    if (manager == QLatin1String("nvm"))
        co_return co_await m_nvm.loadNvmInstalledVersions();
    // Without a plug-in name, "asdf list" would cover all plug-ins, and parseAsdfList() would take
    // their names for versions.
    const QString plugin = status.metadata.value(tooling_names::pluginNameKey);
    if (plugin.isEmpty())
        co_return QStringList();
    co_return co_await loadAsdfPluginVersions(plugin);
}

QCoro::Task<QStringList> ManagedToolVersions::loadAsdfPluginVersions(QString pluginName)
{
    QStringList arguments;
    arguments << QStringLiteral("list") << pluginName;
    const std::optional<QString> output = co_await runAsdfCommand(arguments);
    co_return output ? parseAsdfList(*output) : QStringList();
}

QCoro::Task<QStringList> ManagedToolVersions::loadFvmInstalledVersions()
{
    QStringList arguments;
    arguments << QStringLiteral("list");
    const std::optional<QString> output = co_await m_resolver.runCommand(QStringLiteral("fvm"), arguments);
    co_return output ? parseFvmList(*output) : QStringList();
}

QCoro::Task<QStringList> ManagedToolVersions::loadHvmInstalledVersions()
{
    QStringList arguments;
    arguments << QStringLiteral("status");
    const std::optional<QString> output = co_await m_resolver.runCommand(QStringLiteral("hvm"), arguments);
    co_return output ? parseHvmStatus(*output) : QStringList();
}

QCoro::Task<std::optional<QString>> ManagedToolVersions::runAsdfCommand(QStringList arguments)
{
    std::optional<QString> result;
    // Both awaits are inside the try, so a std::exception from the lookup or from the run gives
    // the same empty result as a missing asdf.
    try {
        const std::optional<QString> asdf = co_await m_resolver.resolveExecutable(QStringLiteral("asdf"));
        if (!asdf)
            co_return result;
        const platform::ProcessResult run =
            co_await m_resolver.runProbe(*asdf, arguments, asdfProcessEnvironment(*asdf));
        if (run.succeeded())
            result = ExecutableResolver::decodeProcessOutput(run.standardOutput);
    } catch (const std::exception &) {
        result.reset();
    }
    co_return result;
}

QStringList ManagedToolVersions::parseFvmList(const QString &output)
{
    QStringList versions;
    for (QString line : output.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.toLower().contains(QLatin1String("cache")))
            continue;
        // The bullet goes before the digit test: "● 3.19.0" becomes "3.19.0" and is kept, while a
        // channel name such as "stable" is dropped.
        line = line.remove(QStringLiteral("●")).trimmed();
        if (beginsWithDigit(line))
            versions.append(line);
    }
    return versions;
}

// Reads only the block below the heading line; without that heading the result is empty. The
// leading "v" stays in the text, so "v0.120.0" is returned as it stands.
QStringList ManagedToolVersions::parseHvmStatus(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String("Cached versions of the Hugo executable"))) {
            header = i;
            break;
        }
    }
    QStringList versions;
    if (header < 0)
        return versions;
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // Blank lines between the heading and the first version are skipped; the first blank line
        // after a version ends the block.
        if (line.isEmpty()) {
            if (!versions.isEmpty())
                break;
            continue;
        }
        if (line.startsWith(QLatin1String("Cache ")))
            break;
        // The size test guards at(1) against a line that is just "v".
        if (line.size() > 1 && line.at(0) == QLatin1Char('v') && line.at(1).isDigit())
            versions.append(line);
    }
    return versions;
}

QStringList ManagedToolVersions::parseAsdfList(const QString &output)
{
    QStringList versions;
    for (QString line : output.split(QLatin1Char('\n'))) {
        // " *1.2.3" becomes "1.2.3". There is no digit test as in parseFvmList(), since asdf
        // versions may start with letters, as in "temurin-21.0.2".
        line = line.remove(QLatin1Char('*')).trimmed();
        if (!line.isEmpty())
            versions.append(line);
    }
    return versions;
}

ProcessEnvironment ManagedToolVersions::asdfProcessEnvironment(const QString &asdfExecutablePath)
{
    const QString dataFolder =
        platform::envValue(QStringLiteral("ASDF_DATA_DIR"))
            .value_or(platform::joinPath(platform::userProfileFolder(), QStringLiteral(".asdf")));
    // Order matters: the shims come first, so they win over programs of the same name further
    // along the inherited PATH.
    const QString searchPath =
        QStringList{
            platform::joinPath(dataFolder, QStringLiteral("shims")),
            platform::joinPath(dataFolder, QStringLiteral("bin")),
            QDir::toNativeSeparators(QFileInfo(asdfExecutablePath).absolutePath()),
            platform::envValue(QStringLiteral("PATH")).value_or(QString()),
        }
            .join(QDir::listSeparator());
    return {
        {QStringLiteral("ASDF_DATA_DIR"), dataFolder},
        {QStringLiteral("PATH"), searchPath},
        {QStringLiteral("Path"), searchPath},
    };
}

} // namespace tooling
