#include "tooling/clone/repository_layout.h"

#include <QDir>
#include <QtTest>

using namespace tooling;

namespace {

std::optional<QString> opt(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

class TestRepositoryLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void relativePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("gitlabPath");
        QTest::addColumn<std::optional<QString>>("componentType");
        QTest::addColumn<std::optional<QString>>("techStack");
        QTest::addColumn<std::optional<QString>>("scope");
        QTest::addColumn<QString>("expected"); // parts joined with "/"

        QTest::newRow("plain repository")
            << " api " << opt(nullptr) << opt("service") << opt("npm") << opt(nullptr) << "api";
        QTest::newRow("name with slash") << "web/app" << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt(nullptr)
                                         << "web-app";
        QTest::newRow("public npm package") << "ui-kit" << opt(nullptr) << opt("package") << opt("npm") << opt("public")
                                            << "packages/open-source/npm/ui-kit";
        QTest::newRow("componentType is exact")
            << "x" << opt(nullptr) << opt("Package") << opt(nullptr) << opt(nullptr) << "x";
        QTest::newRow("scope from path, category after packages")
            << "lib" << opt("Internal-Share-Group/packages/ go /lib") << opt(nullptr) << opt(nullptr) << opt(nullptr)
            << "packages/internal-share/go/lib";
        QTest::newRow("backslash path segments") << "lib" << opt("open-source\\packages\\pypi") << opt(nullptr)
                                                 << opt(nullptr) << opt(" ") << "packages/open-source/pypi/lib";
        QTest::newRow("nothing after packages is misc") << "lib" << opt("grp/packages/") << opt(nullptr) << opt(nullptr)
                                                        << opt("ORGANISATION") << "packages/organization/misc/lib";
        QTest::newRow("package without packages segment is misc")
            << "lib" << opt("grp/x") << opt("package") << opt(" ") << opt("system")
            << "packages/internal-share/misc/lib";
        QTest::newRow("tech stack table") << "m" << opt(nullptr) << opt("package") << opt("terraform-module")
                                          << opt("project") << "packages/project/terraform-modules/m";
        QTest::newRow("docker image") << "m" << opt(nullptr) << opt("package") << opt("docker-image") << opt("other")
                                      << "packages/project/docker/m";
        QTest::newRow("unknown tech stack with slash")
            << "m" << opt(nullptr) << opt("package") << opt("a/b") << opt(nullptr) << "packages/project/a-b/m";
        QTest::newRow("tech stack lookup is case exact")
            << "m" << opt(nullptr) << opt("package") << opt("NPM") << opt(nullptr) << "packages/project/NPM/m";
        QTest::newRow("blank name stays itself")
            << "  " << opt(nullptr) << opt(nullptr) << opt(nullptr) << opt(nullptr) << "  ";
    }

    void relativePath()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, gitlabPath);
        QFETCH(std::optional<QString>, componentType);
        QFETCH(std::optional<QString>, techStack);
        QFETCH(std::optional<QString>, scope);
        QFETCH(QString, expected);
        core::ProjectCloneRepository repository;
        repository.name = name;
        repository.gitlabPath = gitlabPath;
        repository.componentType = componentType;
        repository.techStack = techStack;
        repository.readAccessScope = scope;
        QCOMPARE(repository_layout::localRepositoryRelativePath(repository), QDir::toNativeSeparators(expected));
    }

    // A name from the backend must never lead outside the project folder.
    void usableRelativePaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("usable");
        QTest::newRow("plain") << "api" << true;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("padded dot dot") << " .. " << false;
        QTest::newRow("traversal becomes one segment") << "../../etc" << true;
        QTest::newRow("option-like name is a plain folder") << "--config=core.sshCommand=x" << true;
        QTest::newRow("blank") << "  " << false;
    }

    void usableRelativePaths()
    {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        core::ProjectCloneRepository repository;
        repository.name = name;
        const QString relative = repository_layout::localRepositoryRelativePath(repository);
        QCOMPARE(repository_layout::isUsableRelativePath(relative), usable);
        if (usable)
            QVERIFY(!relative.contains(u'/'));
    }

    void groupPath_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backend wins") << "grp/sub"
                                      << "o"
                                      << "p"
                                      << "grp/sub";
        QTest::newRow("default") << "  "
                                 << "acme"
                                 << "shop"
                                 << "orgs-local/acme/shop";
        QTest::newRow("blank slug") << ""
                                    << "acme"
                                    << " "
                                    << "";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
    }

    void groupPath()
    {
        QFETCH(QString, backend);
        QFETCH(QString, org);
        QFETCH(QString, project);
        QFETCH(QString, expected);
        QCOMPARE(repository_layout::resolveGitlabGroupPathForClone(backend, org, project), expected);
    }

    void basenames()
    {
        QCOMPARE(repository_layout::basename(QStringLiteral("a\\b/c.json")), QStringLiteral("c.json"));
        QCOMPARE(repository_layout::basename(QStringLiteral("plain")), QStringLiteral("plain"));
    }
};

QTEST_GUILESS_MAIN(TestRepositoryLayout)
#include "tst_repository_layout.moc"
