// What the tools on the computer print, through the readers the inspectors use: "where"'s
// list of paths, wsl.exe's UTF-16 output and its classification, the version lists of asdf,
// fvm and hvm, node's and nvm's version texts, netstat's listening sockets and Docker's name
// conflict. The bytes are a program's output, so nothing in them may crash a reader, and what
// comes out must be what the reader promises: trimmed single lines, choices among the lines
// given, ids that are numbers, the same text from either form of captured output.
#include "fuzz_check.h"
#include "remote/code_server/port_freeing.h"
#include "tooling/docker/code_server_docker_service.h"
#include "tooling/managed_versions/managed_tool_versions.h"
#include "tooling/nvm/nvm_windows.h"
#include "tooling/resolve/executable_resolver.h"
#include "tooling/wsl/wsl_shell_service.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

using tooling::ExecutableResolver;
using tooling::ManagedToolVersions;
using tooling::WslBackendStatus;
using tooling::WslShellService;

namespace {

QString shown(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.left(400).toPercentEncoding(" :/\\"));
}

bool isSingleTrimmedLine(const QString &text)
{
    return !text.isEmpty() && text == text.trimmed() && !text.contains(u'\n') && !text.contains(u'\r');
}

QString lookupForm(const QString &path)
{
    QString form = path.toLower();
    form.replace(u'/', u'\\');
    return form;
}

void checkWhere(const QByteArray &bytes)
{
    const QString decoded = ExecutableResolver::decodeProcessOutput(bytes);
    // Strict UTF-8 when it is that, else one character per byte; never a lost byte.
    const QString text = ExecutableResolver::decodeOutputBytes(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString strict = utf8.decode(bytes);
    FUZZ_CHECK(utf8.hasError() ? text == QString::fromLatin1(bytes) : text == strict, shown(bytes));
    FUZZ_CHECK(!decoded.contains(u'\r') && decoded == decoded.trimmed(), shown(bytes));

    const QStringList lines = ExecutableResolver::parseExecutableLookupOutput(decoded);
    for (const QString &line : lines)
        FUZZ_CHECK(isSingleTrimmedLine(line), line + QStringLiteral(": ") + shown(bytes));
    for (const QString &toolId : {QStringLiteral("node"), QStringLiteral("code"), QStringLiteral("claude"),
                                  QStringLiteral("docker"), QStringLiteral("cv")}) {
        const std::optional<QString> chosen = ExecutableResolver::pickPreferredExecutable(toolId, lines);
        FUZZ_CHECK(chosen.has_value() == !lines.isEmpty(), shown(bytes));
        if (!chosen)
            continue;
        // The first of the lines with the best score.
        const qsizetype at = lines.indexOf(*chosen);
        FUZZ_CHECK(at >= 0, toolId + QStringLiteral(": ") + shown(bytes));
        const int score = ExecutableResolver::executableScore(toolId, *chosen);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int other = ExecutableResolver::executableScore(toolId, lines.at(i));
            FUZZ_CHECK(other > score || (other == score && i >= at), toolId + QStringLiteral(": ") + shown(bytes));
        }
    }
    const std::optional<QString> git = ExecutableResolver::pickPreferredGitExecutable(lines);
    FUZZ_CHECK(git.has_value() == !lines.isEmpty() && (!git || lines.contains(*git)), shown(bytes));
    const bool cmdGit = std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return lookupForm(line).contains(QLatin1String("\\git\\cmd\\git.exe"));
    });
    if (cmdGit)
        FUZZ_CHECK(lookupForm(*git).contains(QLatin1String("\\git\\cmd\\git.exe")), shown(bytes));
}

QByteArray utf16Le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

void checkWsl(const QByteArray &bytes, int exitCode)
{
    const QString decoded = WslShellService::decodeProcessOutput(bytes);
    const bool mark = bytes.size() >= 2 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xfe;
    if (mark || bytes.contains('\0')) {
        // UTF-16LE up to the first zero unit: the text is exactly those units.
        const qsizetype start = mark ? 2 : 0;
        FUZZ_CHECK(!decoded.contains(QChar(0)), shown(bytes));
        FUZZ_CHECK(bytes.mid(start, 2 * decoded.size()) == utf16Le(decoded), shown(bytes));
        const qsizetype next = start + 2 * decoded.size();
        FUZZ_CHECK(next + 1 >= bytes.size() || (bytes[next] == 0 && bytes[next + 1] == 0), shown(bytes));
        // Captured as text in a one-byte code page, the output reads the same.
        if (!mark)
            FUZZ_CHECK(WslShellService::decodeProcessOutput(QString::fromLatin1(bytes)) == decoded, shown(bytes));
    } else {
        FUZZ_CHECK(decoded == QString::fromUtf8(bytes), shown(bytes));
        if (!decoded.startsWith(QChar(0xfeff)))
            FUZZ_CHECK(WslShellService::decodeProcessOutput(decoded) == decoded, shown(bytes));
    }

    // The exit code decides only between ready and unknown; where the text is printed does
    // not matter; letter case does not either (for ASCII, where case is one to one).
    const WslBackendStatus status = WslShellService::classifyWslOutput(exitCode, QString(), decoded);
    const WslBackendStatus zero = WslShellService::classifyWslOutput(0, QString(), decoded);
    const WslBackendStatus one = WslShellService::classifyWslOutput(1, QString(), decoded);
    FUZZ_CHECK((zero == WslBackendStatus::ready) == (one == WslBackendStatus::unknown), shown(bytes));
    FUZZ_CHECK(zero == one || (zero == WslBackendStatus::ready && one == WslBackendStatus::unknown), shown(bytes));
    FUZZ_CHECK(WslShellService::classifyWslOutput(exitCode, decoded, QString()) == status, shown(bytes));
    bool ascii = true;
    for (const QChar c : decoded)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        FUZZ_CHECK(WslShellService::classifyWslOutput(exitCode, QString(), decoded.toUpper()) == status, shown(bytes));
}

void checkVersionLists(const QByteArray &bytes)
{
    const QString output = ExecutableResolver::decodeProcessOutput(bytes);
    const QStringList asdf = ManagedToolVersions::parseAsdfList(output);
    for (const QString &version : asdf)
        FUZZ_CHECK(isSingleTrimmedLine(version) && !version.contains(u'*'), shown(bytes));
    FUZZ_CHECK(ManagedToolVersions::parseAsdfList(asdf.join(u'\n')) == asdf, shown(bytes));

    const QStringList fvm = ManagedToolVersions::parseFvmList(output);
    for (const QString &version : fvm)
        FUZZ_CHECK(isSingleTrimmedLine(version) && version.at(0).isDigit() && !version.contains(QStringLiteral("●")),
                   shown(bytes));
    if (!fvm.join(u'\n').toLower().contains(QLatin1String("cache")))
        FUZZ_CHECK(ManagedToolVersions::parseFvmList(fvm.join(u'\n')) == fvm, shown(bytes));

    const QStringList hvm = ManagedToolVersions::parseHvmStatus(output);
    const QString header = QStringLiteral("Cached versions of the Hugo executable");
    FUZZ_CHECK(hvm.isEmpty() || output.contains(header), shown(bytes));
    for (const QString &version : hvm)
        FUZZ_CHECK(isSingleTrimmedLine(version) && version.size() > 1 && version.at(0) == u'v' &&
                       version.at(1).isDigit(),
                   shown(bytes));
    FUZZ_CHECK(ManagedToolVersions::parseHvmStatus(header + u'\n' + hvm.join(u'\n')) == hvm, shown(bytes));

    // node --version and nvm's answers: a version of two or three numbers, or none.
    static const QRegularExpression versionForm(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?$"));
    const std::optional<QString> node = tooling::NvmWindows::normalizeNodeVersionString(output);
    if (node) {
        FUZZ_CHECK(versionForm.match(*node).hasMatch(), *node + QStringLiteral(": ") + shown(bytes));
        FUZZ_CHECK(tooling::NvmWindows::normalizeNodeVersionString(*node) == node, shown(bytes));
    }
    // Every patch release of the pinned 22.14 counts, and nothing else: 22.140 is another version.
    const bool pinned = node && (*node == QLatin1String("22.14") || node->startsWith(QLatin1String("22.14.")));
    FUZZ_CHECK(tooling::NvmWindows::nodeVersionMatchesPinned(output) == pinned, shown(bytes));
}

void checkNetstat(const QByteArray &bytes, int port, qint64 excluded)
{
    const QString output = QString::fromLocal8Bit(bytes);
    const QList<qint64> ids = remote::listeningProcessIds(output, port, excluded);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Each id goes to taskkill: a number above 0, not the app, once.
        FUZZ_CHECK(ids[i] > 0 && ids[i] != excluded && ids.indexOf(ids[i]) == i, shown(bytes));
        const QStringList kill = remote::taskkillArguments(ids[i]);
        FUZZ_CHECK(kill.size() == 4 && kill.at(1) == QString::number(ids[i]), shown(bytes));
    }
    // Leaving a process out removes exactly that one.
    QList<qint64> all = remote::listeningProcessIds(output, port, 0);
    all.removeAll(excluded);
    // Compared element by element: QList's own comparison hands memcmp a null pointer for an
    // empty list that never held data.
    FUZZ_CHECK(ids.size() == all.size() && std::equal(ids.cbegin(), ids.cend(), all.cbegin()), shown(bytes));
}

void checkDockerConflict(const QByteArray &bytes)
{
    const QString detail = QString::fromUtf8(bytes);
    const std::optional<QString> id = tooling::CodeServerDockerService::parseContainerIdFromConflict(detail);
    if (!id)
        return;
    // The id is handed to "docker rm": hexadecimal and of a container id's length, as written.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{12,64}$"));
    FUZZ_CHECK(hex.match(*id).hasMatch(), *id + QStringLiteral(": ") + shown(bytes));
    FUZZ_CHECK(detail.contains(QLatin1Char('"') + *id + QLatin1Char('"')), shown(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the exit code and the port; the rest is the output.
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzzInput(data + 1, size - 1);
    const int exitCode = data[0] & 1;
    const int port = (data[0] & 2) ? 9001 : 80;
    checkWhere(bytes);
    checkWsl(bytes, exitCode);
    checkVersionLists(bytes);
    checkNetstat(bytes, port, (data[0] & 4) ? 4242 : 0);
    checkDockerConflict(bytes);
    return 0;
}
