#include "tooling/clone/configuration_link_os.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace tooling::configuration_links;

namespace {

fs::path pathOf(const QString &text)
{
    return fs::path(text.toStdU16String());
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Wine 8 makes no junctions (FSCTL_SET_REPARSE_POINT) and its CreateSymbolicLinkW is a stub
// that reports success, so folder links can only be checked on Windows itself.
bool folderLinksUnavailable()
{
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace

// The link calls of this platform: symbolic links on POSIX; on Windows a junction (then a
// directory symbolic link) for folders and a hard link for files, run under Wine by win32.platform.
class TestConfigurationLinkOs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderLinkIsRemovedWithoutItsTarget()
    {
        if (folderLinksUnavailable())
            QSKIP("Wine has no junctions and only a stub for directory symbolic links");
        QTemporaryDir dir;
        writeFile(dir.filePath("target/keep.txt"), "keep");
        const fs::path link = pathOf(dir.filePath("link"));
        QVERIFY(os::createFolderLink(pathOf(dir.filePath("target")), link));
        QVERIFY(os::isLink(link));
        QVERIFY(QFileInfo(dir.filePath("link/keep.txt")).exists());
        QVERIFY(!os::createFolderLink(pathOf(dir.filePath("target")), link));

        QVERIFY(os::removeLink(link));
        QVERIFY(!QFileInfo(dir.filePath("link")).exists());
        QCOMPARE(QFileInfo(dir.filePath("target/keep.txt")).size(), 4);
    }

    void realFoldersAndFilesAreNotLinks()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("folder/inner.txt"), "x");
        writeFile(dir.filePath("file.txt"), "y");
        for (const char *name : {"folder", "file.txt", "missing"}) {
            QVERIFY(!os::isLink(pathOf(dir.filePath(name))));
            QVERIFY(!os::removeLink(pathOf(dir.filePath(name))));
        }
        QVERIFY(QFileInfo::exists(dir.filePath("folder/inner.txt")));
        QVERIFY(QFileInfo::exists(dir.filePath("file.txt")));
    }

    void danglingLinkIsStillALink()
    {
        if (folderLinksUnavailable())
            QSKIP("Wine has no junctions and only a stub for directory symbolic links");
        QTemporaryDir dir;
#ifdef Q_OS_WIN
        // QFile::link makes a shortcut file there; a folder link whose target went is the case.
        QVERIFY(QDir().mkpath(dir.filePath("gone")));
        QVERIFY(os::createFolderLink(pathOf(dir.filePath("gone")), pathOf(dir.filePath("dangling"))));
        QVERIFY(QDir(dir.filePath("gone")).removeRecursively());
#else
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
#endif
        QVERIFY(os::isLink(pathOf(dir.filePath("dangling"))));
        QVERIFY(os::removeLink(pathOf(dir.filePath("dangling"))));
        QVERIFY(!QFileInfo(dir.filePath("dangling")).isSymLink());
        QVERIFY(!QFileInfo::exists(dir.filePath("dangling")));
    }

    void hardLinkSharesTheFile()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("source.json"), "a");
        QVERIFY(os::createHardLink(pathOf(dir.filePath("source.json")), pathOf(dir.filePath("link.json"))));
        QVERIFY(fs::equivalent(pathOf(dir.filePath("source.json")), pathOf(dir.filePath("link.json"))));
        QVERIFY(!os::createHardLink(pathOf(dir.filePath("missing.json")), pathOf(dir.filePath("other.json"))));
    }
};

QTEST_GUILESS_MAIN(TestConfigurationLinkOs)
#include "tst_configuration_link_os.moc"
