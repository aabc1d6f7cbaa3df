#include "tooling/requirements/project_tool_requirements.h"

#include <QtTest>

using namespace core;
using namespace tooling;

namespace {

using Component = std::pair<std::optional<QString>, std::optional<QString>>; // type, stack

WorkspaceProject projectWith(const QList<Component> &components)
{
    WorkspaceProject project;
    project.id = QStringLiteral("p");
    for (const auto &[type, stack] : components)
        project.components.append(ProjectComponentDescriptor{QStringLiteral("c"), type, stack});
    return project;
}

DeveloperToolStatus status(const QString &id, const QString &name, bool installed, bool update = false)
{
    DeveloperToolStatus s;
    s.executable = id;
    s.name = name;
    s.installed = installed;
    if (update)
        s.metadata.insert(QStringLiteral("cv_update"), QStringLiteral("true"));
    return s;
}

QStringList names(const QList<DeveloperToolStatus> &statuses)
{
    QStringList list;
    for (const DeveloperToolStatus &s : statuses)
        list << s.name;
    return list;
}

} // namespace

Q_DECLARE_METATYPE(QList<Component>)

class TestProjectToolRequirements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void executables_data();
    void executables();
    void matchingAgainstASnapshot();
};

void TestProjectToolRequirements::executables_data()
{
    QTest::addColumn<QList<Component>>("components");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("withRecommended");

    const QString none;
    QTest::newRow("no components") << QList<Component>{} << QStringList{"git", "cv", "fvm", "nvm-nodejs"}
                                   << QStringList{"git",        "cv",     "fvm",
                                                  "nvm-nodejs", "chrome", "application-corvane-extension"};
    QTest::newRow("an app without stack")
        << QList<Component>{{QStringLiteral("app"), std::nullopt}} << QStringList{"git", "cv", "fvm", "nvm-nodejs"}
        << QStringList{"git", "cv", "fvm", "nvm-nodejs", "chrome", "application-corvane-extension", "android-sdk"};
    QTest::newRow("stack case matters, backend")
        << QList<Component>{{QStringLiteral("backend"), QStringLiteral("Flutter")}}
        << QStringList{"git", "cv", "nvm-nodejs", "docker"}
        << QStringList{"git", "cv", "nvm-nodejs", "docker", "chrome", "application-corvane-extension"};
    QTest::newRow("stack case matters, blank type")
        << QList<Component>{{QStringLiteral("  "), QStringLiteral("Flutter")}} << QStringList{"git", "cv", "nvm-nodejs"}
        << QStringList{"git", "cv", "nvm-nodejs", "chrome", "application-corvane-extension"};
    QTest::newRow("homepage") << QList<Component>{{QStringLiteral("homepage"), QStringLiteral("hugo")},
                                                  {QStringLiteral("homepage"), QStringLiteral("jekyll")}}
                              << QStringList{"git", "cv", "hvm"}
                              << QStringList{"git", "cv", "hvm", "chrome", "application-corvane-extension"};
    QTest::newRow("docker once") << QList<Component>{{std::nullopt, QStringLiteral("laravel")},
                                                     {QStringLiteral("service"), QStringLiteral(" fastapi ")}}
                                 << QStringList{"git", "cv", "docker"}
                                 << QStringList{"git", "cv", "docker", "chrome", "application-corvane-extension"};
    QTest::newRow("type defaults") << QList<Component>{{QStringLiteral("package"), std::nullopt},
                                                       {QStringLiteral("backend"), QStringLiteral("")}}
                                   << QStringList{"git", "cv", "fvm", "nvm-nodejs"}
                                   << QStringList{"git",        "cv",     "fvm",
                                                  "nvm-nodejs", "chrome", "application-corvane-extension"};
}

void TestProjectToolRequirements::executables()
{
    QFETCH(QList<Component>, components);
    QFETCH(QStringList, required);
    QFETCH(QStringList, withRecommended);
    const WorkspaceProject project = projectWith(components);
    QCOMPARE(ProjectToolRequirements::executablesForProject(project, false), required);
    QCOMPARE(ProjectToolRequirements::executablesForProject(project), withRecommended);
    QCOMPARE(ProjectToolRequirements::remoteDevelopmentExecutablesForProject(project),
             QStringList({"code-server", "application-corvane-extension"}) + required);
}

void TestProjectToolRequirements::matchingAgainstASnapshot()
{
    const WorkspaceProject app = projectWith({{QStringLiteral("app"), std::nullopt}});
    DeveloperWorkspaceSnapshot snapshot;
    snapshot.tools = {
        status("git", "Git", false), status("cv", "Application Corvane CLI", false, true), // update: never missing
        status("fvm", "FVM", true), status("nvm", "nvm-windows", false), status("chrome", "Google Chrome", false)};

    // The Node.js requirement is met by the nvm status; recommended tools are not listed.
    QCOMPARE(names(ProjectToolRequirements::toolsForProject(snapshot, app)),
             (QStringList{"Application Corvane CLI", "FVM", "Git", "nvm-windows"}));
    QCOMPARE(names(ProjectToolRequirements::missingToolsForProject(snapshot, app)),
             (QStringList{"Git", "nvm-windows"}));

    // No code-server status: its placeholder; the extension's too. Sorted by name.
    QList<DeveloperToolStatus> remote = ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, app);
    QCOMPARE(names(remote), (QStringList{"Application Corvane Extension", "Code-Server", "Git", "nvm-windows"}));
    const DeveloperToolStatus placeholder = remote.at(1);
    QCOMPARE(placeholder.versionLabel, QStringLiteral("Nicht geprüft"));
    QCOMPARE(placeholder.installLabel, QStringLiteral("Code-Server installieren"));
    QCOMPARE(placeholder.category, DeveloperToolCategory::ide);
    QVERIFY(!placeholder.installed && placeholder.installEnabled && !placeholder.required);

    snapshot.tools.append(status("code-server", "Code-Server", true));
    remote = ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, app);
    QVERIFY(!names(remote).contains("Code-Server"));
}

QTEST_GUILESS_MAIN(TestProjectToolRequirements)
#include "tst_project_tool_requirements.moc"
