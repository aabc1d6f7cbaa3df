// The workspace context file is written by the workspace's provisioning, outside the app. Its
// content goes in through the service's public path: written to the file that the service
// reads below a private APPDATA.
#include "core/session/workspace_backend_url.h"
#include "core/session/workspace_context_service.h"
#include "fuzz_check.h"
#include "platform/ordered_json.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

using namespace core;

namespace {

// The compiled backend is the service's public API, as in a release build.
const QString kCompiledUrl = QStringLiteral("https://api.corvane.example");
// A path the session appends to the base URL; the request client parses the result tolerantly.
const QString kRequestPath = QStringLiteral("/auth/oidc/config");

// The application object lives until the process ends: a static destructor of ours would run
// after Qt's own globals are gone. The temporary folder goes at exit, before them.
QTemporaryDir *g_appData = nullptr;

void writeContextFile(const QByteArray &content)
{
    QFile file(WorkspaceContextService::contextFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fuzzInvariantBroken("writable context file", __FILE__, __LINE__, file.errorString());
}

WorkspaceContext readContext(bool workspaceFlag)
{
    WorkspaceContextService service;
    if (workspaceFlag)
        service.parseLaunchArguments({QStringLiteral("--workspace-mode")});
    return awaitTask(service.load());
}

QString shown(const WorkspaceContext &context)
{
    return QStringLiteral("%1 id=%2 backend=%3")
        .arg(context.isWorkspace() ? QStringLiteral("workspace") : QStringLiteral("local"),
             context.workspaceCorvaneId.value_or(QStringLiteral("<none>")),
             context.backendUrl.value_or(QStringLiteral("<none>")));
}

// The host the request client will talk to, as it reads the URL; a trailing dot names the
// same host. It sends no request for a URL that does not parse, so that reaches no host.
QString requestHost(const QString &baseUrl)
{
    const QUrl url(baseUrl + kRequestPath, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    QString host = url.host().toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

bool encodable(const std::optional<QString> &text)
{
    return !text || isEncodable(*text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    g_appData = new QTemporaryDir();
    std::atexit([] { delete g_appData; });
    if (!g_appData->isValid())
        fuzzInvariantBroken("temporary APPDATA", __FILE__, __LINE__, g_appData->errorString());
    qputenv("APPDATA", QDir::toNativeSeparators(g_appData->path()).toLocal8Bit());
    QDir().mkpath(QFileInfo(WorkspaceContextService::contextFilePath()).absolutePath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = fuzzInput(data, size);
    writeContextFile(content);

    const WorkspaceContext fromFile = readContext(false);
    const WorkspaceContext flagged = readContext(true);

    // The launch flag decides the mode and nothing else; the file's values are the same.
    FUZZ_CHECK(flagged.isWorkspace(), shown(flagged));
    FUZZ_CHECK(flagged.workspaceCorvaneId == fromFile.workspaceCorvaneId && flagged.backendUrl == fromFile.backendUrl,
               shown(flagged) + QStringLiteral(" vs ") + shown(fromFile));
    FUZZ_CHECK(flagged.agentTokenPath == WorkspaceContextService::agentTokenFilePath() &&
                   flagged.bootstrapTokenPath == WorkspaceContextService::bootstrapTokenFilePath(),
               shown(flagged));
    if (!fromFile.isWorkspace()) {
        FUZZ_CHECK(fromFile == WorkspaceContext::localMode(), shown(fromFile));
    } else {
        FUZZ_CHECK(fromFile == flagged, shown(fromFile) + QStringLiteral(" vs ") + shown(flagged));
    }
    if (fromFile.isWorkspace() && encodable(fromFile.workspaceCorvaneId) && encodable(fromFile.backendUrl)) {

        // The values read are all that counts: a plain file holding just them reads the same,
        // also pretty-printed behind a byte-order mark.
        platform::OrderedJson plain = platform::OrderedJson::object();
        if (fromFile.workspaceCorvaneId)
            plain.insert(QStringLiteral("workspaceCorvaneId"), *fromFile.workspaceCorvaneId);
        if (fromFile.backendUrl)
            plain.insert(QStringLiteral("backendUrl"), *fromFile.backendUrl);
        writeContextFile(plain.toCompact());
        FUZZ_CHECK(readContext(false) == fromFile, shown(fromFile));
        writeContextFile(QByteArray("\xEF\xBB\xBF") + plain.toPretty());
        FUZZ_CHECK(readContext(false) == fromFile, shown(fromFile));
        writeContextFile(content);
    }

    // A context never sends the app to the service's public hosts through its own URL, and
    // every URL that reaches "localhost" is turned into 127.0.0.1.
    WorkspaceContextService service;
    const QString compiled = WorkspaceBackendUrl::normalizeBackendBaseUrl(kCompiledUrl);
    const QString resolved = awaitTask(service.apiBackendUrl(compiled));
    if (resolved != compiled) {
        FUZZ_CHECK(fromFile.isWorkspace() && fromFile.backendUrl, shown(fromFile) + QStringLiteral(" -> ") + resolved);
        const QString host = requestHost(resolved);
        FUZZ_CHECK(!WorkspaceBackendUrl::publicHosts().contains(host),
                   QStringLiteral("the context URL \"%1\" reaches the public host %2")
                       .arg(fromFile.backendUrl.value_or(QString()), host));
        FUZZ_CHECK(host != QLatin1String("localhost"),
                   QStringLiteral("the context URL \"%1\" resolves to \"%2\", which still names localhost")
                       .arg(fromFile.backendUrl.value_or(QString()), resolved));
    }
    return 0;
}
