#include "ui/l10n/local_client_messages.h"

#include "tooling/catalog/catalog_texts.h"
#include "tooling/common/tooling_texts.h"
#include "tooling/cv_cli/cv_cli_names.h"
#include "tooling/cv_cli/cv_cli_texts.h"
#include "tooling/git/git_messages.h"
#include "tooling/git/git_texts.h"

#include <QtTest>

using namespace ui;
using namespace std::chrono_literals;

namespace {

const AppLocalizations &english()
{
    static AppLocalizationsEn table;
    return table;
}

const AppLocalizations &german()
{
    static AppLocalizationsDe table;
    return table;
}

// "k=v;k=v" → metadata map.
QMap<QString, QString> metadataOf(const QString &spec)
{
    QMap<QString, QString> map;
    for (const QString &pair : spec.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        map.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return map;
}

core::DeveloperToolStatus tool(const QString &id, const QString &versionLabel, const QString &metadata = {},
                               bool installed = false, const QString &installLabel = {})
{
    core::DeveloperToolStatus status;
    status.name = QStringLiteral("Tool");
    status.executable = id;
    status.versionLabel = versionLabel;
    status.metadata = metadataOf(metadata);
    status.installed = installed;
    status.installLabel = installLabel;
    status.installHint = QStringLiteral("Eigene Beschreibung");
    return status;
}

} // namespace

class TestLocalClientMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionLabel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3 versions") << "nvm"
                                    << "3 Versionen installiert"
                                    << ""
                                    << "3 versions installed";
        QTest::newRow("1 via pattern") << "nvm"
                                       << "1 Versionen installiert"
                                       << ""
                                       << "1 version installed";
        QTest::newRow("leading zero") << "nvm"
                                      << "03 Versionen installiert"
                                      << ""
                                      << "3 versions installed";
        QTest::newRow("trailing space") << "nvm"
                                        << "3 Versionen installiert "
                                        << ""
                                        << "3 Versionen installiert ";
        QTest::newRow("huge count stays") << "nvm"
                                          << "99999999999999999999 Versionen installiert"
                                          << ""
                                          << "99999999999999999999 Versionen installiert";
        QTest::newRow("partial") << "application-corvane-extension"
                                 << "Teilweise installiert (1/3)"
                                 << ""
                                 << "Partially installed (1/3)";
        QTest::newRow("partial without bracket") << "x"
                                                 << "Teilweise installiert"
                                                 << ""
                                                 << "Teilweise installiert";
        QTest::newRow("extension update") << "application-corvane-extension"
                                          << "Installiert"
                                          << "extension_update=true;extension_remote_version=1.4.0"
                                          << "Update available ( → 1.4.0)";
        QTest::newRow("extension update TRUE is not set") << "application-corvane-extension"
                                                          << "Installiert"
                                                          << "extension_update=TRUE"
                                                          << "Installed";
        QTest::newRow("cv update") << "cv"
                                   << "1.0"
                                   << "cv_update=true;cv_local_version=1.0;cv_remote_version=1.1"
                                   << "Update available (1.0 → 1.1)";
        QTest::newRow("exact table") << "docker"
                                     << "Docker Desktop nicht gestartet"
                                     << ""
                                     << "Docker Desktop not running";
        QTest::newRow("exact is case-sensitive") << "docker"
                                                 << "nicht installiert"
                                                 << ""
                                                 << "nicht installiert";
        QTest::newRow("version number") << "git"
                                        << "2.47.1"
                                        << ""
                                        << "2.47.1";
        QTest::newRow("unknown German") << "git"
                                        << "Irgendwas fehlt"
                                        << ""
                                        << "Irgendwas fehlt";
    }
    void versionLabel()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, metadata);
        QFETCH(QString, expected);
        QCOMPARE(LocalClientMessages::localizedToolVersionLabel(english(), tool(id, label, metadata)), expected);
    }

    void installLabel_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("installLabel");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("isStart");
        QTest::newRow("git installed") << "git"
                                       << "Git installieren" << true << ""
                                       << "Configure" << false;
        QTest::newRow("git missing") << "git"
                                     << "" << false << ""
                                     << "Install" << false;
        QTest::newRow("docker start") << "docker"
                                      << "Docker Desktop starten" << true << ""
                                      << "Start" << true;
        QTest::newRow("docker other start") << "docker"
                                            << "docker desktop starten" << true << ""
                                            << "Install" << false;
        QTest::newRow("other tool docker start") << "colima"
                                                 << "Docker Desktop starten" << true << ""
                                                 << "Start" << true;
        QTest::newRow("bare starten") << "x"
                                      << "Starten" << false << ""
                                      << "Start" << true;
        QTest::newRow("neustarten is not start") << "x"
                                                 << "neustarten" << false << ""
                                                 << "Install" << false;
        QTest::newRow("update") << "hugo"
                                << "Hugo aktualisieren" << true << ""
                                << "Update" << false;
        QTest::newRow("configure other") << "x"
                                         << "Git konfigurieren" << true << ""
                                         << "Configure" << false;
        QTest::newRow("extension update") << "application-corvane-extension"
                                          << "" << true << "extension_update=true"
                                          << "Update" << false;
        QTest::newRow("extension installed") << "application-corvane-extension"
                                             << "" << true << ""
                                             << "Reinstall" << false;
        QTest::newRow("extension missing") << "application-corvane-extension"
                                           << "" << false << ""
                                           << "Install" << false;
        QTest::newRow("cv update") << "cv"
                                   << "" << true << "cv_update=true"
                                   << "Update" << false;
        QTest::newRow("cv otherwise") << "cv"
                                      << "cv starten" << true << ""
                                      << "Install" << false;
        QTest::newRow("plain install") << "x"
                                       << "x installieren" << false << ""
                                       << "Install" << false;
    }
    void installLabel()
    {
        QFETCH(QString, id);
        QFETCH(QString, installLabel);
        QFETCH(bool, installed);
        QFETCH(QString, metadata);
        QFETCH(QString, expected);
        QFETCH(bool, isStart);
        const auto status = tool(id, QString(), metadata, installed, installLabel);
        QCOMPARE(LocalClientMessages::localizedToolInstallLabel(english(), status), expected);
        QCOMPARE(LocalClientMessages::toolIsStartAction(english(), status), isStart);
    }

    void installHint_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plugin first") << "asdf"
                                      << "pluginName=python"
                                      << "Required for FastAPI backends and Python tools";
        QTest::newRow("unknown plugin goes to id") << "asdf"
                                                   << "pluginName=go"
                                                   << "Manages tool versions per project";
        QTest::newRow("empty plugin") << "code"
                                      << "pluginName="
                                      << "Editor for web, backend and script projects";
        QTest::newRow("pod") << "pod"
                             << ""
                             << "Manages iOS and macOS dependencies for Flutter and native Apple projects";
        QTest::newRow("unknown id") << "nginx"
                                    << ""
                                    << "Eigene Beschreibung";
    }
    void installHint()
    {
        QFETCH(QString, id);
        QFETCH(QString, metadata);
        QFETCH(QString, expected);
        QCOMPARE(LocalClientMessages::localizedToolInstallHint(english(), tool(id, QString(), metadata)), expected);
    }

    void infoText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("requires asdf plugin") << "nodejs"
                                              << "asdf fehlt"
                                              << "pluginName=nodejs"
                                              << "x"
                                              << "Install asdf first. Then the Tool plugin can be set up.";
        QTest::newRow("requires asdf") << "fvm"
                                       << "asdf fehlt"
                                       << ""
                                       << "x"
                                       << "Install asdf first. Then Tool can be set up.";
        QTest::newRow("homebrew") << "pod"
                                  << "Homebrew fehlt"
                                  << ""
                                  << ""
                                  << "Install Homebrew first. Then Tool can be set up.";
        QTest::newRow("no info → hint") << "docker"
                                        << ""
                                        << "" << QString() << "Runs local containers and project services";
        QTest::newRow("git windows") << "git"
                                     << ""
                                     << ""
                                     << "Git for Windows installiert Git Bash sind installiert"
                                     << "Git for Windows installs Git and Git Bash. Git Bash is required for tool "
                                        "installations and other actions in the Application Corvane.";
        QTest::newRow("git ready") << "git"
                                   << ""
                                   << ""
                                   << "Mit Konfigurieren setzt du Namen"
                                   << "Use Configure to set your name and email for commits.";
        QTest::newRow("git unknown") << "git"
                                     << ""
                                     << ""
                                     << "Etwas anderes"
                                     << "Etwas anderes";
        QTest::newRow("plugin info") << "x"
                                     << ""
                                     << "pluginName=ruby"
                                     << "Das asdf Plugin fehlt"
                                     << "This asdf plugin is required to install and manage tool versions for ruby.";
        QTest::newRow("other info") << "x"
                                    << ""
                                    << ""
                                    << "Eigener Text"
                                    << "Eigener Text";
    }
    void infoText()
    {
        QFETCH(QString, id);
        QFETCH(QString, label);
        QFETCH(QString, metadata);
        QFETCH(QString, info);
        QFETCH(QString, expected);
        auto status = tool(id, label, metadata);
        if (!info.isNull())
            status.infoText = info;
        QCOMPARE(LocalClientMessages::localizedToolInfoText(english(), status), expected);
    }

    // The tooling's own texts, not copies: a tooling text reworded without the mapping shows up
    // here as a German text passed through to an English screen.
    void toolingTexts_data()
    {
        namespace t = tooling::catalog_texts;
        namespace git_texts = tooling::git_texts;
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("expected");
        const AppLocalizations &en = english();
        const auto version = QStringLiteral("version");
        const auto install = QStringLiteral("install");
        const auto info = QStringLiteral("info");
        QTest::newRow("not installed") << "hugo" << version << tooling::tooling_texts::toolStatusNotInstalled
                                       << en.local_tool_status_not_installed();
        QTest::newRow("not found") << "codex" << version << tooling::tooling_texts::toolStatusNotFound
                                   << en.local_tool_status_not_found();
        QTest::newRow("installed") << "chrome" << version << tooling::tooling_texts::toolStatusInstalled
                                   << en.local_tool_status_installed_generic();
        QTest::newRow("shell path missing") << "asdf" << version << tooling::tooling_texts::toolStatusShellPathMissing
                                            << en.local_tool_status_asdf_shell_path_missing();
        QTest::newRow("git bash missing")
            << "git" << version << git_texts::gitBashMissing << en.local_tool_status_git_bash_missing();
        QTest::newRow("git identity missing")
            << "git" << version << git_texts::identityMissing << en.local_tool_status_identity_missing();
        QTest::newRow("android incomplete")
            << "android-sdk" << version << t::androidIncomplete << en.local_tool_status_sdk_incomplete();
        QTest::newRow("docker not started")
            << "docker" << version << t::dockerNotStarted << en.local_tool_status_docker_desktop_not_running();
        QTest::newRow("docker cli only") << "docker" << version << t::dockerCliOnly
                                         << en.local_tool_status_docker_cli_only();
        QTest::newRow("extension everywhere") << "application-corvane-extension" << version << t::extensionInAllEditors
                                              << en.local_tool_status_extension_all_editors();
        QTest::newRow("extension no editors") << "application-corvane-extension" << version << t::extensionNoEditors
                                              << en.local_tool_status_extension_no_editors();
        QTest::newRow("extension partly")
            << "application-corvane-extension" << version << t::extensionPartlyPrefix + QStringLiteral("1/3)")
            << en.local_tool_status_extension_partial_prefix() + QStringLiteral(" (1/3)");
        QTest::newRow("nvm manage versions") << "nvm" << version << tooling::tooling_texts::nvmManageVersionsLabel
                                             << en.local_tool_status_manage_versions();
        QTest::newRow("nvm pinned not active")
            << "nvm" << version << tooling::tooling_texts::nvmPinnedInstalledNotActive
            << en.local_tool_status_version_installed_inactive();

        QTest::newRow("docker start label") << "docker" << install << t::dockerStartLabel << en.local_action_start();
        QTest::newRow("configure label") << "asdf" << install << tooling::tooling_texts::toolConfigureLabel
                                         << en.local_action_configure();
        QTest::newRow("extension update label")
            << "hvm" << install << t::extensionUpdateLabel << en.local_action_update();

        QTest::newRow("git missing info")
            << "git" << info << git_texts::infoNotInstalled << en.local_tool_info_git_windows_missing();
        QTest::newRow("git ready info") << "git" << info << git_texts::infoInstalled
                                        << en.local_tool_info_git_ready_windows();
        QTest::newRow("cv shell path info")
            << tooling::cv_cli_names::toolId << QStringLiteral("info of version")
            << tooling::cv_cli_texts::shellPathMissing << en.local_tool_info_cv_cli_shell_path();
    }
    void toolingTexts()
    {
        QFETCH(QString, id);
        QFETCH(QString, field);
        QFETCH(QString, german);
        QFETCH(QString, expected);
        QString shown;
        if (field == QLatin1String("version")) {
            shown = LocalClientMessages::localizedToolVersionLabel(english(), tool(id, german));
        } else if (field == QLatin1String("install")) {
            shown = LocalClientMessages::localizedToolInstallLabel(english(), tool(id, QString(), {}, true, german));
        } else if (field == QLatin1String("info of version")) {
            shown = LocalClientMessages::localizedToolInfoText(english(), tool(id, german));
        } else {
            auto status = tool(id, QString());
            status.infoText = german;
            shown = LocalClientMessages::localizedToolInfoText(english(), status);
        }
        QVERIFY2(shown != german, qPrintable(QStringLiteral("passed through: ") + german));
        QCOMPARE(shown, expected);
    }

    // The status the app assumes for Git before any check reads as missing in every language.
    void gitFallbackStatus()
    {
        const core::DeveloperToolStatus status = tooling::gitFallbackToolStatus();
        QCOMPARE(LocalClientMessages::localizedToolVersionLabel(english(), status),
                 english().local_tool_status_not_installed());
        QCOMPARE(LocalClientMessages::localizedToolInstallLabel(english(), status),
                 english().local_tool_status_install());
    }

    void shellPathInfo()
    {
        QCOMPARE(LocalClientMessages::localizedToolInfoText(english(), tool("cv", "Shell-PATH fehlt")),
                 english().local_tool_info_cv_cli_shell_path());
        QCOMPARE(LocalClientMessages::localizedToolInfoText(english(), tool("nodejs", "Shell-PATH fehlt")),
                 english().local_tool_info_asdf_shell_path());
    }

    void tokenValidity_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64((59s).count() * 1000000) << "1 minute left";
        QTest::newRow("0") << qint64(0) << "1 minute left";
        QTest::newRow("90 min") << qint64(std::chrono::microseconds(90min).count()) << "1 hour left";
        QTest::newRow("47 h") << qint64(std::chrono::microseconds(47h).count()) << "1 day left";
        QTest::newRow("3 days") << qint64(std::chrono::microseconds(72h).count()) << "3 days left";
        QTest::newRow("5 min") << qint64(std::chrono::microseconds(5min + 59s).count()) << "5 minutes left";
        QTest::newRow("expired 1 s ago") << qint64(-1000000) << "Expired";
    }
    void tokenValidity()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, expected);
        QCOMPARE(LocalClientMessages::tokenValidityLabel(english(), std::chrono::microseconds(microseconds)), expected);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("admin") << "admin"
                               << "Admin · 3 projects"
                               << "Administrator · 3 Projekte";
        QTest::newRow("developer") << "developer"
                                   << "Developer · 3 projects"
                                   << "Entwickler · 3 Projekte";
        QTest::newRow("owner") << "owner"
                               << "owner · 3 projects"
                               << "owner · 3 Projekte";
        QTest::newRow("Admin capital") << "Admin"
                                       << "Admin · 3 projects"
                                       << "Admin · 3 Projekte";
    }
    void roles()
    {
        QFETCH(QString, role);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(LocalClientMessages::organizationProjectLine(::english(), role, 3), english);
        QCOMPARE(LocalClientMessages::organizationProjectLine(::german(), role, 3), german);
    }

    void shellLabels()
    {
        QCOMPARE(LocalClientMessages::openInTerminalLabel(english()), QStringLiteral("Open in command line"));
        QCOMPARE(LocalClientMessages::openInFileManagerLabel(german()), QStringLiteral("Im Explorer öffnen"));
        QCOMPARE(LocalClientMessages::openInTerminalFailureMessage(english()),
                 QStringLiteral("Command line could not be opened"));
        QCOMPARE(LocalClientMessages::openInFileManagerFailureMessage(english()),
                 QStringLiteral("Folder could not be opened in Explorer"));
        QCOMPARE(LocalClientMessages::workspaceRootOpenFailureMessage(german()),
                 QStringLiteral("Workspace-Ordner konnte im Explorer nicht geöffnet werden"));
    }
};

QTEST_MAIN(TestLocalClientMessages)
#include "tst_local_client_messages.moc"
