// Opening a project that is on this computer already, with the default tool from its card and
// with a chosen tool from its details: the tool is started on the project's folder.
#include "roads/road_kit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

QString projectFolder()
{
    return roads::profile().folder + QStringLiteral("/workspace/shop-api");
}

QString editorCalls()
{
    return roads::profile().folder + QStringLiteral("/editor-calls");
}

// Goes ahead where the project's recommended tools are missing, once the flow has either asked
// or started the tool.
void proceedPastMissingTools(const std::function<bool()> &started)
{
    (void)QTest::qWaitFor([&] { return roads::visible(QStringLiteral("local-missing-tools-proceed")) || started(); },
                          120000);
    if (roads::visible(QStringLiteral("local-missing-tools-proceed")))
        QVERIFY(roads::click(QStringLiteral("local-missing-tools-proceed")));
}

// The terminal the command-line tools open in: its folder and the tool it runs.
bool terminalStarted()
{
    return roads::roadFakes().callCount(QStringLiteral("x-terminal-emulator")) > 0;
}

// The editor's starts on the project's folder (its other calls are the tool check's).
QStringList editorStartsOnTheProject()
{
    QFile file(editorCalls());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList starts;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(projectFolder()))
            starts << line;
    }
    return starts;
}

} // namespace

class RoadOpenProject : public QObject
{
    Q_OBJECT

public:
    // Before the start: cloned on an earlier day, both repositories in the workspace; the editor
    // on the PATH records its starts and otherwise answers as the stand-in's does.
    Q_INVOKABLE void prepareProfile()
    {
        for (const char *repository : {"backend", "frontend"})
            QDir().mkpath(projectFolder() + QLatin1Char('/') + QLatin1String(repository) + QStringLiteral("/.git"));
        QFile editor(roads::roadFakes().binDir() + QStringLiteral("/code"));
        QVERIFY(editor.open(QIODevice::WriteOnly));
        editor.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec '%2/code' \"$@\"\n")
                         .arg(editorCalls(), roads::profile().standInPath)
                         .toUtf8());
        editor.close();
        editor.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        roads::roadFakes().define(QStringLiteral("x-terminal-emulator"), FakeResponse::exit(0));
        // Chosen as the default tool in the settings on that day.
        QFile preferences(roads::profile().appFolder + QStringLiteral("/preferences.json"));
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        QJsonObject values = QJsonDocument::fromJson(preferences.readAll()).object();
        preferences.close();
        values.insert(QStringLiteral("corvane_default_project_tool"), QStringLiteral("claude"));
        QVERIFY(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
        preferences.write(QJsonDocument(values).toJson());
        roads::lookUpProgramsFirstIn({roads::roadFakes().binDir()});
    }

private Q_SLOTS:
    void openWithTheDefaultToolAndWithAChosenOne()
    {
        ROAD_VERIFY(roads::waitFor(QStringLiteral("main-scaffold-shell"), 240000));
        // The default tool, Claude Code CLI, runs in a terminal in the project's folder.
        ROAD_CLICK(QStringLiteral("local-project-shop-api-open"));
        proceedPastMissingTools(terminalStarted);
        QTRY_VERIFY_WITH_TIMEOUT(terminalStarted(), 120000);
        const FakeCall terminal = roads::roadFakes().calls(QStringLiteral("x-terminal-emulator")).first();
        QCOMPARE(terminal.workingDirectory, projectFolder());
        QCOMPARE(terminal.arguments,
                 (QStringList{QStringLiteral("-e"), roads::profile().standInPath + QStringLiteral("/claude")}));

        // VS Code, chosen in the details: the editor on the project's folder.
        ROAD_CLICK(QStringLiteral("local-project-shop-api-details"));
        ROAD_CLICK(QStringLiteral("local-action-open-with-code"));
        proceedPastMissingTools([] { return !editorStartsOnTheProject().isEmpty(); });
        QTRY_COMPARE_WITH_TIMEOUT(editorStartsOnTheProject().size(), 1, 120000);
        ROAD_VERIFY(roads::waitGone(QStringLiteral("local-project-details")));
    }
};

CORVANE_ROAD_MAIN(RoadOpenProject, roads::Mode::workspace)
#include "tst_road_open_project.moc"
