/*
 * Feeds JSON answers to parseDeveloperComputerRegistration and checks the outcome. One table lists
 * answers that parse, with the five resulting strings, and the other lists answers whose wrongly
 * typed values must raise JsonTypeError. Both pass their text through the same fixture helper
 * first.
 */
#include "core/models/developer_computer_models.h"
#include "core/models/json_errors.h"

#include "support/json_fixture.h"
#include <QJsonDocument>

#include <QtTest>

using namespace core;

namespace {

platform::OrderedJson object(const QByteArray &text)
{
    return jsonObjectFixture(text);
}

} // namespace

class TestDeveloperComputerModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registration_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("expected"); // id, agentToken, randomHostname, publicHostname, overviewUrl
        // The token keeps its surrounding spaces, and an overviewUrl that is present wins over one
        // built from the host.
        QTest::newRow("full") << QByteArray(
                                     "{\"agentToken\": \" tok \", \"computer\": {\"id\": \"c1\","
                                     "\"randomHostname\": \"brave-fox\", \"publicHostname\": \"brave-fox.dev.example\","
                                     "\"overviewUrl\": \"https://brave-fox.dev.example/overview\"}}")
                              << QStringList{"c1", " tok ", "brave-fox", "brave-fox.dev.example",
                                             "https://brave-fox.dev.example/overview"};
        QTest::newRow("overview from host")
            << QByteArray(R"({"computer": {"id": "c1", "publicHostname": "h.example"}})")
            << QStringList{"c1", "", "", "h.example", "https://h.example/"};
        // An empty overviewUrl counts as absent, so the host is used here as well.
        QTest::newRow("empty overview from host")
            << QByteArray(R"({"computer": {"publicHostname": "h.example", "overviewUrl": ""}})")
            << QStringList{"", "", "", "h.example", "https://h.example/"};
        // Without a host there is nothing to build from, so the address stays empty.
        QTest::newRow("neither") << QByteArray(R"({"computer": {"id": "c1"}})") << QStringList{"c1", "", "", "", ""};
        // The levels are not interchangeable: agentToken is read only from the top level and id
        // only from inside computer.
        QTest::newRow("token inside computer is not the token")
            << QByteArray(R"({"computer": {"agentToken": "inner"}, "id": "outer"})") << QStringList{"", "", "", "", ""};
        QTest::newRow("no computer") << QByteArray(R"({"agentToken": "t"})") << QStringList{"", "t", "", "", ""};
        // Null is treated like a missing computer, unlike the list and the text in the failure
        // table, which throw.
        QTest::newRow("null computer") << QByteArray(R"({"computer": null})") << QStringList{"", "", "", "", ""};
    }

    void registration()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, expected);
        const DeveloperComputerRegistration registration = parseDeveloperComputerRegistration(object(answer));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{registration.id, registration.agentToken, registration.randomHostname,
                              registration.publicHostname, registration.overviewUrl}),
                 expected);
    }

    void registrationFails_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("computer list") << QByteArray(R"({"computer": []})");
        QTest::newRow("computer text") << QByteArray(R"({"computer": "c1"})");
        QTest::newRow("id number") << QByteArray(R"({"computer": {"id": 7}})");
        QTest::newRow("host bool") << QByteArray(R"({"computer": {"publicHostname": true}})");
        QTest::newRow("overview object") << QByteArray(R"({"computer": {"overviewUrl": {}}})");
        QTest::newRow("random host number") << QByteArray(R"({"computer": {"randomHostname": 1}})");
        // Numbers are not converted to text: 123 is refused rather than read as "123".
        QTest::newRow("token number") << QByteArray(R"({"agentToken": 123})");
    }

    void registrationFails()
    {
        QFETCH(QByteArray, answer);
        // Passes only for JsonTypeError or a type derived from it; any other exception, or none,
        // fails the row.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, parseDeveloperComputerRegistration(object(answer)));
    }
};

QTEST_GUILESS_MAIN(TestDeveloperComputerModels)
#include "tst_developer_computer_models.moc"
