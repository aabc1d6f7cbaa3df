#include "platform/environment.h"
#include "support/test_environment.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(platform::PathStyle)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPlatformEnvironment : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void joinPath_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("expected");
        const QString s = QDir::separator();
        QTest::newRow("plain") << QStringList{"a", "b", "c"} << "a" + s + "b" + s + "c";
        QTest::newRow("trailing separator not doubled") << QStringList{"a/", "b"} << "a" + s + "b";
        QTest::newRow("leading separator not doubled") << QStringList{"a", "\\b"} << "a" + s + "b";
        QTest::newRow("empty parts skipped") << QStringList{"", "a", "", "b"} << "a" + s + "b";
        QTest::newRow("root kept") << QStringList{"/", "x"} << "/x";
    }
    void joinPath()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        QCOMPARE(platform::joinPath(parts), expected);
    }

    void appFolders()
    {
        TestEnvironment env;
        QCOMPARE(platform::appDataFolder(), platform::joinPath(env.appData(), "application-corvane"));
        QCOMPARE(platform::appConfigFolder(), platform::joinPath(env.userProfile(), ".config", "application-corvane"));

        env.set("APPDATA", std::nullopt);
        env.set("HOME", "/home/someone");
        if (!platform::isWindows())
            QCOMPARE(platform::appDataFolder(), platform::joinPath("/home/someone", "application-corvane"));

        env.set("USERPROFILE", std::nullopt);
        env.set("HOME", std::nullopt);
        QCOMPARE(platform::userProfileFolder(), QStringLiteral("."));
    }

    // The workspace-context file in the app's folder decides where tokens are sent, so the
    // folder is never one relative to wherever the app was started.
    void appDataFolderIsNeverRelative_data()
    {
        using platform::PathStyle;
        QTest::addColumn<PathStyle>("style");
        QTest::addColumn<std::optional<QString>>("appData");
        QTest::addColumn<std::optional<QString>>("home");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> unset;
        const QString cwd = QStringLiteral("C:/Users/jo/Downloads");
        QTest::newRow("windows: set") << PathStyle::windows << std::optional<QString>("C:\\Users\\jo\\AppData\\Roaming")
                                      << unset << cwd << "C:\\Users\\jo\\AppData\\Roaming\\application-corvane";
        QTest::newRow("windows: trailing backslash")
            << PathStyle::windows << std::optional<QString>("C:\\Users\\jo\\AppData\\Roaming\\") << unset << cwd
            << "C:\\Users\\jo\\AppData\\Roaming\\application-corvane";
        QTest::newRow("windows: unset") << PathStyle::windows << unset << unset << cwd << "C:\\application-corvane";
        QTest::newRow("windows: empty") << PathStyle::windows << std::optional<QString>("") << unset << cwd
                                        << "C:\\application-corvane";
        QTest::newRow("windows: unset, HOME ignored")
            << PathStyle::windows << unset << std::optional<QString>("C:\\h") << cwd << "C:\\application-corvane";
        QTest::newRow("windows: unset, other drive")
            << PathStyle::windows << unset << unset << QStringLiteral("D:\\work\\project") << "D:\\application-corvane";
        QTest::newRow("windows: unset, UNC share")
            << PathStyle::windows << unset << unset << QStringLiteral("//server/share/dir")
            << "\\\\server\\share\\application-corvane";
        QTest::newRow("windows: relative value")
            << PathStyle::windows << std::optional<QString>("AppData") << unset << cwd << "C:\\application-corvane";
        QTest::newRow("windows: drive-relative value")
            << PathStyle::windows << std::optional<QString>("C:AppData") << unset << cwd << "C:\\application-corvane";
        QTest::newRow("windows: rooted without drive")
            << PathStyle::windows << std::optional<QString>("\\Data") << unset << QStringLiteral("D:/x")
            << "D:\\Data\\application-corvane";
        QTest::newRow("windows: UNC value") << PathStyle::windows << std::optional<QString>("\\\\srv\\profiles\\jo")
                                            << unset << cwd << "\\\\srv\\profiles\\jo\\application-corvane";
        QTest::newRow("posix: set") << PathStyle::posix << std::optional<QString>("/data") << unset << "/tmp"
                                    << "/data/application-corvane";
        QTest::newRow("posix: home") << PathStyle::posix << unset << std::optional<QString>("/home/jo") << "/tmp"
                                     << "/home/jo/application-corvane";
        QTest::newRow("posix: both unset") << PathStyle::posix << unset << unset << "/tmp"
                                           << "/application-corvane";
        QTest::newRow("posix: both empty")
            << PathStyle::posix << std::optional<QString>("") << std::optional<QString>("") << "/tmp"
            << "/application-corvane";
        QTest::newRow("posix: relative values")
            << PathStyle::posix << std::optional<QString>("data") << std::optional<QString>("jo") << "/tmp"
            << "/application-corvane";
    }
    void appDataFolderIsNeverRelative()
    {
        QFETCH(platform::PathStyle, style);
        QFETCH(std::optional<QString>, appData);
        QFETCH(std::optional<QString>, home);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        const QString folder = platform::appDataFolderFor(style, appData, home, current);
        QCOMPARE(folder, expected);
        static const QRegularExpression windowsAbsolute(QStringLiteral(R"(^([A-Za-z]:\\|\\\\[^\\]+\\[^\\]+\\))"));
        if (style == platform::PathStyle::windows)
            QVERIFY(windowsAbsolute.match(folder).hasMatch());
        else
            QVERIFY(folder.startsWith(QLatin1Char('/')));
    }

    void liveAppDataFolderIsAbsoluteWithoutVariables_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::newRow("unset") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>("");
    }
    void liveAppDataFolderIsAbsoluteWithoutVariables()
    {
        QFETCH(std::optional<QString>, value);
        TestEnvironment env;
        env.set("APPDATA", value);
        env.set("HOME", value);
        const QString folder = platform::appDataFolder();
        QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
        QVERIFY(folder.endsWith(QStringLiteral("application-corvane")));
        if (!platform::isWindows())
            QCOMPARE(folder, QStringLiteral("/application-corvane"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformEnvironment)
#include "tst_environment.moc"
