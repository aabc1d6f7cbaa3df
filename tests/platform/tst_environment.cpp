#include "platform/environment.h"
#include "support/test_environment.h"

#include <QDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestPlatformEnvironment)
#include "tst_environment.moc"
