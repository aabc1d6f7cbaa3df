#pragma once

// The real program, started as the developer's computer starts it: its own home, app folder,
// runtime folder, D-Bus session and keyring, and a Docker that never answers. The including
// target defines CORVANE_HOST_PROGRAM and CORVANE_PRIVATE_KEYRING_SCRIPT.

#include "support/fake_executables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

inline const QString kExchangePath = QStringLiteral("/auth/workspace-bootstrap/exchange");

// A port nothing listens on right now; the program gets it through its setting.
inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// One start of the program in a folder of its own.
class ProgramRun
{
public:
    ProgramRun()
    {
        m_fakes.define(QStringLiteral("docker"), FakeResponse::hang());
        QDir().mkpath(appFolder());
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~ProgramRun()
    {
        stop();
        // The Docker calls still hang; they are ours to end.
        for (const FakeCall &call : m_fakes.calls(QStringLiteral("docker"))) {
            if (call.processId > 0 && processIsAlive(call.processId))
                ::kill(pid_t(call.processId), SIGKILL);
        }
    }

    QString home() const { return m_home.path(); }
    QString appData() const { return m_home.filePath(QStringLiteral("appdata")); }
    QString appFolder() const { return appData() + QStringLiteral("/application-corvane"); }
    QString appFile(const QString &name) const { return appFolder() + QLatin1Char('/') + name; }
    QString runtimeFolder() const { return m_home.filePath(QStringLiteral("run")); }
    QString editorSettings() const { return appData() + QStringLiteral("/Code/User/settings.json"); }
    quint16 agentPort() const { return m_agentPort; }
    const FakeExecutables &fakes() const { return m_fakes; }

    void writeAppFile(const QString &name, const QByteArray &content) const
    {
        QFile file(appFile(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Where someone else (a stand-in of the service) wrote the settings: the agent listens on `port`.
    void useAgentPort(quint16 port) { m_agentPort = port; }
    // Programs found before this run's own fakes.
    void prependToPath(const QString &folder) { m_pathFront << folder; }

    // The settings file as an earlier run left it, with this run's agent port.
    void writePreferences(QJsonObject values)
    {
        m_agentPort = freePort();
        QVERIFY(m_agentPort != 0);
        values.insert(QStringLiteral("workspace_agent_port"), QString::number(m_agentPort));
        writeAppFile(QStringLiteral("preferences.json"), QJsonDocument(values).toJson());
    }

    QString preference(const QString &key) const
    {
        QFile file(appFile(QStringLiteral("preferences.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
    }

    void start(const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("USERPROFILE"), m_home.path());
        environment.insert(QStringLiteral("APPDATA"), appData());
        environment.insert(QStringLiteral("LOCALAPPDATA"), m_home.filePath(QStringLiteral("localappdata")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("USER"), QStringLiteral("tester"));
        environment.insert(QStringLiteral("PATH"),
                           (m_pathFront + QStringList{m_fakes.binDir(), environment.value(QStringLiteral("PATH"))})
                               .join(QLatin1Char(':')));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(QStringLiteral("bash"));
        m_process.setArguments(
            QStringList{QStringLiteral(CORVANE_PRIVATE_KEYRING_SCRIPT), QStringLiteral(CORVANE_HOST_PROGRAM)} +
            arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own, so that the end takes the session bus and the program together.
        m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start();
        QVERIFY(m_process.waitForStarted(10000));
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_home;
    FakeExecutables m_fakes;
    QProcess m_process;
    QStringList m_pathFront;
    quint16 m_agentPort = 0;
};

// The agent's answer to GET `path`: status and body; status 0 while nothing answers.
struct AgentAnswer
{
    int status = 0;
    QByteArray body;
};

inline AgentAnswer askAgent(quint16 port, const QString &path)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// Runs the event loop (the fake backend answers meanwhile) until the agent answers "/health"
// or the program ends.
inline bool waitForAgent(const ProgramRun &run, int timeoutMs = 45000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && run.running()) {
        if (askAgent(run.agentPort(), QStringLiteral("/health")).status == 200)
            return true;
        QTest::qWait(100);
    }
    return false;
}
