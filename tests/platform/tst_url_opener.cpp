#include "platform/url_opener.h"

#include <QDesktopServices>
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
};

QTEST_MAIN(TestUrlOpener)
#include "tst_url_opener.moc"
