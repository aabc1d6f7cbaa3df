/*
 * Checks how three workspace-trust keys are merged into the settings.json of the editors code,
 * cursor and antigravity. Each merge case writes one input for antigravity, runs the service over
 * all three editors and compares the files byte for byte, while the captured log tells a failed
 * merge from a successful one. Other cases cover a repeated merge, a blank APPDATA and the launch
 * arguments per tool. Paths depend on the environment, so a TestEnvironment has to exist before
 * the service is asked for one.
 */
#include "core/logger.h"
#include "platform/atomic_file.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "tooling/editor_trust/editor_trust_settings_service.h"
#include "tooling/editor_trust/editor_trust_texts.h"

#include <QFile>
#include <QtTest>

using namespace tooling;

namespace {

// A file that can't be opened yields the text "<missing>", which tells it from an existing empty
// file. The input column uses the same text to mean that no file is written.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Compared byte for byte, so key order, the two-space indent and the final line break all count.
// It is also the input of unchangedFileIsNotRewritten and has to stay a text that the merge
// regards as configured.
const QByteArray kTrustOnly = "{\n"
                              "  \"security.workspace.trust.enabled\": false,\n"
                              "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                              "  \"security.workspace.trust.emptyWindow\": true\n"
                              "}\n";

} // namespace

class TestEditorTrustSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mergesFiles_data()
    {
        QTest::addColumn<QByteArray>("input"); // "<missing>": no file
        QTest::addColumn<QByteArray>("expected");
        // False alone does not mean failure, since the already configured row is false too; the
        // test derives the failed case from this column and the input together.
        QTest::addColumn<bool>("rewritten");

        QTest::newRow("missing file") << QByteArray("<missing>") << kTrustOnly << true;
        QTest::newRow("blank file") << QByteArray(" \n") << kTrustOnly << true;
        QTest::newRow("empty object") << QByteArray("{}") << kTrustOnly << true;
        // The compact layout is the proof here: a rewrite would bring the indented form and break
        // the comparison.
        QTest::newRow("already configured, other layout kept")
            << QByteArray("{\"security.workspace.trust.enabled\":false,"
                          "\"security.workspace.trust.startupPrompt\":\"never\","
                          "\"security.workspace.trust.emptyWindow\":true}")
            << QByteArray("{\"security.workspace.trust.enabled\":false,"
                          "\"security.workspace.trust.startupPrompt\":\"never\","
                          "\"security.workspace.trust.emptyWindow\":true}")
            << false;
        QTest::newRow("changed key keeps its place, others their order")
            << QByteArray("{\"z.last\": 1, \"security.workspace.trust.enabled\": true, \"a.first\": [1, {\"b\": 2}]}")
            << QByteArray("{\n"
                          "  \"z.last\": 1,\n"
                          "  \"security.workspace.trust.enabled\": false,\n"
                          "  \"a.first\": [\n"
                          "    1,\n"
                          "    {\n"
                          "      \"b\": 2\n"
                          "    }\n"
                          "  ],\n"
                          "  \"security.workspace.trust.startupPrompt\": \"never\",\n"
                          "  \"security.workspace.trust.emptyWindow\": true\n"
                          "}\n")
            << true;
        // Values are compared with their type, so the string is replaced by the boolean and the
        // two absent keys are added.
        QTest::newRow("string \"false\" is another value")
            << QByteArray("{\"security.workspace.trust.enabled\": \"false\"}") << kTrustOnly << true;
        QTest::newRow("JSON array left byte for byte") << QByteArray("[1, 2]\n") << QByteArray("[1, 2]\n") << false;
        // The comment and the trailing comma are not valid JSON, so the merge gives up and the
        // file keeps its bytes.
        QTest::newRow("not JSON left byte for byte")
            << QByteArray("{ // comment\n  \"a\": 1,\n}") << QByteArray("{ // comment\n  \"a\": 1,\n}") << false;
        QTest::newRow("JSON string left") << QByteArray("\"x\"") << QByteArray("\"x\"") << false;
    }

    void mergesFiles()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QFETCH(bool, rewritten);

        TestEnvironment env;
        const auto path = EditorTrustSettingsService::userSettingsPath(QStringLiteral("antigravity"));
        QVERIFY(path);
        QVERIFY(path->startsWith(env.appData()));
        QVERIFY(path->endsWith(QStringLiteral("Antigravity/User/settings.json")));
        // Cuts off the root and one separator, since writeFile takes a path relative to the root.
        if (input != "<missing>")
            env.writeFile(path->mid(env.root().size() + 1), input);

        LogCapture log;
        EditorTrustSettingsService().ensureConfigured();
        QCOMPARE(readAll(*path), expected);
        // True for the array, the broken JSON and the bare string. The configured row is not
        // rewritten either, but its input holds the key prefix, so no failure text is expected
        // there.
        const bool failed = !rewritten && !input.contains("security.workspace.trust");
        if (failed) {
            QVERIFY(log.contains(editor_trust_texts::failedFor + QStringLiteral("antigravity")));
        } else {
            QVERIFY2(!log.contains(editor_trust_texts::failedFor), qPrintable(log.allText()));
        }
        // All three editors are handled, also after a failure of one.
        QCOMPARE(readAll(env.appData() + QStringLiteral("/Code/User/settings.json")), kTrustOnly);
        QCOMPARE(readAll(env.appData() + QStringLiteral("/Cursor/User/settings.json")), kTrustOnly);
    }

    void unchangedFileIsNotRewritten()
    {
        TestEnvironment env;
        const QString path = env.writeFile(QStringLiteral("AppData/Roaming/Code/User/settings.json"), kTrustOnly);
        const auto beforeState = platform::fileState(path);
        EditorTrustSettingsService::mergeSettings(path);
        // An atomic rewrite replaces the file, which changes its identity.
        QCOMPARE(platform::fileState(path), beforeState);
        QCOMPARE(EditorTrustSettingsService::mergeSettings(path).kind,
                 EditorTrustSettingsService::MergeOutcome::Kind::unchanged);
    }

    void withoutAppDataNothingIsTouched()
    {
        TestEnvironment env;
        // Two spaces count like an unset variable: there is no path, and the run leaves no log
        // record, not even a failure.
        env.set(QStringLiteral("APPDATA"), QStringLiteral("  "));
        QVERIFY(!EditorTrustSettingsService::userSettingsPath(QStringLiteral("code")));
        LogCapture log;
        EditorTrustSettingsService().ensureConfigured();
        QVERIFY(log.records().empty());
    }

    void launchArguments_data()
    {
        QTest::addColumn<QString>("toolId");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cursor") << "cursor" << QStringList{"--disable-workspace-trust", "--new-window", "--classic"};
        QTest::newRow("code") << "code" << QStringList{"--disable-workspace-trust"};
        QTest::newRow("antigravity") << "antigravity" << QStringList{"--disable-workspace-trust"};
        QTest::newRow("idea") << "idea" << QStringList{};
        QTest::newRow("claude") << "claude" << QStringList{};
    }

    void launchArguments()
    {
        QFETCH(QString, toolId);
        QFETCH(QStringList, expected);
        QCOMPARE(EditorTrustSettingsService::launchArgumentsFor(toolId), expected);
    }

    void literalTexts()
    {
        // The trailing space matters, as mergesFiles appends the tool id directly to this text.
        QCOMPARE(editor_trust_texts::failedFor, QStringLiteral("[EditorTrustSettings] failed for "));
    }
};

QTEST_GUILESS_MAIN(TestEditorTrustSettings)
#include "tst_editor_trust_settings.moc"
