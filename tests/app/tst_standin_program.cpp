// The real program against the service's local stand-in, started as scripts/run.sh starts them:
// the stand-in lays out the profile and fakes the tools, the program signs in to its workspace.

#include "app/program_run.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// The stand-in's assignments ("NAME='value'" or "NAME=value"), one a line.
QHash<QString, QString> readAssignments(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    static const QRegularExpression line(QStringLiteral("^([A-Z_]+)='?([^']*)'?$"));
    for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            values.insert(match.captured(1), match.captured(2));
    }
    return values;
}

QStringList projectNames(const QByteArray &overview)
{
    QStringList names;
    for (const QJsonValue &project :
         QJsonDocument::fromJson(overview).object().value(QStringLiteral("projects")).toArray())
        names << project.toObject().value(QStringLiteral("projectName")).toString();
    names.sort();
    return names;
}

} // namespace

class TestStandInProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theProgramSignsInToTheStandInsSampleWorkspace()
    {
        ProgramRun run;
        const quint16 agentPort = freePort();
        QVERIFY(agentPort != 0);
        QVERIFY(QDir().mkpath(run.home() + QStringLiteral("/tmp")));

        QProcess standIn;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), run.home() + QStringLiteral("/tmp"));
        standIn.setProcessEnvironment(environment);
        standIn.start(QStringLiteral(CORVANE_STANDIN_PROGRAM),
                      {run.home(), QStringLiteral("--agent-port"), QString::number(agentPort)});
        QVERIFY(standIn.waitForStarted(10000));
        const QString ready = run.home() + QStringLiteral("/standin.env");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready) || standIn.state() != QProcess::Running, 20000);
        const QHash<QString, QString> standInValues = readAssignments(ready);
        QVERIFY2(standInValues.contains(QStringLiteral("CORVANE_STANDIN_PATH")), standIn.readAllStandardError());
        QCOMPARE(standInValues.value(QStringLiteral("CORVANE_STANDIN_AGENT_PORT")), QString::number(agentPort));
        QCOMPARE(run.preference(QStringLiteral("workspace_agent_port")), QString::number(agentPort));

        run.useAgentPort(agentPort);
        run.prependToPath(standInValues.value(QStringLiteral("CORVANE_STANDIN_PATH")));
        run.start();
        QVERIFY(waitForAgent(run));

        // Signed in by the bootstrap token, in the workspace's organization with its sample
        // projects.
        QVERIFY(!QFileInfo::exists(run.appFile(QStringLiteral("workspace-bootstrap.token"))));
        const AgentAnswer overview = askAgent(agentPort, QStringLiteral("/api/overview/projects"));
        QCOMPARE(overview.status, 200);
        QCOMPARE(
            projectNames(overview.body),
            (QStringList{QStringLiteral("Design-System"), QStringLiteral("Mobile-App"), QStringLiteral("Shop-API")}));
        // The first tool check met the stand-in's tools: a signed-in start, past its first
        // run's preparation.
        QTRY_VERIFY_WITH_TIMEOUT(!run.preference(QStringLiteral("corvane_tool_status_cache")).isEmpty(), 20000);
        const QJsonArray tools =
            QJsonDocument::fromJson(run.preference(QStringLiteral("corvane_tool_status_cache")).toUtf8())
                .object()
                .value(QStringLiteral("tools"))
                .toArray();
        QStringList installed;
        for (const QJsonValue &tool : tools) {
            if (tool.toObject().value(QStringLiteral("installed")).toBool())
                installed << tool.toObject().value(QStringLiteral("executable")).toString();
        }
        // Tools with a single version probe: on a loaded machine a tool whose check runs several
        // probes (VS Code with its extensions) may meet the probe time-out and count as missing.
        QVERIFY2(installed.contains(QStringLiteral("docker")) && installed.contains(QStringLiteral("claude")) &&
                     !installed.contains(QStringLiteral("cursor")),
                 qPrintable(installed.join(QLatin1Char(' '))));
        QVERIFY(run.running());

        // Every call of the program got an answer.
        run.stop();
        standIn.terminate();
        QVERIFY(standIn.waitForFinished(10000));
        QCOMPARE(standIn.exitCode(), 0);
        const QString log = QString::fromUtf8(standIn.readAllStandardError());
        QVERIFY2(!log.contains(QStringLiteral("no answer for")), qPrintable(log));
    }
};

QTEST_MAIN(TestStandInProgram)
#include "tst_standin_program.moc"
