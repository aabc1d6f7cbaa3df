#include "platform/process_runner.h"
#include "support/await_task.h"
#include "support/test_environment.h"
#include "tooling/cv_cli/cv_cli_scripts.h"
#include "tooling/managed_versions/managed_tool_versions.h"
#include "tooling/shell_config/asdf_shell_configuration.h"
#include "tooling_topics.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace tooling;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestShellConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detectsTheShell_data()
    {
        QTest::addColumn<std::optional<QString>>("shell");
        QTest::addColumn<AsdfManagedShell>("expected");
        using O = std::optional<QString>;
        QTest::newRow("unset") << O() << AsdfManagedShell::bash;
        QTest::newRow("blank") << O("  ") << AsdfManagedShell::bash;
        QTest::newRow("pwsh.exe") << O(R"(C:\Program Files\PowerShell\7\pwsh.exe)") << AsdfManagedShell::powershell;
        QTest::newRow("powershell") << O("/usr/bin/PowerShell") << AsdfManagedShell::powershell;
        QTest::newRow("zsh") << O("/usr/bin/zsh") << AsdfManagedShell::zsh;
        QTest::newRow("fish") << O("/usr/local/bin/fish") << AsdfManagedShell::fish;
        QTest::newRow("tcsh") << O("/usr/bin/tcsh") << AsdfManagedShell::bash;
        QTest::newRow("zsh before fish") << O("/opt/fishzsh") << AsdfManagedShell::zsh;
        QTest::newRow("folder name does not count") << O("/opt/zsh/bin/bash") << AsdfManagedShell::bash;
    }
    void detectsTheShell()
    {
        QFETCH(std::optional<QString>, shell);
        QFETCH(AsdfManagedShell, expected);
        QCOMPARE(enumText(detectAsdfManagedShell(shell)), enumText(expected));
    }

    void buildsStartupFilePaths_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<AsdfManagedShell>("shell");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("bash") << R"(C:\Users\dev)" << AsdfManagedShell::bash
                              << QStringList{R"(C:\Users\dev\.bash_profile)", R"(C:\Users\dev\.bashrc)"};
        QTest::newRow("one trailing backslash")
            << R"(C:\Users\dev\)" << AsdfManagedShell::zsh << QStringList{R"(C:\Users\dev\.zshrc)"};
        QTest::newRow("fish") << R"(C:\Users\dev)" << AsdfManagedShell::fish
                              << QStringList{R"(C:\Users\dev\.config\fish\config.fish)"};
        QTest::newRow("powershell") << "." << AsdfManagedShell::powershell
                                    << QStringList{R"(.\.config\powershell\profile.ps1)"};
    }
    void buildsStartupFilePaths()
    {
        QFETCH(QString, home);
        QFETCH(AsdfManagedShell, shell);
        QFETCH(QStringList, paths);
        QCOMPARE(asdfShellRcAbsolutePaths(home, shell, platform::PathStyle::windows), paths);
    }

    void recognisesAsdfLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("configured");
        QTest::newRow("marker") << "# asdf shims (Application Corvane)" << true;
        QTest::newRow("data dir default") << R"(export PATH="${ASDF_DATA_DIR:-$HOME/.asdf}/shims:$PATH")" << true;
        QTest::newRow("hand written") << R"(export PATH="$HOME/.asdf/shims:$PATH")" << true;
        QTest::newRow("env") << "set PATH $ASDF_DATA_DIR/shims $PATH" << true;
        QTest::newRow("other") << R"(export PATH="$HOME/.local/bin:$PATH")" << false;
    }
    void recognisesAsdfLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, configured);
        QCOMPARE(asdfShimsPathIsConfigured(text), configured);
    }

    void eitherBashFileIsEnough()
    {
        TestEnvironment env;
        env.set(QStringLiteral("SHELL"), std::nullopt);
        QVERIFY(!defaultShellStartupFileMatches(&asdfShimsPathIsConfigured));
        env.writeFile(QStringLiteral("profile/.bash_profile"), "echo hi\n");
        env.writeFile(QStringLiteral("profile/.bashrc"), "export PATH=\"$HOME/.asdf/shims:$PATH\"\n");
        env.set(QStringLiteral("USERPROFILE"), env.root() + QStringLiteral("/profile"));
        QVERIFY(defaultShellStartupFileMatches(&asdfShimsPathIsConfigured));
        env.set(QStringLiteral("SHELL"), QStringLiteral("/bin/zsh"));
        QVERIFY(!defaultShellStartupFileMatches(&asdfShimsPathIsConfigured));
    }

    // The client's shell function under the real bash, twice: one marked block, then "bereits in".
    void shellPathScriptWritesOneBlock_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("announcement");
        QTest::newRow("zsh") << "/bin/zsh" << QStringList{".zshrc"}
                             << "Standard-Shell: zsh — trage cv CLI in ~/.zshrc ein";
        QTest::newRow("bash") << "/bin/bash" << QStringList{".bash_profile", ".bashrc"}
                              << "Standard-Shell: bash — trage cv CLI in ~/.bash_profile und ~/.bashrc ein";
        QTest::newRow("fish") << "/usr/bin/fish" << QStringList{".config/fish/config.fish"}
                              << "Standard-Shell: fish — trage cv CLI in config.fish ein";
    }
    void shellPathScriptWritesOneBlock()
    {
        QFETCH(QString, shell);
        QFETCH(QStringList, files);
        QFETCH(QString, announcement);
        QTemporaryDir home;
        const QString script = cvCliEnsureShellPathFunction() + QStringLiteral("_cv_cli_ensure_shell_path\n");
        QVERIFY(script.contains(QLatin1String("_cv_cli_ensure_shell_path()")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("SHELL"), shell);
        for (int run = 0; run < 2; ++run) {
            QProcess bash;
            bash.setProcessEnvironment(environment);
            bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script});
            QVERIFY(bash.waitForFinished(10000));
            QCOMPARE(bash.exitCode(), 0);
            const QString out = QString::fromUtf8(bash.readAllStandardOutput());
            QVERIFY2(out.contains(announcement), qPrintable(out));
            for (const QString &file : files) {
                const QString path = home.path() + QLatin1Char('/') + file;
                const QString expected = run == 0 ? QStringLiteral("cv CLI PATH in %1 eingetragen").arg(path)
                                                  : QStringLiteral("cv CLI PATH bereits in %1").arg(path);
                QVERIFY2(out.contains(expected), qPrintable(out));
                const QString text = readAll(path);
                QCOMPARE(text.count(QStringLiteral("# cv CLI (Application Corvane)")), 1);
                QVERIFY(text.contains(QLatin1String("$HOME/.local/bin")));
            }
        }
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("tmp")).size(), 0);
    }

    void managerListingsAreParsed_data()
    {
        QTest::addColumn<QString>("manager");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("versions");
        QTest::newRow("fvm") << "fvm"
                             << "Cache directory: C:\\fvm\\versions\n\n3.19.0 ●\nstable\n  3.16.9  \n"
                             << QStringList{"3.19.0", "3.16.9"};
        QTest::newRow("hvm") << "hvm"
                             << "Default: v0.120.0\nCached versions of the Hugo executable:\n\n  v0.121.1\n"
                                "  v0.120.0\n\nCache directory: x\n"
                             << QStringList{"v0.121.1", "v0.120.0"};
        QTest::newRow("hvm without header") << "hvm"
                                            << "v0.121.1\n"
                                            << QStringList{};
        QTest::newRow("hvm ends at Cache") << "hvm"
                                           << "Cached versions of the Hugo executable:\nv0.1\nCache size\nv0.2\n"
                                           << QStringList{"v0.1"};
        QTest::newRow("asdf") << "asdf"
                              << "   20.11.0\n  *22.14.0\n\n"
                              << QStringList{"20.11.0", "22.14.0"};
    }
    void managerListingsAreParsed()
    {
        QFETCH(QString, manager);
        QFETCH(QString, output);
        QFETCH(QStringList, versions);
        const QStringList parsed = manager == QLatin1String("fvm") ? ManagedToolVersions::parseFvmList(output)
            : manager == QLatin1String("hvm")                      ? ManagedToolVersions::parseHvmStatus(output)
                                                                   : ManagedToolVersions::parseAsdfList(output);
        QCOMPARE(parsed, versions);
    }

    // A fake asdf on a private PATH prints what it sees of its environment.
    void asdfRunsWithItsEnvironment()
    {
        TestEnvironment env;
        const QString bin = env.root() + QStringLiteral("/bin");
        env.writeFile(QStringLiteral("bin/asdf"),
                      "#!/bin/sh\necho \"  $ASDF_DATA_DIR\"\necho \"*$PATH\"\necho \"args $1 $2\"\n");
        QFile::setPermissions(bin + QStringLiteral("/asdf"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        env.set(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/bin:/bin"));
        env.set(QStringLiteral("ASDF_DATA_DIR"), std::nullopt);
        ToolingTopics topics(std::make_shared<platform::SystemProcessRunner>());
        ManagedToolVersions versions(topics.resolve, topics.nvm);
        core::DeveloperToolStatus status;
        status.metadata.insert(QStringLiteral("pluginName"), QStringLiteral("nodejs"));
        const QStringList lines = awaitTask(versions.loadManagedToolVersions(status));
        const QString data = platform::userProfileFolder() + QStringLiteral("/.asdf");
        const QStringList expectedPath{data + QStringLiteral("/shims"), data + QStringLiteral("/bin"), bin,
                                       bin + QStringLiteral(":/usr/bin:/bin")};
        QCOMPARE(lines, (QStringList{data, expectedPath.join(QDir::listSeparator()), "args list nodejs"}));

        core::DeveloperToolStatus none;
        QCOMPARE(awaitTask(versions.loadManagedToolVersions(none)), QStringList());
        none.metadata.insert(QStringLiteral("manager"), QStringLiteral("asdf"));
        none.metadata.insert(QStringLiteral("pluginName"), QString());
        QCOMPARE(awaitTask(versions.loadManagedToolVersions(none)), QStringList());
    }
};

QTEST_MAIN(TestShellConfig)
#include "tst_shell_config.moc"
