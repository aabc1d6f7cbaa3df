#include "core/logger.h"
#include "platform/url_opener.h"
#include "support/log_capture.h"
#include "ui/kit/link_opener.h"

#include <QtTest>

using namespace ui;

class TestLinkOpener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { platform::UrlOpener::setHandler({}); }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<QString>("logged");
        QTest::newRow("https") << "https://corvane.example/projects?id=1" << int(LinkRefusal::none) << "";
        QTest::newRow("http") << "http://127.0.0.1:9400/" << int(LinkRefusal::none) << "";
        QTest::newRow("upper-case scheme") << "HTTPS://corvane.example/" << int(LinkRefusal::none) << "";
        QTest::newRow("mailto") << "mailto:support@corvane.example" << int(LinkRefusal::scheme) << "scheme \"mailto\"";
        QTest::newRow("file") << "file:///etc/passwd" << int(LinkRefusal::scheme) << "scheme \"file\"";
        QTest::newRow("share") << "file://server/share/setup.exe" << int(LinkRefusal::scheme) << "scheme \"file\"";
        QTest::newRow("javascript") << "javascript:alert(1)" << int(LinkRefusal::scheme) << "scheme \"javascript\"";
        QTest::newRow("app scheme") << "vscode://file/c:/x" << int(LinkRefusal::scheme) << "scheme \"vscode\"";
        QTest::newRow("relative") << "/projects/1" << int(LinkRefusal::scheme) << "scheme \"\"";
        QTest::newRow("no host") << "https:///path" << int(LinkRefusal::noHost) << "without a host";
        QTest::newRow("user info") << "https://bank.example@evil.example/" << int(LinkRefusal::userInfo)
                                   << "user information";
        QTest::newRow("password") << "https://u:secret@corvane.example/" << int(LinkRefusal::userInfo)
                                  << "user information";
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(int, refusal);
        QFETCH(QString, logged);
        const QUrl url(link);
        QCOMPARE(int(linkRefusalOf(url)), refusal);

        QList<QUrl> opened;
        platform::UrlOpener::setHandler([&](const QUrl &u) {
            opened << u;
            return true;
        });
        LogCapture log;
        QCOMPARE(openExternalLink(url), refusal == int(LinkRefusal::none));
        if (refusal == int(LinkRefusal::none)) {
            QCOMPARE(opened, QList<QUrl>{url});
            QVERIFY(log.records().empty());
        } else {
            QVERIFY(opened.isEmpty());
            QVERIFY2(log.contains(logged), qPrintable(log.allText()));
            // The refused link itself never reaches the log: it may carry a token.
            QVERIFY(!log.contains(QStringLiteral("secret")));
            QVERIFY(!log.allText().contains(url.path()) || url.path().isEmpty());
        }
    }

    void systemFailureIsReported()
    {
        platform::UrlOpener::setHandler([](const QUrl &) { return false; });
        LogCapture log;
        QVERIFY(!openExternalLink(QUrl(QStringLiteral("https://corvane.example/?token=abc"))));
        QVERIFY(log.contains(QStringLiteral("could not open")));
        QVERIFY(!log.contains(QStringLiteral("token=abc")));
    }
};

QTEST_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
