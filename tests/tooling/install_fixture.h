#pragma once

#include "support/await_task.h"
#include "support/test_environment.h"
#include "tooling_topics.h"

#include "tooling/install/tool_installer.h"
#include "tooling/progress/tool_install_session.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <memory>

// The executor wired the way the service wires it, over the given runner.
struct InstallerUnderTest
{
    explicit InstallerUnderTest(std::shared_ptr<platform::ProcessRunner> runner,
                                tooling::ToolInstallerOptions options = {})
        : topics(std::move(runner))
        , installer(topics.context, topics.resolve, topics.desktopApps, topics.nvm, std::move(options))
    {
    }
    ToolingTopics topics;
    tooling::ToolInstaller installer;
};

// Every event of a session, and its outcome.
struct RecordedSession
{
    QList<tooling::ToolInstallProgress> events;
    tooling::ToolInstallOutcome outcome;

    QStringList messages() const
    {
        QStringList texts;
        for (const auto &event : events)
            texts << event.message;
        return texts;
    }
    int countOf(core::DeveloperToolInstallState state) const
    {
        int count = 0;
        for (const auto &event : events)
            count += event.state == state ? 1 : 0;
        return count;
    }
};

inline RecordedSession recordSession(const tooling::ToolInstallSession &session)
{
    RecordedSession recorded;
    recorded.outcome = awaitTask(
        session.outcome([&recorded](const tooling::ToolInstallProgress &event) { recorded.events << event; }));
    return recorded;
}

// Stands in for Git for Windows' bash: the system bash without the login profile (which
// would reset PATH and hide the fakes), logging the arguments it got.
inline QString writeGitBashWrapper(const QString &folder)
{
    const QString path = folder + QStringLiteral("/bash");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("#!/bin/sh\n"
               "printf '%s\\n' \"$@\" >> \"${0%/*}/bash.log\"\n"
               "if [ \"$1\" = \"-l\" ]; then shift; fi\n"
               "exec /bin/bash \"$@\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Lays the stand-in where Git for Windows installs its bash, under a private ProgramFiles, so
// that the lookup that accepts nothing but Git for Windows' bash finds it.
inline QString layGitForWindowsBash(TestEnvironment &env)
{
    const QString folder = env.root() + QStringLiteral("/pf/Git/bin");
    QDir().mkpath(folder);
    const QString wrapper = writeGitBashWrapper(folder);
    const QString path = folder + QStringLiteral("/bash.exe");
    QFile::rename(wrapper, path);
    env.set(QStringLiteral("ProgramFiles"), env.root() + QStringLiteral("/pf"));
    return path;
}

inline QStringList shellFolders(const QString &tempFolder)
{
    return QDir(tempFolder).entryList({QStringLiteral("corvane-app-shell-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}
