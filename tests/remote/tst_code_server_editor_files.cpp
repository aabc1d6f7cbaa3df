/*
 * Compares the texts and names built by functions of the remote namespace with literal expected
 * values, so a test needs neither an editor nor a network. Most tests are table driven: Qt Test
 * runs the slot ending in _data first, then the slot of the same name once for each row, where
 * QFETCH reads the columns by name. Expected JSON is compared as bytes, so indentation, key order
 * and the end of the text count as much as the values.
 */
#include "platform/ordered_json.h"
#include "remote/code_server/code_server_instance.h"
#include "remote/code_server/editor_profile.h"
#include "remote/code_server/port_freeing.h"

#include <QtTest>

using namespace remote;

// The pure parts of the controller: names, file contents and the Windows port-freeing texts.
class TestCodeServerEditorFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The id comes first in the argument list but last in the name: id 42 and slug "My App" give
    // "My-App-42".
    void storageName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slug and id") << "42"
                                     << "My App"
                                     << "My-App-42";
        // Once its outer spaces are gone the id equals the slug, so it is not appended and the
        // name does not become "app-app".
        QTest::newRow("id equal to slug") << " app "
                                          << "app"
                                          << "app";
        QTest::newRow("no id") << ""
                               << "app"
                               << "app";
        // A run of disallowed characters becomes one dash: three letters go in and a single "-"
        // comes out, so the name is not empty.
        QTest::newRow("only disallowed") << ""
                                         << "äöü"
                                         << "-";
        // Slashes turn into dashes while dots stay: "a/b" gives "a-b", "../x" gives "..-x". With
        // no separator left, the joined name is a single path component.
        QTest::newRow("path characters") << "../x"
                                         << "a/b"
                                         << "a-b-..-x";
    }

    void storageName()
    {
        QFETCH(QString, id);
        QFETCH(QString, slug);
        QFETCH(QString, expected);
        QCOMPARE(safeProjectStorageName(id, slug), expected);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Both kinds of slash separate segments on every platform. The blank segment after the
        // last backslash is skipped and " app " is trimmed.
        QTest::newRow("windows path") << "C:\\work\\org\\ app \\"
                                      << "app";
        QTest::newRow("posix path") << "/home/dev/project"
                                    << "project";
        // Every segment is blank after trimming, so the name falls back to the slug passed as
        // second argument.
        QTest::newRow("nothing left") << " / \\ "
                                      << "the-slug";
    }

    void displayName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(workspaceDisplayName(path, QStringLiteral("the-slug")), expected);
    }

    void coderJsonKeepsOtherKeysOfAnObject_data()
    {
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("expected");
        // A missing file, a JSON list and broken JSON all lead to the same fresh document, so
        // unusable previous content does not stop the file from being written.
        QTest::newRow("missing") << QByteArray() << QByteArray("{\n  \"query\": {\n    \"folder\": \"/w\"\n  }\n}\n");
        QTest::newRow("list") << QByteArray("[1,2]")
                              << QByteArray("{\n  \"query\": {\n    \"folder\": \"/w\"\n  }\n}\n");
        QTest::newRow("broken") << QByteArray("{\"a\":")
                                << QByteArray("{\n  \"query\": {\n    \"folder\": \"/w\"\n  }\n}\n");
        // The key lastVisited keeps its place and value, but query is replaced as a whole: its
        // "ew" entry disappears together with the old folder.
        QTest::newRow("object") << QByteArray(R"({"lastVisited":{"url":"x"},"query":{"folder":"/old","ew":1}})")
                                << QByteArray("{\n  \"lastVisited\": {\n    \"url\": \"x\"\n  },\n  \"query\": {\n"
                                              "    \"folder\": \"/w\"\n  }\n}\n");
    }

    void coderJsonKeepsOtherKeysOfAnObject()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, expected);
        QCOMPARE(coderJsonContent(previous, QStringLiteral("/w")), expected);
    }

    void settingsAndWorkspaceFiles()
    {
        const QByteArray settings = settingsFileContent();
        // Just the beginning and the end are pinned, so the entries of search.exclude may change
        // without touching this test.
        QVERIFY(settings.startsWith("{\n  \"window.autoDetectColorScheme\": true,\n"
                                    "  \"security.workspace.trust.enabled\": false,\n"
                                    "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                                    "  \"security.workspace.trust.emptyWindow\": true,\n"
                                    "  \"files.exclude\": {\n    \"gitops-configuration\": true,\n"
                                    "    \"**/gitops-configuration\": true\n  },\n  \"search.exclude\": {"));
        QVERIFY(settings.endsWith("}\n"));
        const QByteArray workspace = workspaceFileContent(QStringLiteral("app"), QStringLiteral("/w/app"));
        QVERIFY(workspace.startsWith(
            "{\n  \"folders\": [\n    {\n      \"name\": \"app\",\n      \"path\": \"/w/app\"\n    }\n  ],\n"
            "  \"settings\": {\n    \"window.autoDetectColorScheme\": true,"));
        // Unlike the settings file, the workspace file ends with its brace and no line feed.
        QVERIFY(workspace.endsWith("}\n}"));
    }

    void instanceJsonKeepsItsKeyOrder()
    {
        CodeServerInstance instance;
        instance.projectId = QStringLiteral("p1");
        instance.projectSlug = QStringLiteral("app");
        instance.upstreamPort = 9001;
        instance.status = QStringLiteral("running");
        instance.url = QStringLiteral("http://127.0.0.1:9400/project/app/");
        instance.containerName = QStringLiteral("cv-code-server-app-p1");
        // The null fields differ in kind: lastError and processId are written as null, while
        // workspacePath, not set yet, is left out entirely. It appears before lastError once it
        // has a value.
        QCOMPARE(instance.toJson().toCompact(),
                 QByteArray(R"({"projectId":"p1","projectSlug":"app","upstreamPort":9001,"status":"running",)"
                            R"("url":"http://127.0.0.1:9400/project/app/","lastError":null,"processId":null,)"
                            R"("containerName":"cv-code-server-app-p1"})"));
        instance.workspacePath = QStringLiteral("/w/app");
        // The stopped copy keeps id, slug, port, address and workspace path, but changes the
        // status and clears the container name.
        const CodeServerInstance stopped = instance.stoppedCopy();
        QCOMPARE(stopped.toJson().toCompact(),
                 QByteArray(R"({"projectId":"p1","projectSlug":"app","upstreamPort":9001,"status":"stopped",)"
                            R"("url":"http://127.0.0.1:9400/project/app/","workspacePath":"/w/app","lastError":null,)"
                            R"("processId":null,"containerName":null})"));
    }

    void windowsCommandTexts()
    {
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(netstatListeningArguments(), (QStringList{"-ano", "-p", "tcp"}));
        QCOMPARE(taskkillArguments(4711), (QStringList{"/PID", "4711", "/T", "/F"}));
    }

    void listeningProcessIds_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<qint64>>("expected");
        // Asked for port 9001, the first row yields 4711 and the second repeats it in lower case,
        // so it is listed once. Port 19001 merely ends in the same digits, ESTABLISHED is no
        // listener, 0 and x12 are no usable ids, and the row ending in 77 lacks a column. The IPv6
        // row adds 815, giving 4711 and 815 in order of appearance.
        const QString table =
            QStringLiteral("\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        State "
                           "          PID\r\n"
                           "  TCP    0.0.0.0:9001           0.0.0.0:0              LISTENING       4711\r\n"
                           "  TCP    127.0.0.1:9001         0.0.0.0:0              listening       4711\r\n"
                           "  TCP    127.0.0.1:19001        0.0.0.0:0              LISTENING       13\r\n"
                           "  TCP    127.0.0.1:9001         127.0.0.1:50000        ESTABLISHED     99\r\n"
                           "  TCP    [::]:9001              [::]:0                 LISTENING       815\r\n"
                           "  TCP    127.0.0.1:9001         0.0.0.0:0              LISTENING       0\r\n"
                           "  TCP    127.0.0.1:9001         0.0.0.0:0              LISTENING       x12\r\n"
                           "  TCP    127.0.0.1:9001 LISTENING 77\r\n"
                           "  TCP    127.0.0.1:9001         0.0.0.0:0              LISTENING       1000\r\n");
        QTest::newRow("table") << table << QList<qint64>{4711, 815};
        QTest::newRow("empty") << QString() << QList<qint64>{};
    }

    // This slot has the name of the function under test and hides it inside the class, which is
    // why the call below is qualified with its namespace.
    void listeningProcessIds()
    {
        QFETCH(QString, output);
        QFETCH(QList<qint64>, expected);
        // 1000 stands for the app itself, which is never ended.
        QCOMPARE(remote::listeningProcessIds(output, 9001, 1000), expected);
    }
};

// A core application without a GUI is enough here. The moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCodeServerEditorFiles)
#include "tst_code_server_editor_files.moc"
