// Installation and removal plans per tool, and the winget rules they rely on.

#include "support/await_task.h"
#include "support/fake_executables.h"
#include "support/scripted_process_runner.h"
#include "support/test_environment.h"
#include "tooling_topics.h"

#include "platform/app_error.h"
#include "tooling/install/installation_plans.h"
#include "tooling/install/removal_plans.h"
#include "tooling/install/script_library.h"
#include "tooling/install/winget_commands.h"

#include <QtTest>

using namespace tooling;

namespace {

// One step as text: "winget:<label>|<id>|<source>|elevated", "script:<label>", "wsl:", ...
QString describe(const InstallStep &step)
{
    if (step.ensureWsl)
        return QStringLiteral("wsl:") + step.label;
    if (step.ensureDockerDesktop)
        return QStringLiteral("docker:") + step.label;
    if (step.pullCodeServerImage)
        return QStringLiteral("image:") + step.label;
    if (step.wingetId) {
        QString text = QStringLiteral("winget:") + step.label + QLatin1Char('|') + *step.wingetId;
        if (step.wingetSource)
            text += QLatin1Char('|') + *step.wingetSource;
        if (step.elevated)
            text += QStringLiteral("|elevated");
        return text;
    }
    return QStringLiteral("script:") + step.label;
}

QStringList describe(const QList<InstallStep> &steps)
{
    QStringList texts;
    for (const InstallStep &step : steps)
        texts << describe(step);
    return texts;
}

} // namespace

class InstallPlansTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedInstallationPlans_data();
    void fixedInstallationPlans();
    void scriptStepsHoldTrimmedLibraryScripts();
    void npmFallbackPlanFollowsNvmState_data();
    void npmFallbackPlanFollowsNvmState();
    void nvmPlanIsEmptyWhenEverythingIsInPlace();
    void dockerPlanFollowsDockerDesktop();
    void otherIdsAreRejectedByTheNpmPlan();
    void removalPlans_data();
    void removalPlans();
    void asdfPluginRemovalQuotesThePluginName();
    void supportsToolUninstall_data();
    void supportsToolUninstall();
    void wingetExitCodes_data();
    void wingetExitCodes();
    void wingetPhrases_data();
    void wingetPhrases();
    void wingetArguments();
    void elevatedCommandText();
    void elevatedCommandDoublesQuotesTwice();
};

void InstallPlansTest::fixedInstallationPlans_data()
{
    QTest::addColumn<QString>("toolId");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("git") << "git" << QStringList{"winget:Git installieren|Git.Git"};
    QTest::newRow("asdf") << "asdf" << QStringList{"script:asdf installieren"};
    QTest::newRow("code-server") << "code-server"
                                 << QStringList{"docker:Docker prüfen", "image:Code-Server Docker-Image laden"};
    QTest::newRow("fvm") << "fvm"
                         << QStringList{"winget:Dart SDK installieren|Google.DartSDK", "script:FVM installieren"};
    QTest::newRow("nvm") << "nvm"
                         << QStringList{"winget:nvm-windows installieren|CoreyButler.NVMforWindows",
                                        "script:nvm-windows PATH einrichten"};
    QTest::newRow("nvm-nodejs") << "nvm-nodejs" << QStringList{"script:Node.js 22.14.0 über nvm einrichten"};
    QTest::newRow("hvm") << "hvm" << QStringList{"script:Hugo Version Manager installieren"};
    QTest::newRow("cursor") << "cursor" << QStringList{"winget:Cursor installieren|Anysphere.Cursor"};
    QTest::newRow("chrome") << "chrome" << QStringList{"winget:Google Chrome installieren|Google.Chrome"};
    QTest::newRow("antigravity") << "antigravity"
                                 << QStringList{"winget:Antigravity installieren|Google.AntigravityIDE"};
    QTest::newRow("code") << "code" << QStringList{"winget:VS Code installieren|Microsoft.VisualStudioCode"};
    QTest::newRow("idea") << "idea"
                          << QStringList{
                                 "winget:IntelliJ IDEA Ultimate Edition installieren|JetBrains.IntelliJIDEA.Ultimate"};
    QTest::newRow("claude-desktop") << "claude-desktop"
                                    << QStringList{"winget:Claude Code Desktop installieren|Anthropic.Claude"};
    QTest::newRow("codex-desktop") << "codex-desktop"
                                   << QStringList{"winget:ChatGPT Desktop installieren|9PLM9XGG6VKS|msstore"};
    QTest::newRow("extension") << "application-corvane-extension" << QStringList{};
    QTest::newRow("asdf plug-in") << "asdf-plugin-nodejs" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("case matters") << "Git" << QStringList{};
    // Without the command-line client's own topic there is nothing to run for it.
    QTest::newRow("cv without its topic") << "cv" << QStringList{};
}

void InstallPlansTest::fixedInstallationPlans()
{
    QFETCH(QString, toolId);
    QFETCH(QStringList, steps);
    auto runner = std::make_shared<ScriptedProcessRunner>();
    ToolingTopics topics(runner);
    InstallPlanSources sources;
    InstallationPlans plans(topics.nvm, sources);
    QCOMPARE(describe(plans.windowsInstallationStepsFor(toolId)), steps);
    if (toolId != QLatin1String("nvm"))
        QCOMPARE(describe(awaitTask(plans.resolveInstallationSteps(toolId))), steps);
    QCOMPARE(runner->callCount(QStringLiteral("winget")), 0);
}

void InstallPlansTest::scriptStepsHoldTrimmedLibraryScripts()
{
    auto runner = std::make_shared<ScriptedProcessRunner>();
    ToolingTopics topics(runner);
    InstallPlanSources sources;
    InstallationPlans plans(topics.nvm, sources);
    const QString prelude = scriptPrelude();
    for (const QString &id : {QStringLiteral("asdf"), QStringLiteral("fvm"), QStringLiteral("nvm"),
                              QStringLiteral("nvm-nodejs"), QStringLiteral("hvm")}) {
        for (const InstallStep &step : plans.windowsInstallationStepsFor(id)) {
            if (!step.isScript())
                continue;
            QVERIFY2(step.script.startsWith(prelude), qPrintable(id));
            QCOMPARE(step.script, step.script.trimmed());
        }
    }
    // The start-up file is written before asdf itself is installed.
    const QString asdf = plans.windowsInstallationStepsFor(QStringLiteral("asdf")).first().script;
    QVERIFY(asdf.indexOf(QStringLiteral("\n_cv_asdf_ensure_shell_path\n")) <
            asdf.indexOf(QStringLiteral("\n_windows_install_asdf")));
    QVERIFY(asdf.endsWith(QStringLiteral("\n_windows_install_asdf")));
}

void InstallPlansTest::npmFallbackPlanFollowsNvmState_data()
{
    QTest::addColumn<QString>("toolId");
    QTest::addColumn<bool>("nvmPresent");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("claude with nvm and Node.js")
        << "claude" << true
        << QStringList{"winget:Claude Code CLI installieren (winget)|Anthropic.ClaudeCode",
                       "script:Claude Code CLI über npm installieren"};
    QTest::newRow("claude without nvm") << "claude" << false
                                        << QStringList{
                                               "winget:Claude Code CLI installieren (winget)|Anthropic.ClaudeCode",
                                               "winget:nvm-windows installieren|CoreyButler.NVMforWindows",
                                               "script:nvm-windows PATH einrichten",
                                               "script:Node.js 22.14.0 über nvm einrichten",
                                               "script:Claude Code CLI über npm installieren"};
    QTest::newRow("codex with nvm and Node.js")
        << "codex" << true
        << QStringList{"winget:Codex CLI installieren (winget)|OpenAI.Codex", "script:Codex CLI über npm installieren"};
}

void InstallPlansTest::npmFallbackPlanFollowsNvmState()
{
    QFETCH(QString, toolId);
    QFETCH(bool, nvmPresent);
    QFETCH(QStringList, steps);
    TestEnvironment env;
    FakeExecutables fakes;
    if (nvmPresent) {
        fakes.define(QStringLiteral("nvm"),
                     FakeBehaviour()
                         .when(QStringLiteral("^current"), FakeResponse::output("v22.14.0\n"))
                         .when(QStringLiteral("^list"), FakeResponse::output("  * 22.14.0\n"))
                         .otherwise(FakeResponse::exit(0)));
        fakes.define(QStringLiteral("node"), FakeResponse::output("v22.14.0\n"));
    }
    fakes.replacePath();
    ToolingTopics topics(std::make_shared<platform::SystemProcessRunner>());
    InstallPlanSources sources;
    InstallationPlans plans(topics.nvm, sources);
    const QList<InstallStep> plan = awaitTask(plans.resolveInstallationSteps(toolId));
    QCOMPARE(describe(plan), steps);
    const QString npmPackage = toolId == QLatin1String("claude") ? QStringLiteral("'@anthropic-ai/claude-code'")
                                                                 : QStringLiteral("'@openai/codex'");
    QVERIFY(plan.last().script.contains(QStringLiteral("cv_npm_package=") + npmPackage));
}

void InstallPlansTest::nvmPlanIsEmptyWhenEverythingIsInPlace()
{
    TestEnvironment env;
    FakeExecutables fakes;
    fakes.define(QStringLiteral("nvm"),
                 FakeBehaviour()
                     .when(QStringLiteral("^current"), FakeResponse::output("v20.1.0\n"))
                     .otherwise(FakeResponse::exit(0)));
    fakes.define(QStringLiteral("node"), FakeResponse::output("v20.1.0\n"));
    fakes.replacePath();
    ToolingTopics topics(std::make_shared<platform::SystemProcessRunner>());
    InstallPlanSources sources;
    InstallationPlans plans(topics.nvm, sources);
    // nvm present, another Node.js active: only the Node.js step.
    QCOMPARE(describe(awaitTask(plans.resolveInstallationSteps(QStringLiteral("nvm")))),
             QStringList{"script:Node.js 22.14.0 über nvm einrichten"});

    fakes.define(QStringLiteral("nvm"),
                 FakeBehaviour()
                     .when(QStringLiteral("^current"), FakeResponse::output("v22.14.0\n"))
                     .otherwise(FakeResponse::exit(0)));
    fakes.define(QStringLiteral("node"), FakeResponse::output("v22.14.0\n"));
    QVERIFY(awaitTask(plans.resolveInstallationSteps(QStringLiteral("nvm"))).isEmpty());
}

void InstallPlansTest::dockerPlanFollowsDockerDesktop()
{
    auto runner = std::make_shared<ScriptedProcessRunner>();
    ToolingTopics topics(runner);
    InstallPlanSources sources;
    bool present = true;
    sources.windowsDockerDesktopExists = [&present]() -> QCoro::Task<bool> { co_return present; };
    InstallationPlans plans(topics.nvm, sources);
    QCOMPARE(describe(awaitTask(plans.resolveInstallationSteps(QStringLiteral("docker")))),
             QStringList{"docker:Docker Desktop starten"});
    present = false;
    QCOMPARE(
        describe(awaitTask(plans.resolveInstallationSteps(QStringLiteral("docker")))),
        (QStringList{"wsl:WSL2-Backend vorbereiten", "winget:Docker Desktop installieren|Docker.DockerDesktop|elevated",
                     "docker:Docker Desktop starten"}));
}

void InstallPlansTest::otherIdsAreRejectedByTheNpmPlan()
{
    auto runner = std::make_shared<ScriptedProcessRunner>();
    ToolingTopics topics(runner);
    InstallPlanSources sources;
    InstallationPlans plans(topics.nvm, sources);
    try {
        awaitTask(plans.resolveWindowsNpmCliInstallationSteps(QStringLiteral("git")));
        QFAIL("no error");
    } catch (const platform::AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Unsupported executable: git"));
    }
}

void InstallPlansTest::removalPlans_data()
{
    QTest::addColumn<QString>("toolId");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("git") << "git" << QStringList{"winget:Git deinstallieren|Git.Git"};
    QTest::newRow("asdf") << "asdf" << QStringList{"script:asdf deinstallieren"};
    QTest::newRow("cv") << "cv" << QStringList{"script:cv CLI entfernen"};
    QTest::newRow("fvm") << "fvm" << QStringList{"script:FVM deaktivieren"};
    QTest::newRow("nvm") << "nvm" << QStringList{"winget:nvm-windows deinstallieren|CoreyButler.NVMforWindows"};
    QTest::newRow("hvm") << "hvm" << QStringList{"script:HVM entfernen"};
    QTest::newRow("docker") << "docker"
                            << QStringList{"winget:Docker Desktop deinstallieren|Docker.DockerDesktop|elevated"};
    QTest::newRow("cursor") << "cursor" << QStringList{"winget:Cursor deinstallieren|Anysphere.Cursor"};
    QTest::newRow("chrome") << "chrome" << QStringList{"winget:Google Chrome deinstallieren|Google.Chrome"};
    QTest::newRow("antigravity") << "antigravity"
                                 << QStringList{"winget:Antigravity deinstallieren|Google.AntigravityIDE"};
    QTest::newRow("code") << "code" << QStringList{"winget:VS Code deinstallieren|Microsoft.VisualStudioCode"};
    QTest::newRow("idea")
        << "idea"
        << QStringList{"winget:IntelliJ IDEA Ultimate Edition deinstallieren|JetBrains.IntelliJIDEA.Ultimate"};
    QTest::newRow("claude") << "claude"
                            << QStringList{"winget:Claude Code CLI deinstallieren (winget)|Anthropic.ClaudeCode",
                                           "script:Claude Code CLI über npm entfernen"};
    QTest::newRow("claude-desktop") << "claude-desktop"
                                    << QStringList{"winget:Claude Code Desktop deinstallieren|Anthropic.Claude"};
    QTest::newRow("codex") << "codex"
                           << QStringList{"winget:Codex CLI deinstallieren (winget)|OpenAI.Codex",
                                          "script:Codex CLI über npm entfernen"};
    QTest::newRow("codex-desktop") << "codex-desktop"
                                   << QStringList{"winget:Codex Desktop deinstallieren|9PLM9XGG6VKS|msstore"};
    QTest::newRow("android-sdk") << "android-sdk"
                                 << QStringList{"winget:Android Studio deinstallieren|Google.AndroidStudio"};
    QTest::newRow("code-server") << "code-server" << QStringList{"script:Code-Server Docker-Image entfernen"};
    QTest::newRow("extension") << "application-corvane-extension" << QStringList{};
    QTest::newRow("nvm-nodejs") << "nvm-nodejs" << QStringList{};
    QTest::newRow("asdf plug-in") << "asdf-plugin-nodejs" << QStringList{"script:asdf Plugin nodejs entfernen"};
}

void InstallPlansTest::removalPlans()
{
    QFETCH(QString, toolId);
    QFETCH(QStringList, steps);
    QCOMPARE(describe(resolveUninstallationSteps(toolId)), steps);
}

void InstallPlansTest::asdfPluginRemovalQuotesThePluginName()
{
    const QList<InstallStep> plan = resolveUninstallationSteps(QStringLiteral("asdf-plugin-x'; touch /tmp/owned; '"));
    QCOMPARE(plan.size(), 1);
    // The name is one bash word: the quote inside cannot end it.
    QVERIFY(plan.first().script.startsWith(QStringLiteral("cv_asdf_plugin='x'\\''; touch /tmp/owned; '\\'''\n")));
    QVERIFY(plan.first().script.contains(QStringLiteral("asdf plugin remove \"$cv_asdf_plugin\" 2>/dev/null")));
}

void InstallPlansTest::supportsToolUninstall_data()
{
    QTest::addColumn<QString>("toolId");
    QTest::addColumn<bool>("supported");
    QTest::newRow("extension") << "application-corvane-extension" << true;
    QTest::newRow("git") << "git" << true;
    QTest::newRow("brew") << "brew" << false;
    QTest::newRow("gitlab-token") << "gitlab-token" << false;
    QTest::newRow("xcode-clt") << "xcode-clt" << false;
    QTest::newRow("nvm-nodejs") << "nvm-nodejs" << false;
    QTest::newRow("unknown") << "something" << false;
}

void InstallPlansTest::supportsToolUninstall()
{
    QFETCH(QString, toolId);
    QFETCH(bool, supported);
    QCOMPARE(tooling::supportsToolUninstall(toolId), supported);
}

void InstallPlansTest::wingetExitCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("normalized");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("1223") << 1223 << 1223;
    QTest::newRow("0x8A15002B") << -1978335189 << 0;
    QTest::newRow("0x8A150061") << -1978335135 << 0;
    QTest::newRow("0x8A15004F") << -1978335153 << 0;
    QTest::newRow("0x8A15010D") << -1978334963 << 0;
    QTest::newRow("another winget code stays") << -1978335212 << -1978335212;
    QTest::newRow("-5 stays negative") << -5 << -5;
}

void InstallPlansTest::wingetExitCodes()
{
    QFETCH(int, code);
    QFETCH(int, normalized);
    QCOMPARE(normalizeWingetExitCode(code), normalized);
}

void InstallPlansTest::wingetPhrases_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("absent");
    QTest::newRow("already installed") << "Found an existing package ALREADY Installed." << true << false;
    QTest::newRow("no upgrade") << "No available upgrade found." << true << false;
    QTest::newRow("no newer") << "No newer package versions are available" << true << false;
    QTest::newRow("cannot upgrade") << "This package Cannot be upgraded using winget." << true << false;
    QTest::newRow("not installed") << "No installed package found matching input criteria." << false << true;
    QTest::newRow("no packages") << "No packages found." << false << true;
    QTest::newRow("german") << "Paket NICHT GEFUNDEN" << false << true;
    QTest::newRow("plain failure") << "Installer failed with exit code: 1603" << false << false;
}

void InstallPlansTest::wingetPhrases()
{
    QFETCH(QString, output);
    QFETCH(bool, present);
    QFETCH(bool, absent);
    QCOMPARE(wingetOutputIndicatesSuccess(output), present);
    QCOMPARE(wingetOutputIndicatesAbsent(output), absent);
}

void InstallPlansTest::wingetArguments()
{
    QCOMPARE(
        wingetInstallArguments(QStringLiteral("Git.Git"), std::nullopt),
        (QStringList{"install", "--id", "Git.Git", "-e", "--accept-source-agreements", "--accept-package-agreements"}));
    QCOMPARE(wingetInstallArguments(QStringLiteral("9PLM9XGG6VKS"), QStringLiteral("msstore")),
             (QStringList{"install", "--id", "9PLM9XGG6VKS", "-e", "--accept-source-agreements",
                          "--accept-package-agreements", "--source", "msstore"}));
    QCOMPARE(wingetUninstallArguments(QStringLiteral("Git.Git"), QString()),
             (QStringList{"uninstall", "--id", "Git.Git", "-e", "--accept-source-agreements"}));
}

void InstallPlansTest::elevatedCommandText()
{
    QCOMPARE(buildElevatedWingetPowerShellCommand(QStringLiteral("Docker.DockerDesktop"), std::nullopt),
             QStringLiteral("try { $p = Start-Process -FilePath 'powershell' -Verb RunAs -Wait -PassThru -WindowStyle "
                            "Hidden -ArgumentList '-NoProfile','-WindowStyle','Hidden','-Command','winget install -e "
                            "--id ''Docker.DockerDesktop'' --silent --disable-interactivity --accept-source-agreements "
                            "--accept-package-agreements; exit $LASTEXITCODE'; if ($null -eq $p) { exit 1223 }; exit "
                            "$p.ExitCode } catch { exit 1223 }"));
    QCOMPARE(
        buildElevatedWingetPowerShellCommand(QStringLiteral("Docker.DockerDesktop"), QStringLiteral("winget"), true),
        QStringLiteral("try { $p = Start-Process -FilePath 'powershell' -Verb RunAs -Wait -PassThru -WindowStyle "
                       "Hidden -ArgumentList '-NoProfile','-WindowStyle','Hidden','-Command','winget uninstall -e "
                       "--id ''Docker.DockerDesktop'' --disable-interactivity --accept-source-agreements --source "
                       "''winget''; exit $LASTEXITCODE'; if ($null -eq $p) { exit 1223 }; exit $p.ExitCode } "
                       "catch { exit 1223 }"));
}

void InstallPlansTest::elevatedCommandDoublesQuotesTwice()
{
    const QString command = buildElevatedWingetPowerShellCommand(QStringLiteral("a'b"), QStringLiteral("s'rc"));
    // Once for the inner literal, once more for the argument holding the inner command.
    QVERIFY(command.contains(QStringLiteral("--id ''a''''b'' ")));
    QVERIFY(command.contains(QStringLiteral("--source ''s''''rc''; exit")));
}

QTEST_GUILESS_MAIN(InstallPlansTest)
#include "tst_install_plans.moc"
