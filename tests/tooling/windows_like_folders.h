#pragma once

#include "platform/environment.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// A temporary Windows-like computer for the tooling tests: the profile, local and roaming
// application data of TestEnvironment plus program files, program files (x86) and program
// data folders; package-manager and nvm variables unset so the defaults apply.
class WindowsLikeFolders
{
public:
    WindowsLikeFolders()
    {
        const QString base = env.root();
        programFiles = QDir::toNativeSeparators(base + QStringLiteral("/Program Files"));
        programFilesX86 = QDir::toNativeSeparators(base + QStringLiteral("/Program Files (x86)"));
        programData = QDir::toNativeSeparators(base + QStringLiteral("/ProgramData"));
        for (const QString &folder : {programFiles, programFilesX86, programData})
            QDir().mkpath(folder);
        env.set(QStringLiteral("ProgramFiles"), programFiles);
        env.set(QStringLiteral("ProgramFiles(x86)"), programFilesX86);
        env.set(QStringLiteral("ProgramData"), programData);
        const QStringList unset{QStringLiteral("SCOOP"), QStringLiteral("ChocolateyInstall"),
                                QStringLiteral("NVM_HOME"), QStringLiteral("NVM_SYMLINK")};
        for (const QString &name : unset)
            env.set(name, std::nullopt);
    }

    QString profile() const { return env.userProfile(); }
    QString localAppData() const { return env.localAppData(); }
    QString appData() const { return env.appData(); }

    // Creates a file (and its folders) at an absolute path; returns the path.
    static QString touch(const QString &path, const QByteArray &content = QByteArray(), bool executable = false)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        return path;
    }

    // A small shell program: prints `output` and exits with `exitCode`.
    static QString script(const QString &path, const QByteArray &output, int exitCode = 0)
    {
        QByteArray body = "#!/bin/sh\nprintf '%s' '" + output + "'\nexit " + QByteArray::number(exitCode) + "\n";
        return touch(path, body, true);
    }

    static QString mkdir(const QString &path)
    {
        QDir().mkpath(path);
        return path;
    }

    TestEnvironment env;
    QString programFiles;
    QString programFilesX86;
    QString programData;
};

// Makes `folder` the working folder for the rest of a test.
class WorkingFolder
{
public:
    explicit WorkingFolder(const QString &folder)
        : m_previous(QDir::currentPath())
    {
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// Native-separator join for expected paths, the way the code under test builds them.
template <typename... Parts>
QString p(const QString &first, const Parts &...rest)
{
    return platform::joinPath(QStringList{first, QString(rest)...});
}
