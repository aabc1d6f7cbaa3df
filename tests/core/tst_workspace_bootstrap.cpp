/*
 * Checks the two inputs of the workspace bootstrap: the token read from a file and the device id
 * built from host and user name. Both depend on the surroundings, so TestEnvironment supplies the
 * files and the environment variables for each row.
 */
#include "core/session/workspace_bootstrap.h"
#include "support/test_environment.h"

#include <QHostInfo>
#include <QtTest>

using namespace core;

class TestWorkspaceBootstrap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTokenFileIsReadTrimmedWithoutItsByteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("plain") << QByteArray("abc") << std::optional(QStringLiteral("abc"));
        // The mark has to go before the trimming, as it is no white space and would shield the
        // blank behind it. In the literal that blank also ends the hex escape, which would
        // otherwise take in a, b and c.
        QTest::newRow("bom and blanks") << QByteArray("\xEF\xBB\xBF abc\n") << std::optional(QStringLiteral("abc"));
        QTest::newRow("blank") << QByteArray(" \r\n") << std::optional<QString>();
        // A file without any text counts as no token, not as an empty one.
        QTest::newRow("only a bom") << QByteArray("\xEF\xBB\xBF") << std::optional<QString>();
    }

    void theTokenFileIsReadTrimmedWithoutItsByteOrderMark()
    {
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QString>, expected);
        TestEnvironment env;
        const QString path = env.writeFile(QStringLiteral("t/token"), content);
        // The path itself is trimmed as well, so blanks around a configured path do no harm.
        QCOMPARE(readWorkspaceBootstrapToken(QStringLiteral("  ") + path + QStringLiteral(" ")), expected);
        QCOMPARE(readWorkspaceBootstrapToken(path + QStringLiteral(".missing")), std::nullopt);
        QCOMPARE(readWorkspaceBootstrapToken(QStringLiteral("  ")), std::nullopt);
    }

    void theDeviceIdNamesHostAndUser_data()
    {
        QTest::addColumn<std::optional<QString>>("user");
        QTest::addColumn<std::optional<QString>>("userName");
        QTest::addColumn<QString>("expected");
        // Both variables are set to different values here, which shows that USER wins over
        // USERNAME.
        QTest::newRow("USER") << std::optional(QStringLiteral("anna")) << std::optional(QStringLiteral("x")) << "anna";
        QTest::newRow("USERNAME") << std::optional<QString>() << std::optional(QStringLiteral("bert")) << "bert";
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << "user";
    }

    void theDeviceIdNamesHostAndUser()
    {
        QFETCH(std::optional<QString>, user);
        QFETCH(std::optional<QString>, userName);
        QFETCH(QString, expected);
        TestEnvironment env;
        env.set(QStringLiteral("USER"), user);
        env.set(QStringLiteral("USERNAME"), userName);
        // On a host called pc1 the first row gives "pc1-anna-local-client".
        QCOMPARE(workspaceBootstrapDeviceId(),
                 QHostInfo::localHostName() + QLatin1Char('-') + expected + QStringLiteral("-local-client"));
    }
};

QTEST_MAIN(TestWorkspaceBootstrap)
#include "tst_workspace_bootstrap.moc"
