/*
 * Feeds raw request bodies to AgentRequestBody and checks what its readers return or which error
 * text they raise. Bodies without usable members still read as an empty object, while broken
 * encoding, broken JSON and members of the wrong type end in an AppError.
 */
#include "platform/app_error.h"
#include "remote/agent/agent_request_body.h"
#include "remote/agent/agent_texts.h"

#include <QtTest>

using remote::AgentRequestBody;

class TestAgentRequestBody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void members_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("projectId"); // "-" for none
        QTest::addColumn<int>("upstreamPort"); // 0 for none
        QTest::newRow("no body") << QByteArray() << "-" << 0;
        QTest::newRow("blank") << QByteArray(" \r\n\t") << "-" << 0;
        // Valid JSON that is no object counts as a body without members, not as an error.
        QTest::newRow("no object") << QByteArray(R"(["p1", 9001])") << "-" << 0;
        QTest::newRow("both") << QByteArray(R"({"projectId":"p1","upstreamPort":9001})") << "p1" << 9001;
        QTest::newRow("nulls") << QByteArray(R"({"projectId":null,"upstreamPort":null})") << "-" << 0;
        QTest::newRow("text beyond ASCII") << QByteArray(R"({"projectId":"Büro"})") << "Büro" << 0;
    }
    void members()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, projectId);
        QFETCH(int, upstreamPort);
        const AgentRequestBody read = AgentRequestBody::read(body);
        QVERIFY(read.json().isObject());
        QCOMPARE(read.text(QStringLiteral("projectId")).value_or(QStringLiteral("-")), projectId);
        QCOMPARE(read.integer(QStringLiteral("upstreamPort")).value_or(0), upstreamPort);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The byte 0xFF occurs nowhere in UTF-8. In the next row 0xC3 announces a second byte, but
        // the closing quote follows instead.
        QTest::newRow("not UTF-8") << QByteArray("{\"projectId\":\"\xff\"}") << remote::agent_texts::agentBodyNotUtf8;
        QTest::newRow("cut UTF-8") << QByteArray("{\"projectId\":\"\xc3\"}") << remote::agent_texts::agentBodyNotUtf8;
        QTest::newRow("no JSON") << QByteArray("{nope") << remote::agent_texts::agentBodyNotJson;
        QTest::newRow("id of the wrong type") << QByteArray(R"({"projectId":7})")
                                              << remote::agent_texts::agentBodyWrongType + QStringLiteral("projectId");
        QTest::newRow("port as text") << QByteArray(R"({"upstreamPort":"9001"})")
                                      << remote::agent_texts::agentBodyWrongType + QStringLiteral("upstreamPort");
        QTest::newRow("port with a fraction")
            << QByteArray(R"({"upstreamPort":9001.5})")
            << remote::agent_texts::agentBodyWrongType + QStringLiteral("upstreamPort");
    }
    void refusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        try {
            // Any of the three calls may throw, and a row does not say which. The port rows hold
            // no projectId, so text() has to pass them quietly before integer() can name
            // upstreamPort.
            const AgentRequestBody read = AgentRequestBody::read(body);
            read.text(QStringLiteral("projectId"));
            read.integer(QStringLiteral("upstreamPort"));
            QFAIL("the body was taken");
        } catch (const platform::AppError &error) {
            // Only the start is compared, so a message may go on after the expected text.
            QVERIFY2(error.message().startsWith(text), qPrintable(error.message()));
        }
    }
};

QTEST_MAIN(TestAgentRequestBody)
#include "tst_agent_request_body.moc"
