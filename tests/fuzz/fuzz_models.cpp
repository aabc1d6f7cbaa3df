// Backend answers and cached records through every model reader. A reader either returns a
// value or throws JsonTypeError; anything else escaping is a finding (libFuzzer reports the
// abort of an uncaught exception).
#include "core/http/backend_errors.h"
#include "core/models/auth_models.h"
#include "core/models/developer_computer_models.h"
#include "core/models/iso_date_time.h"
#include "core/models/json_errors.h"
#include "core/models/workspace_models.h"
#include "core/session/backend_session.h"
#include "fuzz_check.h"
#include "platform/ordered_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

using namespace core;

using platform::OrderedJson;

namespace {

const QString kUnknownKey = QStringLiteral("\u0001fuzz-unknown");

QString shown(const OrderedJson &json)
{
    return QString::fromUtf8(json.toCompact().left(400));
}

QString shown(const QByteArray &input)
{
    return QString::fromUtf8(input.left(400));
}

template <typename Read>
auto readOrNone(Read read, const OrderedJson &json) -> std::optional<decltype(read(json))>
{
    try {
        return read(json);
    } catch (const JsonTypeError &error) {
        FUZZ_CHECK(!error.message().isEmpty(), QStringLiteral("a failure without a message: ") + shown(json));
        return std::nullopt;
    }
}

bool isTrimmed(const QString &text)
{
    return text == text.trimmed();
}

bool isTrimmed(const std::optional<QString> &text)
{
    return !text || isTrimmed(*text);
}

// Keys a reader does not name are ignored: one more such key changes neither whether it reads
// nor what it reads. `same` compares two results. Only an object can take one more key: adding
// one to null would make it an object, which is another value, not the same one widened.
template <typename Read, typename Same>
auto readChecked(const char *reader, Read read, Same same, const OrderedJson &json)
{
    const auto value = readOrNone(read, json);
    if (!json.isObject())
        return value;
    OrderedJson unknown = OrderedJson::array();
    unknown.append(1);
    unknown.append(QStringLiteral("x"));
    OrderedJson widened = json;
    widened.insert(kUnknownKey, unknown);
    const auto again = readOrNone(read, widened);
    FUZZ_CHECK(value.has_value() == again.has_value() && (!value || same(*value, *again)),
               QStringLiteral("%1 reads an unknown key: %2").arg(QLatin1String(reader), shown(json)));
    return value;
}

void checkUser(const OrderedJson &json)
{
    const auto user = readChecked(
        "AuthenticatedUser", AuthenticatedUser::fromJson,
        [](const AuthenticatedUser &a, const AuthenticatedUser &b) {
            return a.email == b.email && a.name == b.name && a.avatarUrl == b.avatarUrl;
        },
        json);
    if (user) {
        FUZZ_CHECK(json.value(QStringLiteral("email")).toString() == user->email &&
                       json.value(QStringLiteral("name")).toString() == user->name,
                   shown(json));
    }
}

void checkOrganization(const OrderedJson &json)
{
    const auto organization = readChecked(
        "UserOrganization", UserOrganization::fromJson,
        [](const UserOrganization &a, const UserOrganization &b) {
            return a.id == b.id && a.name == b.name && a.slug == b.slug && a.role == b.role &&
                a.projectCount == b.projectCount && a.logoUrl == b.logoUrl;
        },
        json);
    if (organization) {
        // A count that reads at all is exactly the integer sent; only a missing or null count
        // reads, as 0, without one.
        const OrderedJson count = json.value(QStringLiteral("projectCount"));
        if (count.isInteger())
            FUZZ_CHECK(organization->projectCount == count.toInteger(), shown(json));
        else
            FUZZ_CHECK(count.isNull() && organization->projectCount == 0, shown(json));
    }
}

void checkProject(const OrderedJson &json)
{
    const auto project = readChecked(
        "UserProject", UserProject::fromJson,
        [](const UserProject &a, const UserProject &b) {
            return a.id == b.id && a.name == b.name && a.slug == b.slug && a.description == b.description &&
                a.gitlabGroupPath == b.gitlabGroupPath && a.accessLevel == b.accessLevel &&
                a.createdAt == b.createdAt && a.createdAt.timeSpec() == b.createdAt.timeSpec() &&
                a.iconUrl == b.iconUrl;
        },
        json);
    if (!project)
        return;
    // Always a usable date: the one sent when it reads, else the epoch.
    FUZZ_CHECK(project->createdAt.isValid(), shown(json));
    const OrderedJson createdAt = json.value(QStringLiteral("createdAt"));
    const auto sent = createdAt.isString() ? parseIsoDateTime(createdAt.toString()) : std::nullopt;
    if (sent)
        FUZZ_CHECK(project->createdAt == *sent && project->createdAt.timeSpec() == sent->timeSpec(), shown(json));
    else
        FUZZ_CHECK(project->createdAt.toMSecsSinceEpoch() == 0, shown(json));
}

bool sameRepository(const ProjectCloneRepository &a, const ProjectCloneRepository &b)
{
    return a.name == b.name && a.source == b.source && a.gitlabPath == b.gitlabPath &&
        a.componentType == b.componentType && a.techStack == b.techStack && a.readAccessScope == b.readAccessScope;
}

void checkRepository(const ProjectCloneRepository &repository, const QString &groupPath, const OrderedJson &json)
{
    FUZZ_CHECK(isTrimmed(repository.name) && isTrimmed(repository.source) && isTrimmed(repository.gitlabPath) &&
                   isTrimmed(repository.componentType) && isTrimmed(repository.techStack) &&
                   isTrimmed(repository.readAccessScope),
               QStringLiteral("untrimmed repository field: ") + shown(json));
    const QString path = repository.gitlabRepositoryPath(groupPath);
    if (!repository.name.isEmpty())
        FUZZ_CHECK(!path.isEmpty(), shown(json));
    const ProjectComponentDescriptor component = ProjectComponentDescriptor::fromCloneRepository(repository);
    FUZZ_CHECK(component.name == repository.name && component.componentType == repository.componentType &&
                   component.techStack == repository.techStack,
               shown(json));
}

void checkCloneRepositories(const OrderedJson &json)
{
    if (const auto repository =
            readChecked("ProjectCloneRepository", ProjectCloneRepository::fromJson, sameRepository, json))
        checkRepository(*repository, QString(), json);

    const auto payload = readChecked(
        "ProjectCloneRepositoriesPayload", ProjectCloneRepositoriesPayload::fromJson,
        [](const ProjectCloneRepositoriesPayload &a, const ProjectCloneRepositoriesPayload &b) {
            if (a.gitlabGroupPath != b.gitlabGroupPath || a.repositories.size() != b.repositories.size())
                return false;
            for (qsizetype i = 0; i < a.repositories.size(); ++i) {
                if (!sameRepository(a.repositories[i], b.repositories[i]))
                    return false;
            }
            return true;
        },
        json);
    if (!payload)
        return;
    FUZZ_CHECK(isTrimmed(payload->gitlabGroupPath), shown(json));
    const OrderedJson sent = json.value(QStringLiteral("repositories"));
    FUZZ_CHECK(payload->repositories.size() <= sent.size() && (sent.isArray() || payload->repositories.isEmpty()),
               shown(json));
    for (const ProjectCloneRepository &repository : payload->repositories) {
        FUZZ_CHECK(!repository.name.isEmpty(), QStringLiteral("a repository without a name is kept: ") + shown(json));
        checkRepository(repository, payload->gitlabGroupPath, json);
    }
}

void checkSmallAnswers(const OrderedJson &json)
{
    readChecked(
        "NativeAppGitTokenResult", NativeAppGitTokenResult::fromJson,
        [](const NativeAppGitTokenResult &a, const NativeAppGitTokenResult &b) {
            return a.patName == b.patName && a.action == b.action && a.token == b.token;
        },
        json);

    if (const auto config = readChecked(
            "GitlabPublicConfig", GitlabPublicConfig::fromJson,
            [](const GitlabPublicConfig &a, const GitlabPublicConfig &b) {
                return a.webOrigin == b.webOrigin && a.apiBaseUrl == b.apiBaseUrl;
            },
            json)) {
        FUZZ_CHECK(isTrimmed(config->webOrigin) && isTrimmed(config->apiBaseUrl), shown(json));
    }

    if (const auto registration = readChecked(
            "parseDeveloperComputerRegistration", parseDeveloperComputerRegistration,
            [](const DeveloperComputerRegistration &a, const DeveloperComputerRegistration &b) {
                return a.id == b.id && a.agentToken == b.agentToken && a.randomHostname == b.randomHostname &&
                    a.publicHostname == b.publicHostname && a.overviewUrl == b.overviewUrl;
            },
            json)) {
        if (!registration->publicHostname.isEmpty())
            FUZZ_CHECK(!registration->overviewUrl.isEmpty(), shown(json));
    }
}

bool isEncodable(const DeveloperToolStatus &status)
{
    QStringList texts{status.name,
                      status.executable,
                      status.installLabel,
                      status.versionLabel,
                      status.installHint,
                      status.executablePath.value_or(QString()),
                      status.infoText.value_or(QString())};
    texts += status.metadata.keys();
    texts += status.metadata.values();
    return std::all_of(texts.cbegin(), texts.cend(), [](const QString &text) { return isEncodable(text); });
}

// A cached tool status reads back to itself through both of its written forms. The strict
// reader lets no unpaired surrogate in, so every text read can be written as UTF-8.
void checkToolStatus(const OrderedJson &json)
{
    const auto status =
        readChecked("DeveloperToolStatus", DeveloperToolStatus::fromJson, std::equal_to<DeveloperToolStatus>(), json);
    if (!status)
        return;
    FUZZ_CHECK(json.isObject(), QStringLiteral("a record that is not an object reads: ") + shown(json));
    FUZZ_CHECK(isEncodable(*status), QStringLiteral("a text read cannot be written: ") + shown(json));

    const auto fromQt = readOrNone(DeveloperToolStatus::fromJson, OrderedJson::fromQJsonValue(status->toJson()));
    FUZZ_CHECK(fromQt && *fromQt == *status, QStringLiteral("toJson does not read back: ") + shown(json));

    for (const QByteArray &cached : {status->toOrderedJson().toPretty(), status->toOrderedJson().toCompact()}) {
        const std::optional<OrderedJson> record = OrderedJson::parse(cached);
        FUZZ_CHECK(record.has_value(), shown(cached));
        const auto fromCache = readOrNone(DeveloperToolStatus::fromJson, *record);
        FUZZ_CHECK(fromCache && *fromCache == *status,
                   QStringLiteral("the cached record does not read back: ") + shown(cached));
    }
}

void checkAll(const OrderedJson &json)
{
    checkUser(json);
    checkOrganization(json);
    checkProject(json);
    checkCloneRepositories(json);
    checkSmallAnswers(json);
    checkToolStatus(json);
}

// Every backend answer is decoded by the session in one place: a 2xx body that is a JSON object
// gives exactly that object, one that is no JSON fails as a format error, and anything else
// (no body, another JSON value, a refusal) as a request failure.
void checkDecodedAnswer(const QByteArray &input, const std::optional<OrderedJson> &parsed)
{
    for (const int status : {200, 204, 404, 500}) {
        HttpAnswer answer;
        answer.status = status;
        answer.body = input;
        try {
            const OrderedJson object = BackendSession::decodeObjectResponse(answer);
            FUZZ_CHECK(status < 300 && parsed && parsed->isObject() && object == *parsed, shown(input));
        } catch (const JsonFormatError &error) {
            FUZZ_CHECK(!input.isEmpty() && !parsed && !error.message().isEmpty(), shown(input));
        } catch (const BackendRequestException &error) {
            FUZZ_CHECK((status >= 300 || !parsed || !parsed->isObject()) && (parsed || input.isEmpty()) &&
                           !error.message().isEmpty(),
                       shown(input));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Local dates read in a zone with daylight saving, so its gaps and overlaps come up.
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    const std::optional<OrderedJson> parsed = OrderedJson::parse(input);
    checkDecodedAnswer(input, parsed);
    if (!parsed)
        return 0;

    // List answers (organizations, projects) hold one record per element.
    if (parsed->isObject()) {
        checkAll(*parsed);
    } else if (parsed->isArray()) {
        for (const OrderedJson &element : parsed->elements()) {
            if (element.isObject())
                checkAll(element);
        }
    }
    // The tool status cache holds one record; a value that is not an object must not read.
    if (!parsed->isObject())
        checkToolStatus(*parsed);
    return 0;
}
