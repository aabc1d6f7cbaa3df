/*
 * Covers how the workspace mode and the backend URL are decided. The service takes the launch
 * arguments, reads a JSON file from the application data folder and builds a context from both;
 * the API URL then comes from that context or from the compiled default. Both results are kept for
 * the life of the service, so the arguments have to be parsed before the first load.
 * WorkspaceBackendUrl holds the URL rules and is tested on its own with tables.
 */
#include "core/session/workspace_backend_url.h"
#include "core/session/workspace_context_service.h"
#include "platform/environment.h"
#include "support/await_task.h"
#include "support/test_environment.h"

#include <QCoroTask>
#include <QtTest>

using namespace core;

// Lets the test tables store optional strings in their columns, and QFETCH read them back.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Marks rows in which no file is written; empty text could not do so, as it would also be a
// possible file content.
const QString kNoFile = QStringLiteral("<no file>");
// Relative to the test environment's root. It has to name the same place as the folder that the
// tests below build from env.appData().
const QString kContextFile = QStringLiteral("AppData/Roaming/application-corvane/workspace-context.json");
} // namespace

class TestWorkspaceContext : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadDecidesModeFromFlagAndFile_data()
    {
        QTest::addColumn<QString>("fileContent");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<std::optional<QString>>("workspaceId");
        QTest::addColumn<std::optional<QString>>("backendUrl");
        using O = std::optional<QString>;
        const QStringList none;
        const QStringList flag{QStringLiteral("--workspace-mode")};
        QTest::newRow("no file, no flag") << kNoFile << none << false << O() << O();
        QTest::newRow("flag, no file") << kNoFile << flag << true << O() << O();
        // A readable object is enough to turn on workspace mode without the flag; unknown keys
        // such as "other" are ignored.
        QTest::newRow("object file")
            << QStringLiteral("{\"workspaceCorvaneId\":\"ws-1\",\"backendUrl\":\"http://10.0.0.5:4000\",\"other\":1}")
            << none << true << O(QStringLiteral("ws-1")) << O(QStringLiteral("http://10.0.0.5:4000"));
        QTest::newRow("object file with byte-order mark") << QStringLiteral("\uFEFF{\"workspaceCorvaneId\":\"ws-2\"}")
                                                          << none << true << O(QStringLiteral("ws-2")) << O();
        // Valid JSON that is not an object is treated like no file: it neither turns on the mode
        // nor gives values.
        QTest::newRow("list file") << QStringLiteral("[1,2]") << none << false << O() << O();
        QTest::newRow("string file") << QStringLiteral("\"x\"") << none << false << O() << O();
        QTest::newRow("null file") << QStringLiteral("null") << none << false << O() << O();
        QTest::newRow("broken file") << QStringLiteral("{\"workspaceCorvaneId\":") << none << false << O() << O();
        // The flag turns on the mode by itself, so a broken file costs the id and the URL but not
        // the mode.
        QTest::newRow("broken file, flag") << QStringLiteral("{") << flag << true << O() << O();
        // The mode follows from the file being an object, not from its values, so it stays on
        // although both fields are dropped.
        QTest::newRow("non-string values count as missing")
            << QStringLiteral("{\"workspaceCorvaneId\":42,\"backendUrl\":{\"a\":1}}") << none << true << O() << O();
        // The flag must match as a whole and in lower case; a form with a value or in capitals
        // leaves the mode off.
        QTest::newRow("flag only as prefix")
            << kNoFile << QStringList{QStringLiteral("--workspace-mode=1")} << false << O() << O();
        QTest::newRow("flag in capitals")
            << kNoFile << QStringList{QStringLiteral("--WORKSPACE-MODE")} << false << O() << O();
    }

    void loadDecidesModeFromFlagAndFile()
    {
        QFETCH(QString, fileContent);
        QFETCH(QStringList, arguments);
        QFETCH(bool, workspace);
        QFETCH(std::optional<QString>, workspaceId);
        QFETCH(std::optional<QString>, backendUrl);

        TestEnvironment env;
        if (fileContent != kNoFile)
            env.writeFile(kContextFile, fileContent.toUtf8());

        WorkspaceContextService service;
        // Must come before load(), which combines the flag with the file and then keeps its
        // decision.
        service.parseLaunchArguments(arguments);
        const WorkspaceContext context = awaitTask(service.load());

        QCOMPARE(context.isWorkspace(), workspace);
        QCOMPARE(context.workspaceCorvaneId, workspaceId);
        QCOMPARE(context.backendUrl, backendUrl);
        if (workspace) {
            const QString folder = platform::joinPath(env.appData(), QStringLiteral("application-corvane"));
            // The token paths come from the application data folder and not from the file, so they
            // are expected even when the flag alone turned on the mode.
            QCOMPARE(context.agentTokenPath,
                     std::optional<QString>(platform::joinPath(folder, QStringLiteral("workspace-agent.token"))));
            QCOMPARE(context.bootstrapTokenPath,
                     std::optional<QString>(platform::joinPath(folder, QStringLiteral("workspace-bootstrap.token"))));
        } else {
            // Comparing the whole context makes sure that no id, URL or token path is left over in
            // local mode.
            QCOMPARE(context, WorkspaceContext::localMode());
        }
    }

    void contextAndBackendUrlAreDecidedOnce()
    {
        TestEnvironment env;
        const QString folder = platform::joinPath(env.appData(), QStringLiteral("application-corvane"));
        env.writeFile(kContextFile, "{\"workspaceCorvaneId\":\"ws-1\",\"backendUrl\":\" http://localhost:4100/api \"}");

        WorkspaceContextService service;
        const WorkspaceContext first = awaitTask(service.load());
        QVERIFY(first.isWorkspace());
        // The value from the file wins over the compiled URL, and is trimmed with localhost turned
        // into 127.0.0.1.
        QCOMPARE(awaitTask(service.apiBackendUrl(QStringLiteral("https://api.corvane.example"))),
                 QStringLiteral("http://127.0.0.1:4100/api"));

        // Changing the file or passing another compiled URL later changes nothing.
        QFile::remove(platform::joinPath(folder, QStringLiteral("workspace-context.json")));
        // The file is gone by now, so a second read would give local mode; an equal context proves
        // that the first one was kept.
        QCOMPARE(awaitTask(service.load()), first);
        QCOMPARE(awaitTask(service.apiBackendUrl(QStringLiteral("https://other.example"))),
                 QStringLiteral("http://127.0.0.1:4100/api"));
    }

    void localModeUsesTheCompiledUrl()
    {
        TestEnvironment env;
        WorkspaceContextService service;
        // No load() comes before this call, so the URL can be asked for first. With neither file
        // nor flag the compiled URL is used, and it goes through the same normalizing.
        QCOMPARE(awaitTask(service.apiBackendUrl(QStringLiteral(" http://localhost:3000/ "))),
                 QStringLiteral("http://127.0.0.1:3000/"));
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("localhost with port, path, query and fragment")
            << QStringLiteral("  http://localhost:8080/api/v1?x=1#top ")
            << QStringLiteral("http://127.0.0.1:8080/api/v1?x=1#top");
        // Host names ignore case, so capitals must be replaced too.
        QTest::newRow("localhost in capitals")
            << QStringLiteral("http://LOCALHOST:3000") << QStringLiteral("http://127.0.0.1:3000");
        QTest::newRow("trailing slash kept")
            << QStringLiteral("https://api.example.org/") << QStringLiteral("https://api.example.org/");
        // The whole host has to be localhost; a name that just begins with it stays as it is.
        QTest::newRow("other host untouched")
            << QStringLiteral("http://localhost.example:1") << QStringLiteral("http://localhost.example:1");
        // Replacing the host writes the URL out anew, which turns the blank into %20.
        QTest::newRow("localhost, blank in the path")
            << QStringLiteral("http://localhost:3000/a b") << QStringLiteral("http://127.0.0.1:3000/a%20b");
        // Text that does not parse as a URL is handed back trimmed, not dropped or replaced by an
        // empty string.
        QTest::newRow("not a URL stays trimmed text")
            << QStringLiteral(" ::not a url ") << QStringLiteral("::not a url");
    }

    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(WorkspaceBackendUrl::normalizeBackendBaseUrl(input), expected);
    }

    void resolve_data()
    {
        QTest::addColumn<std::optional<QString>>("contextUrl");
        QTest::addColumn<bool>("workspaceMode");
        QTest::addColumn<QString>("expected");
        using O = std::optional<QString>;
        const QString compiled = QStringLiteral("http://127.0.0.1:9000");
        QTest::newRow("local mode ignores the context") << O(QStringLiteral("http://10.1.1.1")) << false << compiled;
        QTest::newRow("no context url") << O() << true << compiled;
        // Blank text counts as no URL; otherwise requests would go to an empty address.
        QTest::newRow("blank context url") << O(QStringLiteral("   ")) << true << compiled;
        QTest::newRow("workspace backend")
            << O(QStringLiteral(" http://10.1.1.1:7000/base ")) << true << QStringLiteral("http://10.1.1.1:7000/base");
        QTest::newRow("workspace localhost")
            << O(QStringLiteral("http://localhost:7000/x")) << true << QStringLiteral("http://127.0.0.1:7000/x");
        // In workspace mode a context URL that points to the public service is not used, and the
        // compiled one takes its place. Capitals and outer blanks must not hide the public host.
        QTest::newRow("public host, capitals and blanks")
            << O(QStringLiteral("  HTTPS://API.CORVANE.EXAMPLE/  ")) << true << compiled;
        QTest::newRow("public apex host") << O(QStringLiteral("https://corvane.example")) << true << compiled;
        // Characters a strict parser refuses still reach the host when the request is sent.
        QTest::newRow("public host, blank in the path")
            << O(QStringLiteral("https://api.corvane.example/a b")) << true << compiled;
        // "%zz" is no valid escape, yet the host still has to be recognized, or the public address
        // would pass as a workspace backend.
        QTest::newRow("public host, stray percent")
            << O(QStringLiteral("https://api.corvane.example/%zz")) << true << compiled;
        QTest::newRow("public host, brace in the path")
            << O(QStringLiteral("https://www.corvane.example/{x}")) << true << compiled;
        // A final dot marks a fully qualified name in DNS and leads to the same host, so it must
        // not get past the comparison.
        QTest::newRow("public host with a trailing dot")
            << O(QStringLiteral("https://app.corvane.example./")) << true << compiled;
        // There is no host to compare here, so the text is kept and does not fall back to the
        // compiled URL.
        QTest::newRow("unparsable context url is taken as text")
            << O(QStringLiteral("::bad")) << true << QStringLiteral("::bad");
    }

    void resolve()
    {
        QFETCH(std::optional<QString>, contextUrl);
        QFETCH(bool, workspaceMode);
        QFETCH(QString, expected);
        QCOMPARE(WorkspaceBackendUrl::resolve(QStringLiteral(" http://localhost:9000 "), contextUrl, workspaceMode),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceContext)
#include "tst_workspace_context.moc"
