/*
 * Follows a URL from platform::UrlOpener::open() to whoever should receive it: an injected
 * function, a scheme handler registered with QDesktopServices, or an xdg-open script on the PATH.
 * The tests compare the return value of open() with the expected outcome, and the received URL
 * with the one sent. The injected handler is static state that outlives a test, so it is cleared
 * after each one. The PATH belongs to the whole process and is put back by the test that narrows
 * it.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Receives URLs of a private scheme from QDesktopServices, standing in for the OS handler.
class SchemeReceiver : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> received;
public Q_SLOTS:
    void handle(const QUrl &url) { received.append(url); }
};

class TestUrlOpener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The injected lambdas capture locals by reference, so one left installed would touch dead
    // variables when a later test opens a URL.
    void cleanup() { platform::UrlOpener::setHandler({}); }

    void injectedHandlerDecides_data()
    {
        QTest::addColumn<bool>("handlerResult");
        QTest::newRow("opened") << true;
        QTest::newRow("failed") << false;
    }
    void injectedHandlerDecides()
    {
        QFETCH(bool, handlerResult);
        QList<QUrl> seen;
        platform::UrlOpener::setHandler([&](const QUrl &url) {
            seen.append(url);
            return handlerResult;
        });
        const QUrl url(QStringLiteral("mailto:support@example.com?subject=Hallo%20Welt"));
        QCOMPARE(platform::UrlOpener::open(url), handlerResult);
        // Comparing the whole list shows that the handler ran exactly once, in the failing row as
        // well.
        QCOMPARE(seen, QList<QUrl>{url});
    }

    void emptyHandlerRestoresDesktopServices()
    {
        SchemeReceiver receiver;
        QDesktopServices::setUrlHandler(QStringLiteral("corvane-test"), &receiver, "handle");
        int injectedCalls = 0;
        platform::UrlOpener::setHandler([&](const QUrl &) {
            ++injectedCalls;
            return false;
        });
        platform::UrlOpener::setHandler({});

        const QUrl url(QStringLiteral("corvane-test://open-project?projectId=7"));
        QVERIFY(platform::UrlOpener::open(url));
        QCOMPARE(injectedCalls, 0);
        QCOMPARE(receiver.received, QList<QUrl>{url});
        QDesktopServices::unsetUrlHandler(QStringLiteral("corvane-test"));
    }

    // The offscreen platform opens nothing itself, as any plugin without a desktop behind it;
    // the desktop's opener on the PATH must still get the URL, and its absence is a failure.
    void withoutAPlatformOpenerTheDesktopOpenerGetsTheUrl_data()
    {
        QTest::addColumn<bool>("openerPresent");
        QTest::newRow("opener on the PATH") << true;
        QTest::newRow("no opener") << false;
    }
    void withoutAPlatformOpenerTheDesktopOpenerGetsTheUrl()
    {
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
        QSKIP("the desktop's opener is xdg-open");
#endif
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QSKIP("a platform with an opener of its own would open a real browser");
        QFETCH(bool, openerPresent);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString record = bin.filePath(QStringLiteral("opened"));
        if (openerPresent) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Its PATH holds nothing else: the move is named in full.
            const QString move = QStandardPaths::findExecutable(QStringLiteral("mv"));
            QVERIFY(!move.isEmpty());
            // Each argument is printed with a '|' behind it, so one argument u gives "u|" and a
            // split one would give "a|b|". The text goes to a .tmp file that is then renamed, so
            // the record never exists half written.
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1.tmp' && '%2' '%1.tmp' '%1'\n")
                             .arg(record, move)
                             .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Runs on every way out, including the early return of a failed QCOMPARE, so later tests
        // find the old PATH.
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

        const QUrl url(QStringLiteral("http://127.0.0.1:9400/idp/authorize?client_id=app&state=a%20b"));
        QCOMPARE(platform::UrlOpener::open(url), openerPresent);
        if (openerPresent) {
            // The script may still be running when open() returns, so the record is waited for.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
            QFile opened(record);
            QVERIFY(opened.open(QIODevice::ReadOnly));
            // The single '|' at the end proves that the URL arrived as one argument, with its '&'
            // and %20 intact.
            QCOMPARE(opened.readAll(), url.toString(QUrl::FullyEncoded).toUtf8() + '|');
        }
    }
};

QTEST_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
