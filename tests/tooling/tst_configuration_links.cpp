/*
 * Links the entries of a project's local-configuration folder into the project folder itself and
 * checks the result on a real file system. A test fills a temporary Project with writeFile, calls
 * link() and then compares the return code, the log lines in their order, and what now lies in the
 * project folder. The cases that block give code 1, while a missing or empty source still gives 0.
 * One test leaves the disk alone and pins down two message texts.
 */
#include "tooling/clone/clone_texts.h"
#include "tooling/clone/configuration_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace tooling;

namespace {

// Creates the parent folders first, so tests can name nested paths directly. An existing file is
// truncated and rewritten in place, which the hard link check relies on. A failed QVERIFY leaves
// this helper but not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A project folder that is deleted together with the object. The log grows over several link()
// calls, so a test that looks at one run has to clear it before.
struct Project
{
    QTemporaryDir dir;
    QString path(const QString &relative) const { return dir.path() + u'/' + relative; }
    QStringList log;
    int link()
    {
        return configuration_links::linkLocalConfigurationEntries([this](const QString &line) { log << line; },
                                                                  dir.path());
    }
};

} // namespace

class TestConfigurationLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected order ignores case: "a b..." comes before "Alpha" because a space sorts before
    // "l". A comparison by character code would put the capital A first.
    void linksFoldersAndFilesInNameOrder()
    {
        Project project;
        writeFile(project.path("local-configuration/bravo.json"), "b");
        writeFile(project.path("local-configuration/Alpha/inner.txt"), "a");
        writeFile(project.path("local-configuration/.git/HEAD"), "ref");
        writeFile(project.path("local-configuration/scripts/run.sh"), "x");
        // The name is full of shell syntax. If it were run through a shell in the project folder,
        // $(touch pwned) would leave a file there, which is checked below.
        const QString odd = QStringLiteral("a b&c;$(touch pwned)`x`'.env");
        writeFile(project.path("local-configuration/" + odd), "odd");

        QCOMPARE(project.link(), 0);
        QCOMPARE(project.log,
                 QStringList({"OK " + odd + " -> local-configuration\\" + odd, "OK Alpha -> local-configuration\\Alpha",
                              "OK bravo.json -> local-configuration\\bravo.json"}));
        QVERIFY(QFileInfo(project.path("Alpha")).isSymLink());
        QCOMPARE(readAll(project.path("Alpha/inner.txt")), QByteArray("a"));
        QCOMPARE(readAll(project.path(odd)), QByteArray("odd"));
        QVERIFY(!QFileInfo::exists(project.path("pwned")));
        // .git and scripts are in the source folder too, but they are neither linked nor logged.
        QVERIFY(!QFileInfo::exists(project.path(".git")));
        QVERIFY(!QFileInfo::exists(project.path("scripts")));
        // A hard link: the same file, so an update of the entry shows in the project folder.
        QCOMPARE(QFileInfo(project.path("bravo.json")).isSymLink(), false);
        // The new content goes to the source path and is read through the project path. A copy
        // made by link() would still give "b".
        writeFile(project.path("local-configuration/bravo.json"), "b2");
        QCOMPARE(readAll(project.path("bravo.json")), QByteArray("b2"));

        // A second run replaces the first run's links and logs the same.
        const QStringList first = project.log;
        project.log.clear();
        QCOMPARE(project.link(), 0);
        QCOMPARE(project.log, first);
        // Replacing the folder link must take away the link alone; deleting through it would empty
        // the source folder.
        QCOMPARE(readAll(project.path("local-configuration/Alpha/inner.txt")), QByteArray("a"));
    }

    // a.json sorts before b.json, so the conflict comes at the first entry. That b.json is absent
    // shows that the run ends there instead of skipping the blocked name.
    void usersOwnFileStopsLinking()
    {
        Project project;
        writeFile(project.path("local-configuration/a.json"), "entry");
        writeFile(project.path("local-configuration/b.json"), "entry b");
        writeFile(project.path("a.json"), "mine");
        QCOMPARE(project.link(), 1);
        QCOMPARE(project.log,
                 QStringList{clone_texts::abortPrefix + project.path("a.json") + clone_texts::abortSuffix});
        QCOMPARE(readAll(project.path("a.json")), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(project.path("b.json")));
    }

    // Covers two links that were there before: conf has the name of an entry and gets a new
    // target, scripts is removed as obsolete. The removal is logged first, and the folder both
    // pointed to keeps its file.
    void replacingALinkNeverTouchesItsTarget()
    {
        Project project;
        writeFile(project.path("local-configuration/conf/x"), "1");
        writeFile(project.path("elsewhere/keep.txt"), "keep");
        QVERIFY(QFile::link(project.path("elsewhere"), project.path("conf")));
        QVERIFY(QFile::link(project.path("elsewhere"), project.path("scripts")));
        QCOMPARE(project.link(), 0);
        QCOMPARE(project.log,
                 QStringList({clone_texts::obsoleteRemoved + "scripts", "OK conf -> local-configuration\\conf"}));
        QCOMPARE(readAll(project.path("elsewhere/keep.txt")), QByteArray("keep"));
        QCOMPARE(readAll(project.path("conf/x")), QByteArray("1"));
    }

    void nonEmptyFolderBlocks()
    {
        Project project;
        writeFile(project.path("local-configuration/conf/x"), "1");
        writeFile(project.path("conf/mine"), "mine");
        QCOMPARE(project.link(), 1);
        QCOMPARE(readAll(project.path("conf/mine")), QByteArray("mine"));
    }

    // Both cases count as success but log different texts: first there is no source folder, then
    // there is one that holds nothing except the ignored .git.
    void missingOrEmptySource()
    {
        Project project;
        QCOMPARE(project.link(), 0);
        QCOMPARE(project.log, QStringList{clone_texts::sourceMissing});
        QVERIFY(QDir().mkpath(project.path("local-configuration/.git")));
        project.log.clear();
        QCOMPARE(project.link(), 0);
        QCOMPARE(project.log, QStringList{clone_texts::noEntries});
    }

    // The other tests compare against these same constants and would not notice a changed wording,
    // so the text is spelled out here.
    void literalTexts()
    {
        QCOMPARE(clone_texts::sourceMissing,
                 QString::fromUtf8("local-configuration nicht gefunden – Links werden übersprungen."));
        QCOMPARE(clone_texts::noEntries, QString::fromUtf8("Keine Einträge in local-configuration gefunden."));
    }
};

QTEST_GUILESS_MAIN(TestConfigurationLinks)
#include "tst_configuration_links.moc"
