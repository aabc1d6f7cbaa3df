/*
 * Pins down how workspace records are turned into JSON and read back, how enumeration names map to
 * values, and how project links, tool lookups and the Git identity check treat untidy input. Two
 * small helpers build sample records that several tests share. Most checks are table driven: a
 * slot ending in _data fills rows, and Qt Test runs the slot of the same name once per row,
 * fetching the columns by name. The rows keep no state between them, so a case can be added
 * without touching others. In several tables a null QString in an expected column means that no
 * result is expected, which is different from an empty text.
 */
#include "core/models/auth_models.h"
#include "core/models/json_errors.h"
#include "core/models/workspace_models.h"
#include "platform/ordered_json.h"

#include "support/json_fixture.h"
#include <QJsonDocument>

#include <QtTest>

using namespace core;

namespace {

platform::OrderedJson object(const QByteArray &text)
{
    return jsonObjectFixture(text);
}

// Gives each field it sets a value that differs from the default, so a key lost while writing or
// reading shows up as an unequal record. That is why installEnabled is false here while the other
// flags are true.
DeveloperToolStatus fullStatus()
{
    DeveloperToolStatus status;
    status.name = QStringLiteral("Node.js");
    status.executable = QStringLiteral("nvm");
    status.category = DeveloperToolCategory::versionManager;
    status.installLabel = QStringLiteral("Installieren");
    status.installed = true;
    status.versionLabel = QStringLiteral("1.1.12");
    status.installHint = QStringLiteral("Node-Versionen verwalten");
    status.required = true;
    status.installEnabled = false;
    // The text holds single backslashes. JSON doubles them, and the C++ literal in the key order
    // test doubles them again, which is why four stand there for one here.
    status.executablePath = QStringLiteral("C:\\Users\\dev\\AppData\\Roaming\\nvm\\nvm.exe");
    status.infoText = QStringLiteral("Ä \"quoted\"");
    status.needsAttention = true;
    // The entries are given with node_version first, yet the expected JSON lists cv_update first:
    // metadata is written in key order, not in the order of insertion.
    status.metadata = {{QStringLiteral("node_version"), QStringLiteral("22.14.0")},
                       {QStringLiteral("cv_update"), QStringLiteral("false")}};
    return status;
}

// Fills in only the two fields the link tests depend on; the rest of the project keeps its
// defaults.
WorkspaceProject project(const QString &id, const QString &groupPath)
{
    WorkspaceProject value;
    value.id = id;
    value.gitlabGroupPath = groupPath;
    return value;
}

} // namespace

// Makes the record known to Qt's meta-type system, through which test tables store their columns.
// The macro has to stand at global scope, so it comes after the anonymous namespace and uses the
// qualified name.
Q_DECLARE_METATYPE(core::DeveloperToolStatus)

class TestWorkspaceModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two spellings are kept apart: valueName gives the bare name, which the FromName functions
    // read back, while enumText puts the type name and a dot in front.
    void enumerationNames()
    {
        QCOMPARE(valueName(DeveloperToolCategory::versionManager), QStringLiteral("versionManager"));
        QCOMPARE(enumText(DeveloperToolCategory::aiTerminal), QStringLiteral("DeveloperToolCategory.aiTerminal"));
        QCOMPARE(valueName(DeveloperToolInstallState::cancelled), QStringLiteral("cancelled"));
        QCOMPARE(enumText(DeveloperToolInstallState::failure), QStringLiteral("DeveloperToolInstallState.failure"));
        QCOMPARE(valueName(WorkspaceHealth::needsBootstrap), QStringLiteral("needsBootstrap"));
        QCOMPARE(enumText(WorkspaceHealth::needsClone), QStringLiteral("WorkspaceHealth.needsClone"));

        // The order matters, since the loop compares by position with allDeveloperToolCategories.
        // A new category has to be added here at the same place. The size is compared first, and a
        // failed QCOMPARE leaves the test, so at(i) cannot run past the shorter list.
        const QStringList categories{"system", "remoteDevelopment", "asdfPlugin", "versionManager", "mobile",
                                     "aiApp",  "aiTerminal",        "ide"};
        QCOMPARE(allDeveloperToolCategories().size(), categories.size());
        for (qsizetype i = 0; i < categories.size(); ++i) {
            const DeveloperToolCategory category = allDeveloperToolCategories().at(i);
            QCOMPARE(valueName(category), categories.at(i));
            QCOMPARE(developerToolCategoryFromName(categories.at(i)), category);
        }
        for (const QString &name : {QStringLiteral("running"), QStringLiteral("success"), QStringLiteral("failure"),
                                    QStringLiteral("cancelled")})
            QCOMPARE(valueName(developerToolInstallStateFromName(name).value()), name);
        for (const QString &name :
             {QStringLiteral("ready"), QStringLiteral("needsClone"), QStringLiteral("needsBootstrap")})
            QCOMPARE(valueName(workspaceHealthFromName(name).value()), name);
    }

    // Each row goes to all three parsers, so a name added here must be unknown to the categories,
    // the install states and the health values alike.
    void unknownEnumerationNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("other case") << "Mobile";
        QTest::newRow("empty") << "";
        // This is the form enumText produces. It is meant for display of the value and must not be
        // accepted as a stored name.
        QTest::newRow("text form") << "DeveloperToolCategory.mobile";
        QTest::newRow("blank around") << " mobile";
        QTest::newRow("unknown") << "desktop";
    }

    void unknownEnumerationNames()
    {
        QFETCH(QString, name);
        QVERIFY(!developerToolCategoryFromName(name));
        QVERIFY(!developerToolInstallStateFromName(name));
        QVERIFY(!workspaceHealthFromName(name));
    }

    void statusRecordKeyOrder()
    {
        // Comparing the compact bytes fixes the key order as well as the values. Quotes and
        // backslashes are escaped, while the umlaut is expected as plain UTF-8 and not as a JSON
        // escape.
        QCOMPARE(fullStatus().toOrderedJson().toCompact(),
                 QByteArray("{\"name\":\"Node.js\",\"executable\":\"nvm\",\"category\":\"versionManager\","
                            "\"installLabel\":\"Installieren\",\"installed\":true,\"versionLabel\":\"1.1.12\","
                            "\"installHint\":\"Node-Versionen verwalten\",\"required\":true,\"installEnabled\":false,"
                            "\"executablePath\":\"C:\\\\Users\\\\dev\\\\AppData\\\\Roaming\\\\nvm\\\\nvm.exe\","
                            "\"infoText\":\"\u00c4 \\\"quoted\\\"\",\"needsAttention\":true,"
                            "\"metadata\":{\"cv_update\":\"false\",\"node_version\":\"22.14.0\"}}"));

        // Without a path, an info text or metadata, those three keys are left out altogether
        // instead of being written as null or as an empty object. The other ten are written even
        // when they hold defaults.
        DeveloperToolStatus bare;
        bare.executable = QStringLiteral("git");
        const platform::OrderedJson json = bare.toOrderedJson();
        QCOMPARE(json.keys(),
                 QStringList({"name", "executable", "category", "installLabel", "installed", "versionLabel",
                              "installHint", "required", "installEnabled", "needsAttention"}));
        QCOMPARE(json.value(QStringLiteral("category")).toString(), QStringLiteral("system"));
        QVERIFY(json.value(QStringLiteral("installEnabled")).isBool());
        // QJsonObject sorts its keys, so this form can only be checked for which keys it has; the
        // order is covered by the ordered form above.
        QCOMPARE(bare.toJson().keys().size(), 10);
        QVERIFY(!bare.toJson().contains(QStringLiteral("metadata")));
    }

    void statusRoundTrip_data()
    {
        QTest::addColumn<DeveloperToolStatus>("status");
        QTest::newRow("everything set") << fullStatus();
        QTest::newRow("defaults") << DeveloperToolStatus{};
        DeveloperToolStatus noMetadata = fullStatus();
        noMetadata.metadata.clear();
        // reset() leaves the optional without a value, so the key is not written and reading must
        // give an unset path again.
        noMetadata.executablePath.reset();
        QTest::newRow("no metadata, no path") << noMetadata;
        DeveloperToolStatus emptyTexts = fullStatus();
        // Assigning QString() sets the optional to an empty text, unlike reset(). The key must
        // therefore be written and come back as present; if empty texts were dropped on the way,
        // the comparison would fail.
        emptyTexts.executablePath = QString();
        emptyTexts.infoText = QString();
        emptyTexts.category = DeveloperToolCategory::ide;
        QTest::newRow("present but empty texts") << emptyTexts;
    }

    // Checks both output forms, since toJson and toOrderedJson could drift apart: first through
    // Qt's JSON value, then through printed and parsed text.
    void statusRoundTrip()
    {
        QFETCH(DeveloperToolStatus, status);
        QCOMPARE(DeveloperToolStatus::fromJson(platform::OrderedJson::fromQJsonValue(status.toJson())), status);
        // Through the text the cache actually stores.
        const auto reread = platform::OrderedJson::parse(status.toOrderedJson().toPretty());
        QVERIFY(reread);
        QCOMPARE(DeveloperToolStatus::fromJson(*reread), status);
    }

    // Absent keys, unknown keys and explicit nulls are all tolerated and leave the defaults in
    // place. Only a value of the wrong type is an error, which statusWrongTypesFail covers.
    void statusDefaultsWhenKeysMissing()
    {
        const DeveloperToolStatus status = DeveloperToolStatus::fromJson(object(R"({"unrelated": [1, 2]})"));
        QCOMPARE(status, DeveloperToolStatus{});
        // The defaults are also spelled out one by one, because the comparison with a fresh record
        // would still pass if a default changed on both sides. installEnabled is the flag that
        // starts as true.
        QVERIFY(status.installEnabled);
        QVERIFY(!status.installed && !status.required && !status.needsAttention);
        QVERIFY(!status.executablePath && !status.infoText);
        QCOMPARE(status.category, DeveloperToolCategory::system);

        const DeveloperToolStatus nulls = DeveloperToolStatus::fromJson(
            object(R"({"name": null, "installEnabled": null, "executablePath": null, "metadata": null})"));
        QCOMPARE(nulls, DeveloperToolStatus{});
    }

    // A category that is text but not a known name falls back to system instead of failing, so a
    // record with an unfamiliar category can still be read. Matching is case sensitive, hence
    // MOBILE becomes system.
    void statusCategory_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DeveloperToolCategory>("expected");
        QTest::newRow("mobile") << QByteArray(R"({"category": "mobile"})") << DeveloperToolCategory::mobile;
        QTest::newRow("aiApp") << QByteArray(R"({"category": "aiApp"})") << DeveloperToolCategory::aiApp;
        QTest::newRow("other case") << QByteArray(R"({"category": "MOBILE"})") << DeveloperToolCategory::system;
        QTest::newRow("empty") << QByteArray(R"({"category": ""})") << DeveloperToolCategory::system;
        QTest::newRow("missing") << QByteArray(R"({})") << DeveloperToolCategory::system;
        QTest::newRow("unknown") << QByteArray(R"({"category": "database"})") << DeveloperToolCategory::system;
    }

    void statusCategory()
    {
        QFETCH(QByteArray, json);
        QFETCH(DeveloperToolCategory, expected);
        QCOMPARE(DeveloperToolStatus::fromJson(object(json)).category, expected);
    }

    // Values are not converted between types: neither the text "true" nor the number 1 counts as a
    // bool. A category given as a number throws as well, although an unknown category name does
    // not.
    void statusWrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("name number") << QByteArray(R"({"name": 5})");
        QTest::newRow("executable bool") << QByteArray(R"({"executable": true})");
        QTest::newRow("category number") << QByteArray(R"({"category": 3})");
        QTest::newRow("installed text") << QByteArray(R"({"installed": "true"})");
        QTest::newRow("installEnabled number") << QByteArray(R"({"installEnabled": 1})");
        QTest::newRow("needsAttention list") << QByteArray(R"({"needsAttention": []})");
        QTest::newRow("executablePath bool") << QByteArray(R"({"executablePath": false})");
        QTest::newRow("infoText object") << QByteArray(R"({"infoText": {}})");
        QTest::newRow("versionLabel number") << QByteArray(R"({"versionLabel": 1.2})");
    }

    void statusWrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeveloperToolStatus::fromJson(object(json)));
    }

    void statusRecordMustBeObject()
    {
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, DeveloperToolStatus::fromJson(platform::OrderedJson(5)));
    }

    // Metadata is read more leniently than the fields beside it: its values are turned into text
    // whatever their JSON type, and a container that is not an object gives an empty map instead
    // of a JsonTypeError.
    void statusMetadata_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // null: the map is empty
        QTest::newRow("string") << QByteArray(R"({"metadata": {"k": "v"}})") << "k"
                                << "v";
        QTest::newRow("integer") << QByteArray(R"({"metadata": {"k": 3}})") << "k"
                                 << "3";
        QTest::newRow("fraction") << QByteArray(R"({"metadata": {"k": 1.5}})") << "k"
                                  << "1.5";
        QTest::newRow("negative") << QByteArray(R"({"metadata": {"k": -12}})") << "k"
                                  << "-12";
        // Guards against exponent notation: the number has to come out as 100000, not as 1e+05.
        QTest::newRow("round thousands") << QByteArray(R"({"metadata": {"k": 100000}})") << "k"
                                         << "100000";
        QTest::newRow("bool") << QByteArray(R"({"metadata": {"k": true}})") << "k"
                              << "true";
        // A null inside the map becomes the text "null" and keeps its key, whereas a null in place
        // of the whole map counts as missing.
        QTest::newRow("null") << QByteArray(R"({"metadata": {"k": null}})") << "k"
                              << "null";
        // Nested values are kept as compact JSON text, without the blank after the colon that the
        // input has.
        QTest::newRow("nested") << QByteArray(R"({"metadata": {"k": {"a": [1]}}})") << "k"
                                << R"({"a":[1]})";
        QTest::newRow("metadata list") << QByteArray(R"({"metadata": [{"k": "v"}]})") << "k" << QString();
        QTest::newRow("metadata text") << QByteArray(R"({"metadata": "k=v"})") << "k" << QString();
    }

    void statusMetadata()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const DeveloperToolStatus status = DeveloperToolStatus::fromJson(object(json));
        // Tests for null, not for empty, so that a row could still expect an entry whose text is
        // empty.
        if (expected.isNull()) {
            QVERIFY(status.metadata.isEmpty());
        } else {
            QCOMPARE(status.metadata.size(), 1);
            QCOMPARE(status.metadata.value(key), expected);
        }
    }

    // Either of two keys signals an update, and only with the exact text "true". Other case,
    // padding or "1" count as no update.
    void hasUpdateAvailable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("cv update") << "cv_update"
                                   << "true" << true;
        QTest::newRow("extension update") << "extension_update"
                                          << "true" << true;
        QTest::newRow("other case") << "cv_update"
                                    << "True" << false;
        QTest::newRow("padded") << "extension_update"
                                << " true" << false;
        QTest::newRow("false") << "cv_update"
                               << "false" << false;
        QTest::newRow("yes") << "cv_update"
                             << "1" << false;
        QTest::newRow("other key") << "update"
                                   << "true" << false;
    }

    void hasUpdateAvailable()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, expected);
        DeveloperToolStatus status;
        status.metadata.insert(key, value);
        QCOMPARE(status.hasUpdateAvailable(), expected);
        QVERIFY(!DeveloperToolStatus{}.hasUpdateAvailable());
    }

    void toolByExecutable()
    {
        DeveloperWorkspaceSnapshot snapshot;
        DeveloperToolStatus first;
        first.executable = QStringLiteral("git");
        first.name = QStringLiteral("first");
        DeveloperToolStatus second = first;
        second.name = QStringLiteral("second");
        DeveloperToolStatus docker;
        docker.executable = QStringLiteral("docker");
        // Two tools share the executable git, so the result shows that the first match in list
        // order wins. Putting docker in front makes sure the lookup does not simply return the
        // first element.
        snapshot.tools = {docker, first, second};

        QCOMPARE(snapshot.toolByExecutable(QStringLiteral("git"))->name, QStringLiteral("first"));
        QCOMPARE(snapshot.toolByExecutable(QStringLiteral("docker")), docker);
        QVERIFY(!snapshot.toolByExecutable(QStringLiteral("Git")));
        QVERIFY(!snapshot.toolByExecutable(QStringLiteral("git ")));
        QVERIFY(!DeveloperWorkspaceSnapshot{}.toolByExecutable(QStringLiteral("git")));
    }

    void dashboardUrl_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("plain") << "https://app.example"
                               << "p1"
                               << "https://app.example/projects/p1";
        QTest::newRow("blanks and two slashes") << "  https://app.example//  "
                                                << "p1"
                                                << "https://app.example/projects/p1";
        QTest::newRow("id trimmed") << "https://app.example/"
                                    << " p1 "
                                    << "https://app.example/projects/p1";
        QTest::newRow("blank id") << "https://app.example"
                                  << "   " << QString();
        // Blanks go first, leaving "/", and removing the slash then leaves nothing, so this counts
        // as a missing origin.
        QTest::newRow("blank origin") << " / "
                                      << "p1" << QString();
        QTest::newRow("only slashes") << "///"
                                      << "p1" << QString();
    }

    void dashboardUrl()
    {
        QFETCH(QString, origin);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const auto url = project(id, QStringLiteral("group")).applicationCorvaneDashboardUrl(origin);
        QCOMPARE(url.has_value(), !expected.isNull());
        // The presence check above has already failed the row if a link was missing or unexpected,
        // so the text is compared only where there is one to dereference.
        if (url)
            QCOMPARE(*url, expected);
    }

    void gitlabUrls_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("groupUrl"); // null: none
        QTest::addColumn<QString>("repositoryUrl"); // null: none
        QTest::newRow("plain") << "https://git.example"
                               << "org/proj"
                               << "api"
                               << "https://git.example/org/proj"
                               << "https://git.example/org/proj/api";
        QTest::newRow("everything trimmed") << " https://git.example/// "
                                            << "  org/proj "
                                            << " api  "
                                            << "https://git.example/org/proj"
                                            << "https://git.example/org/proj/api";
        // The two links fail independently: without a repository name the group link still exists,
        // while a blank group or origin rules out both.
        QTest::newRow("blank repository") << "https://git.example"
                                          << "org"
                                          << "  "
                                          << "https://git.example/org" << QString();
        QTest::newRow("blank group") << "https://git.example"
                                     << " "
                                     << "api" << QString() << QString();
        QTest::newRow("blank origin") << ""
                                      << "org"
                                      << "api" << QString() << QString();
    }

    void gitlabUrls()
    {
        QFETCH(QString, origin);
        QFETCH(QString, group);
        QFETCH(QString, repository);
        QFETCH(QString, groupUrl);
        QFETCH(QString, repositoryUrl);
        const WorkspaceProject value = project(QStringLiteral("p1"), group);
        const auto groupResult = value.gitlabOrganizationDashboardUrl(origin);
        QCOMPARE(groupResult.value_or(QString()), groupUrl.isNull() ? QString() : groupUrl);
        // Needed besides the text comparison, because a null and an empty QString compare equal: a
        // link that is present but empty would otherwise pass as no link.
        QCOMPARE(groupResult.has_value(), !groupUrl.isNull());
        const auto repositoryResult = value.gitlabRepositoryBrowserUrl(origin, repository);
        QCOMPARE(repositoryResult.value_or(QString()), repositoryUrl.isNull() ? QString() : repositoryUrl);
        QCOMPARE(repositoryResult.has_value(), !repositoryUrl.isNull());
    }

    // Both parts must hold something other than whitespace, a tab included. Padding around a real
    // value does not matter.
    void gitIdentity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("configured");
        QTest::newRow("both") << "Dev"
                              << "dev@example.com" << true;
        QTest::newRow("padded") << " Dev "
                                << " dev@example.com " << true;
        QTest::newRow("blank name") << "   "
                                    << "dev@example.com" << false;
        QTest::newRow("blank email") << "Dev"
                                     << "\t" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }

    void gitIdentity()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, configured);
        // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
        // separator between macro arguments.
        QCOMPARE((GitIdentity{name, email}.isConfigured()), configured);
    }

    void componentFromCloneRepository()
    {
        ProjectCloneRepository repository;
        repository.name = QStringLiteral("web");
        repository.source = QStringLiteral("component");
        repository.techStack = QStringLiteral("flutter");
        const ProjectComponentDescriptor component = ProjectComponentDescriptor::fromCloneRepository(repository);
        // Name and tech stack carry over, while the middle field stays unset even though the
        // repository has a source; "component" must not end up there.
        QCOMPARE(component,
                 (ProjectComponentDescriptor{QStringLiteral("web"), std::nullopt, QStringLiteral("flutter")}));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkspaceModels)
#include "tst_workspace_models.moc"
