/*
 * Feeds small JSON texts to the readers of the sign-in models and pins where they are lenient and
 * where they throw. Most failure tests take a valid base object, change one key through withKey
 * and expect JsonTypeError, so the changed key is the only possible cause. The lenient cases check
 * which default or fallback steps in for missing, null or blank values. Later tests cover the Git
 * settings, which are global and reset after every test, and the step that turns a raw HTTP answer
 * into a JSON object.
 */
#include "core/http/backend_errors.h"
#include "core/models/auth_models.h"
#include "core/models/json_errors.h"
#include "core/models/json_read.h"
#include "core/session/backend_session.h"
#include "core/settings/build_setting_readers.h"
#include "core/settings/build_settings.h"
#include "core/state_error.h"

#include "support/json_fixture.h"
#include <QJsonDocument>

#include <QtTest>

using namespace core;

namespace {

// `text` must be a JSON object. A bare value has to be wrapped first, as withKey does.
platform::OrderedJson object(const QByteArray &text)
{
    return jsonObjectFixture(text);
}

// A valid entry with `key` replaced by `value` (JSON text), or removed when `value` is empty.
platform::OrderedJson withKey(const QByteArray &base, const QString &key, const QByteArray &value)
{
    // Parsed anew on every call, so the shared base texts are never altered.
    platform::OrderedJson json = object(base);
    // Empty means "remove", so a JSON null must be passed as the text `null`. A value is parsed
    // inside a small object and taken out again, because the fixture reads only objects. This way
    // its spelling reaches the reader unchanged, and 3.0 can be told from 3.
    if (value.isEmpty())
        json.remove(key);
    else
        json.insert(key, object("{\"v\": " + value + "}").value(QStringLiteral("v")));
    return json;
}

// Holds just the four keys a user can't do without. Whatever a test adds is therefore optional,
// and removing any of these must fail.
const QByteArray kUser = R"({"id": "u1", "username": "dev", "email": "dev@example.com", "name": "Dev One"})";
// projectCount, logoUrl and description are left out, so the plain object also shows their
// defaults.
const QByteArray kOrganization = R"({"id": "o1", "name": "Org", "slug": "org", "role": "owner"})";
const QByteArray kProject = R"({"id": "p1", "name": "Project", "slug": "project"})";

// For dates whose text names an offset or ends in Z, which the reader returns in UTC.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// For dates without an offset, which are read in the machine's own time zone. Expected values
// built this way hold in any zone.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace

class TestAuthModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // an overridden setting can't leak into the next.
    void cleanup() { BuildSettings::resetForTests(); }

    void authenticatedUser()
    {
        const AuthenticatedUser user = AuthenticatedUser::fromJson(object(kUser));
        QCOMPARE(user.email, QStringLiteral("dev@example.com"));
        QCOMPARE(user.name, QStringLiteral("Dev One"));
        QVERIFY(!user.avatarUrl);

        // The camel-case key works by itself. When both are present, avatar_url wins.
        QCOMPARE(AuthenticatedUser::fromJson(withKey(kUser, "avatarUrl", "\"https://a/2\"")).avatarUrl,
                 QStringLiteral("https://a/2"));
        platform::OrderedJson both = withKey(kUser, "avatar_url", "\"https://a/1\"");
        both.insert(QStringLiteral("avatarUrl"), QStringLiteral("https://a/2"));
        QCOMPARE(AuthenticatedUser::fromJson(both).avatarUrl, QStringLiteral("https://a/1"));
        // An empty value under the primary key counts as absent and lets avatarUrl through again.
        // Merely having the key is not enough to block the fallback.
        both.insert(QStringLiteral("avatar_url"), platform::OrderedJson());
        QCOMPARE(AuthenticatedUser::fromJson(both).avatarUrl, QStringLiteral("https://a/2"));
    }

    // One key is broken per row. Apart from the four required ones the keys are optional, yet a
    // present value of the wrong type throws instead of being ignored.
    void authenticatedUserFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // empty: the key is removed
        QTest::newRow("email missing") << "email" << QByteArray();
        // For a required key null is as bad as missing.
        QTest::newRow("email null") << "email" << QByteArray("null");
        QTest::newRow("name number") << "name" << QByteArray("1");
        QTest::newRow("id missing") << "id" << QByteArray();
        // Numbers are not turned into text, so a numeric id is refused.
        QTest::newRow("id number") << "id" << QByteArray("42");
        QTest::newRow("username missing") << "username" << QByteArray();
        QTest::newRow("avatar_url number") << "avatar_url" << QByteArray("1");
        // This key gets checked because the base object has no avatar_url that would take
        // precedence.
        QTest::newRow("avatarUrl list") << "avatarUrl" << QByteArray("[]");
        QTest::newRow("gitlabTokenGitPreview bool") << "gitlabTokenGitPreview" << QByteArray("true");
        QTest::newRow("gitAccessTokenPreview number") << "gitAccessTokenPreview" << QByteArray("7");
        QTest::newRow("gitlabUsername object") << "gitlabUsername" << QByteArray("{}");
        QTest::newRow("gitlabTokenGit number") << "gitlabTokenGit" << QByteArray("5");
        // false is not taken to mean "no token". A text key accepts only text or null.
        QTest::newRow("gitAccessToken bool") << "gitAccessToken" << QByteArray("false");
        // Flags must be real JSON booleans: neither "yes" nor 1 is converted.
        QTest::newRow("hasGitlabTokenGit text") << "hasGitlabTokenGit" << QByteArray(R"("yes")");
        QTest::newRow("hasGitAccessToken number") << "hasGitAccessToken" << QByteArray("1");
    }

    void authenticatedUserFails()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, AuthenticatedUser::fromJson(withKey(kUser, key, value)));
    }

    // hasGitAccessToken and gitAccessToken hold the same kind of wrong values that throw in the
    // table above. Here they go unnoticed, because hasGitlabTokenGit and gitlabTokenGit are
    // present and come first.
    void authenticatedUserFallbacksOnlyWhenPrimaryAbsent()
    {
        // The fallback key is consulted (and so checked) only when the primary one is absent.
        platform::OrderedJson json = withKey(kUser, "hasGitlabTokenGit", "true");
        json.insert(QStringLiteral("hasGitAccessToken"), QStringLiteral("not a bool"));
        json.insert(QStringLiteral("gitlabTokenGit"), QStringLiteral("glpat"));
        json.insert(QStringLiteral("gitAccessToken"), 5);
        json.insert(QStringLiteral("unknown"), platform::OrderedJson::object());
        // Getting a name at all shows that reading went through, with the unknown key ignored.
        QCOMPARE(AuthenticatedUser::fromJson(json).name, QStringLiteral("Dev One"));
    }

    // A missing or null projectCount gives 0, and a missing logoUrl stays unset instead of
    // becoming an empty text.
    void organization()
    {
        const UserOrganization plain = UserOrganization::fromJson(object(kOrganization));
        QCOMPARE(plain.id, QStringLiteral("o1"));
        QCOMPARE(plain.name, QStringLiteral("Org"));
        QCOMPARE(plain.slug, QStringLiteral("org"));
        QCOMPARE(plain.role, QStringLiteral("owner"));
        QCOMPARE(plain.projectCount, 0);
        QVERIFY(!plain.logoUrl);

        platform::OrderedJson full = withKey(kOrganization, "projectCount", "12");
        // The blanks must survive: this reader hands text on as it came, unlike the one for clone
        // repositories.
        full.insert(QStringLiteral("logoUrl"), QStringLiteral(" https://l "));
        full.insert(QStringLiteral("description"), QStringLiteral("text"));
        const UserOrganization parsed = UserOrganization::fromJson(full);
        QCOMPARE(parsed.projectCount, 12);
        QCOMPARE(parsed.logoUrl, QStringLiteral(" https://l "));
        QCOMPARE(UserOrganization::fromJson(withKey(kOrganization, "projectCount", "null")).projectCount, 0);
        // Only the type is checked, not the range, so code that uses the count can meet a negative
        // number.
        QCOMPARE(UserOrganization::fromJson(withKey(kOrganization, "projectCount", "-3")).projectCount, -3);
    }

    void organizationFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        // Gives two rows per required key. addRow formats the names, for example "id missing" and
        // "id number", so a failure points at the key.
        for (const char *key : {"id", "name", "slug", "role"}) {
            QTest::addRow("%s missing", key) << key << QByteArray();
            QTest::addRow("%s number", key) << key << QByteArray("1");
        }
        QTest::newRow("projectCount fraction") << "projectCount" << QByteArray("1.5");
        QTest::newRow("projectCount text") << "projectCount" << QByteArray(R"("3")");
        // Far beyond any integer type. It must throw, not be clamped or wrapped into some count.
        QTest::newRow("projectCount huge") << "projectCount" << QByteArray("1e300");
        // Whole numbers written with a fraction or an exponent are still no integers.
        QTest::newRow("projectCount written with a fraction") << "projectCount" << QByteArray("3.0");
        QTest::newRow("projectCount written with an exponent") << "projectCount" << QByteArray("1e2");
        // false is a wrong type here, not another way to say that there is no logo.
        QTest::newRow("logoUrl bool") << "logoUrl" << QByteArray("false");
        QTest::newRow("description number") << "description" << QByteArray("2");
    }

    void organizationFails()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, UserOrganization::fromJson(withKey(kOrganization, key, value)));
    }

    // Absent optional values come in two forms: description and gitlabGroupPath become empty
    // strings, while accessLevel and iconUrl remain unset.
    void project()
    {
        const UserProject plain = UserProject::fromJson(object(kProject));
        QCOMPARE(plain.id, QStringLiteral("p1"));
        QCOMPARE(plain.description, QString());
        QCOMPARE(plain.gitlabGroupPath, QString());
        QVERIFY(!plain.accessLevel && !plain.iconUrl);

        // The mixed repositories list must not throw. Entries that are no objects and objects with
        // unfamiliar keys are passed over, and only `type` and `name` of the wrong type are
        // refused in the tests below.
        const UserProject full = UserProject::fromJson(object(
            R"({"id": "p1", "name": "N", "slug": "s", "description": " d ", "gitlabGroupPath": "g/p",
                "accessLevel": "developer", "iconUrl": "i", "repositories": [
                  "just text", 5, null, {"type": "frontend", "name": "web"}, {"other": 1}]})"));
        QCOMPARE(full.description, QStringLiteral(" d "));
        QCOMPARE(full.gitlabGroupPath, QStringLiteral("g/p"));
        QCOMPARE(full.accessLevel, QStringLiteral("developer"));
        QCOMPARE(full.iconUrl, QStringLiteral("i"));
    }

    void projectFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        for (const char *key : {"id", "name", "slug"}) {
            QTest::addRow("%s missing", key) << key << QByteArray();
            QTest::addRow("%s bool", key) << key << QByteArray("true");
        }
        // A timestamp as a number throws, although a text that is no date is forgiven and becomes
        // the epoch.
        QTest::newRow("createdAt number") << "createdAt" << QByteArray("1700000000");
        QTest::newRow("description number") << "description" << QByteArray("1");
        QTest::newRow("gitlabGroupPath list") << "gitlabGroupPath" << QByteArray("[]");
        QTest::newRow("accessLevel number") << "accessLevel" << QByteArray("30");
        QTest::newRow("iconUrl object") << "iconUrl" << QByteArray("{}");
        // Here a repositories value that is no list is an error. The clone payload treats the same
        // input as an empty list.
        QTest::newRow("repositories object") << "repositories" << QByteArray("{}");
        // Entries are checked for types too, so one bad repository fails the whole project.
        QTest::newRow("repository type number") << "repositories" << QByteArray(R"([{"type": 1}])");
        QTest::newRow("repository name bool") << "repositories" << QByteArray(R"([{"name": true}])");
    }

    void projectFails()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, UserProject::fromJson(withKey(kProject, key, value)));
    }

    // Text that can't be read as a date never throws but gives the epoch. Readable text gives UTC
    // when it names an offset or Z, and local time when it doesn't.
    void projectCreatedAt_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: the key is removed
        QTest::addColumn<QDateTime>("expected");
        // In local time, because the test compares the time specification along with the moment.
        const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
        QTest::newRow("missing") << QByteArray() << epoch;
        QTest::newRow("null") << QByteArray("null") << epoch;
        QTest::newRow("no date") << QByteArray(R"("yesterday")") << epoch;
        QTest::newRow("empty") << QByteArray(R"("")") << epoch;
        // The day is not rolled over into March.
        QTest::newRow("impossible day") << QByteArray(R"("2024-02-30")") << epoch;
        QTest::newRow("impossible month") << QByteArray(R"("2024-13-01T00:00:00Z")") << epoch;
        QTest::newRow("trailing text") << QByteArray(R"("2024-03-01T10:00:00Z tomorrow")") << epoch;
        // An offset that carries the moment past the years ISO text can hold.
        QTest::newRow("offset past year 9999") << QByteArray(R"("9999-12-31T23:30:00-01:00")") << epoch;
        // Midnight at +01:00 is 23:00 UTC on the day before year 1 begins. At the other end, 23:30
        // at -01:00 becomes 00:30 UTC on the first day of year 10000. Both texts are well formed,
        // and only the shift to UTC takes them out of range.
        QTest::newRow("offset before year 1") << QByteArray(R"("0001-01-01T00:00+01:00")") << epoch;
        // The upper limit itself still counts: no shift is needed, so the moment stays within year
        // 9999.
        QTest::newRow("last writable moment")
            << QByteArray(R"("9999-12-31T23:59:59Z")") << utc(9999, 12, 31, 23, 59, 59);
        QTest::newRow("utc") << QByteArray(R"("2024-03-01T10:20:30Z")") << utc(2024, 3, 1, 10, 20, 30);
        // Digits beyond the milliseconds are lost: .123456 leaves 123 ms.
        QTest::newRow("utc fraction") << QByteArray(R"("2024-03-01T10:20:30.123456Z")")
                                      << utc(2024, 3, 1, 10, 20, 30, 123);
        // The digits are a fraction of a second, so .5 means 500 ms and not 5.
        QTest::newRow("short fraction") << QByteArray(R"("2024-03-01T10:20:30.5Z")")
                                        << utc(2024, 3, 1, 10, 20, 30, 500);
        // The offset is subtracted to reach UTC: 10:20:30 minus two hours is 08:20:30.
        QTest::newRow("positive offset") << QByteArray(R"("2024-03-01T10:20:30+02:00")") << utc(2024, 3, 1, 8, 20, 30);
        // Subtracting -05:30 adds it: 22:00 plus 5:30 is 03:30 on the following day.
        QTest::newRow("negative offset without colon")
            << QByteArray(R"("2024-03-01T22:00:00-0530")") << utc(2024, 3, 2, 3, 30, 0);
        QTest::newRow("space separator") << QByteArray(R"("2024-03-01 10:20:30Z")") << utc(2024, 3, 1, 10, 20, 30);
        QTest::newRow("basic format") << QByteArray(R"("20240301T102030Z")") << utc(2024, 3, 1, 10, 20, 30);
        QTest::newRow("local time") << QByteArray(R"("2024-03-01T10:20:30")") << local(2024, 3, 1, 10, 20, 30);
        QTest::newRow("hours and minutes") << QByteArray(R"("2024-03-01T10:20")") << local(2024, 3, 1, 10, 20);
        // No time given means midnight, in local time like the other texts without an offset.
        QTest::newRow("date only") << QByteArray(R"("2024-03-01")") << local(2024, 3, 1);
    }

    void projectCreatedAt()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDateTime, expected);
        const QDateTime createdAt = UserProject::fromJson(withKey(kProject, "createdAt", value)).createdAt;
        QCOMPARE(createdAt, expected);
        // QDateTime compares moments only, so a local and a UTC value can be equal. The
        // specification needs a check of its own.
        QCOMPARE(createdAt.timeSpec(), expected.timeSpec());
    }

    // Eight entries go in and two come out. Four are no objects, one has a blank name and one has
    // none. The rest keep their order, and their texts are trimmed, which matters for " component
    // " because isComponent depends on it.
    void cloneRepositories()
    {
        const ProjectCloneRepositoriesPayload payload = ProjectCloneRepositoriesPayload::fromJson(object(
            R"({"gitlabGroupPath": "  org/proj ", "organizationId": "o1", "projectId": "p1", "repositories": [
                 "text", 3, null, [],
                 {"name": "  api ", "source": " component ", "gitlabPath": " org/proj/api ",
                  "componentType": " backend ", "techStack": " dart ", "readAccessScope": " all "},
                 {"name": "   ", "source": "component"},
                 {"source": "repository"},
                 {"name": "web", "gitlabPath": null}]})"));
        QCOMPARE(payload.gitlabGroupPath, QStringLiteral("org/proj"));
        QCOMPARE(payload.repositories.size(), 2);
        const ProjectCloneRepository &api = payload.repositories.at(0);
        QCOMPARE(api.name, QStringLiteral("api"));
        QCOMPARE(api.source, QStringLiteral("component"));
        QVERIFY(api.isComponent());
        QCOMPARE(api.gitlabPath, QStringLiteral("org/proj/api"));
        QCOMPARE(api.componentType, QStringLiteral("backend"));
        QCOMPARE(api.techStack, QStringLiteral("dart"));
        QCOMPARE(api.readAccessScope, QStringLiteral("all"));
        const ProjectCloneRepository &web = payload.repositories.at(1);
        QCOMPARE(web.name, QStringLiteral("web"));
        // Without a source an entry does not count as a component.
        QVERIFY(!web.isComponent());
        // The null gitlabPath ends up unset, just like the keys that are not there.
        QVERIFY(!web.gitlabPath && !web.componentType && !web.techStack && !web.readAccessScope);
    }

    // Anything but a list, including a missing key, means no repositories and is no error. A
    // single object is not taken for a list of one.
    void cloneRepositoriesNotAList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("object") << QByteArray(R"({"repositories": {"name": "api"}})");
        QTest::newRow("text") << QByteArray(R"({"repositories": "api"})");
        QTest::newRow("missing") << QByteArray(R"({})");
        QTest::newRow("null") << QByteArray(R"({"repositories": null})");
    }

    void cloneRepositoriesNotAList()
    {
        QFETCH(QByteArray, json);
        const ProjectCloneRepositoriesPayload payload = ProjectCloneRepositoriesPayload::fromJson(object(json));
        QVERIFY(payload.repositories.isEmpty());
        QCOMPARE(payload.gitlabGroupPath, QString());
    }

    // Leniency ends at the types of single fields: a wrong type at the top or within an entry
    // fails the whole payload.
    void cloneRepositoriesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("group path number") << QByteArray(R"({"gitlabGroupPath": 1})");
        QTest::newRow("organizationId number") << QByteArray(R"({"organizationId": 1})");
        QTest::newRow("projectId bool") << QByteArray(R"({"projectId": false})");
        QTest::newRow("entry name number") << QByteArray(R"({"repositories": [{"name": 1}]})");
        QTest::newRow("entry source list") << QByteArray(R"({"repositories": [{"name": "a", "source": []}]})");
        QTest::newRow("entry gitlabPath number") << QByteArray(R"({"repositories": [{"name": "a", "gitlabPath": 2}]})");
        // A nameless entry is dropped, but only after its types were checked.
        QTest::newRow("nameless entry techStack bool") << QByteArray(R"({"repositories": [{"techStack": true}]})");
    }

    void cloneRepositoriesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, ProjectCloneRepositoriesPayload::fromJson(object(json)));
    }

    // An entry's own path wins when it isn't blank. Otherwise the path is the group path, a slash
    // and the name, or the name alone when the group path is blank too. Both paths are trimmed
    // first.
    void gitlabRepositoryPath_data()
    {
        QTest::addColumn<QString>("gitlabPath"); // null: absent
        QTest::addColumn<QString>("groupPath");
        QTest::addColumn<QString>("expected");
        // The last part differs from the name "api", so the result can only come from the entry's
        // own path.
        QTest::newRow("own path") << "org/proj/api-x"
                                  << "org/proj"
                                  << "org/proj/api-x";
        QTest::newRow("own path trimmed") << " org/x "
                                          << "org/proj"
                                          << "org/x";
        QTest::newRow("blank own path falls back") << "   "
                                                   << "org/proj"
                                                   << "org/proj/api";
        QTest::newRow("group path") << QString() << "org/proj"
                                    << "org/proj/api";
        QTest::newRow("group path trimmed") << QString() << "  org/proj  "
                                            << "org/proj/api";
        // No slash is put in front when there is no group to join.
        QTest::newRow("blank group path") << QString() << "   "
                                          << "api";
        QTest::newRow("empty group path") << QString() << ""
                                          << "api";
    }

    void gitlabRepositoryPath()
    {
        QFETCH(QString, gitlabPath);
        QFETCH(QString, groupPath);
        QFETCH(QString, expected);
        ProjectCloneRepository repository;
        repository.name = QStringLiteral("api");
        // Qt tells a null string from an empty one. A null column leaves the field unset, while "
        // " sets it to blanks, so the two ways into the fallback are tested apart.
        if (!gitlabPath.isNull())
            repository.gitlabPath = gitlabPath;
        QCOMPARE(repository.gitlabRepositoryPath(groupPath), expected);
    }

    // An empty object is a valid answer: the action then reads "unchanged" and there is no token.
    void gitTokenResult()
    {
        const NativeAppGitTokenResult defaults = NativeAppGitTokenResult::fromJson(object("{}"));
        QCOMPARE(defaults.patName, QString());
        QCOMPARE(defaults.action, QStringLiteral("unchanged"));
        QVERIFY(!defaults.token);

        const NativeAppGitTokenResult full = NativeAppGitTokenResult::fromJson(
            object(R"({"patName": " corvane-app ", "action": "created", "token": " glpat-x ", "patExists": true})"));
        // Name and token come back with their blanks, so this reader does not trim.
        QCOMPARE(full.patName, QStringLiteral(" corvane-app "));
        QCOMPARE(full.action, QStringLiteral("created"));
        QCOMPARE(full.token, QStringLiteral(" glpat-x "));

        // patExists is held to its type even though no other expectation here looks at its value.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, NativeAppGitTokenResult::fromJson(object("{\"patExists\": \"no\"}")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, NativeAppGitTokenResult::fromJson(object("{\"token\": 12}")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 NativeAppGitTokenResult::fromJson(object("{\"action\": null, \"patName\": {}}")));
    }

    // Both addresses are trimmed. Missing or blank ones don't throw but make isValid false, so
    // callers have to ask it before using the config. A wrong type does throw.
    void gitlabConfigFromJson()
    {
        const GitlabPublicConfig config = GitlabPublicConfig::fromJson(
            object("{\"webOrigin\": \" https://git.example \", \"apiBaseUrl\": \" https://git.example/api/v4 \"}"));
        QCOMPARE(config.webOrigin, QStringLiteral("https://git.example"));
        QCOMPARE(config.apiBaseUrl, QStringLiteral("https://git.example/api/v4"));
        QVERIFY(config.isValid());
        QVERIFY(!GitlabPublicConfig::fromJson(object("{\"webOrigin\": \"https://git.example\"}")).isValid());
        QVERIFY(!GitlabPublicConfig::fromJson(object("{\"webOrigin\": \"  \", \"apiBaseUrl\": \"x\"}")).isValid());
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, GitlabPublicConfig::fromJson(object("{\"apiBaseUrl\": 4}")));
    }

    // The web origin is the API address without its "/api/v4" ending.
    void gitlabConfigFromEnv_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("apiBaseUrl");
        QTest::addColumn<QString>("webOrigin");
        QTest::newRow("standard") << "https://git.example/api/v4"
                                  << "https://git.example/api/v4"
                                  << "https://git.example";
        // Blanks and the closing slash are removed before the ending is looked at, or "/api/v4/"
        // would not match it.
        QTest::newRow("trailing slash") << " https://git.example/api/v4/ "
                                        << "https://git.example/api/v4"
                                        << "https://git.example";
        // Only the ending is cut. A server living under a sub path keeps "/gitlab" in its origin.
        QTest::newRow("sub path") << "https://x.example/gitlab/api/v4"
                                  << "https://x.example/gitlab/api/v4"
                                  << "https://x.example/gitlab";
        // An ending other than "/api/v4" is left alone, so origin and API address are then the
        // same.
        QTest::newRow("other ending") << "https://git.example/api/v3"
                                      << "https://git.example/api/v3"
                                      << "https://git.example/api/v3";
    }

    void gitlabConfigFromEnv()
    {
        QFETCH(QString, setting);
        QFETCH(QString, apiBaseUrl);
        QFETCH(QString, webOrigin);
        // requireEnvUrl reads the setting by name, so the override has to be in place before it is
        // called.
        BuildSettings::overrideForTests({{QStringLiteral("GIT_API_BASE_URL"), setting}});
        const GitlabPublicConfig config =
            GitlabPublicConfig::fromApiBaseUrl(requireEnvUrl(QStringLiteral("GIT_API_BASE_URL")));
        QCOMPARE(config.apiBaseUrl, apiBaseUrl);
        QCOMPARE(config.webOrigin, webOrigin);
    }

    void gitlabConfigFromEnvUnconfigured()
    {
        // This text counts as no value. requireEnvUrl throws on it, so no config is ever built
        // from it.
        BuildSettings::overrideForTests({{QStringLiteral("GIT_API_BASE_URL"), QStringLiteral("not-configured")}});
        try {
            GitlabPublicConfig::fromApiBaseUrl(requireEnvUrl(QStringLiteral("GIT_API_BASE_URL")));
            QFAIL("expected a state error");
        } catch (const StateError &error) {
            // The message names the missing setting, which a check of the exception type alone
            // would not cover.
            QCOMPARE(error.message(), QStringLiteral("Required env GIT_API_BASE_URL is not configured."));
        }
    }

    // Caught as std::exception to show that general handlers receive it, with the message in
    // UTF-8. The status code is then reached by a cast.
    void backendRequestException()
    {
        try {
            throw BackendRequestException(QStringLiteral("Nicht angemeldet"), 401);
        } catch (const std::exception &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Nicht angemeldet"));
            const auto *backend = dynamic_cast<const BackendRequestException *>(&error);
            QVERIFY(backend);
            QCOMPARE(backend->statusCode(), 401);
            // The two exception types must stay unrelated, so that a handler for wrong JSON types
            // doesn't swallow backend errors.
            QVERIFY(!dynamic_cast<const JsonTypeError *>(&error));
        }
        // Without a status argument the code is empty, not 0, so callers can tell that there was
        // none.
        QVERIFY(!BackendRequestException(QStringLiteral("offline")).statusCode());
    }

    void decodingAnAnswer()
    {
        // Every answer is read on the session's one path.
        QCOMPARE(BackendSession::decodeObjectResponse(HttpAnswer{200, "{\"a\": 1}", {}})
                     .value(QStringLiteral("a"))
                     .toInteger(),
                 1);
        // 1.0 stays a floating-point value while 1 is an integer. The readers depend on this
        // difference when they refuse 3.0 as a count.
        QVERIFY(BackendSession::decodeObjectResponse(HttpAnswer{200, "{\"a\": 1.0}", {}})
                    .value(QStringLiteral("a"))
                    .isDouble());
        // Status 200 doesn't help a body that is no JSON: it is a format error, and so is JSON
        // that breaks off.
        QVERIFY_THROWS_EXCEPTION(JsonFormatError,
                                 BackendSession::decodeObjectResponse(HttpAnswer{200, "<html>502</html>", {}}));
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, BackendSession::decodeObjectResponse(HttpAnswer{200, "{", {}}));
        // An empty body is reported as a failed request, not as a format error, and so is
        // well-formed JSON whose top level is a list.
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 BackendSession::decodeObjectResponse(HttpAnswer{200, "", {}}));
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 BackendSession::decodeObjectResponse(HttpAnswer{200, "[1, 2]", {}}));
        try {
            JsonRead::requireString(object(R"({"email": 3})"), QStringLiteral("email"));
            QFAIL("expected a type error");
        } catch (const JsonTypeError &error) {
            // The message has to quote the key, so that a log line shows which field was wrong.
            QVERIFY2(error.message().contains(QStringLiteral("\"email\"")), qPrintable(error.message()));
        }
    }
};

// The include below brings in the generated meta-object code for the Q_OBJECT class. It must stay
// after the class, since that code needs the full definition.
QTEST_GUILESS_MAIN(TestAuthModels)
#include "tst_auth_models.moc"
