// A deep link is text from whoever can start the program. Whatever it holds, a link that reads
// as an open-project request carries only plain identifiers, reads the same after the second
// instance hands its text over, is one the second instance would hand over at all, and is
// written back into a link that reads as itself, in the host form and in the path form.
#include "core/deeplink/corvane_open_project_deep_link.h"
#include "core/deeplink/single_instance_deep_link_receiver.h"
#include "fuzz_check.h"

#include <QUrl>
#include <QUrlQuery>

#include <cstdint>

using core::CorvaneOpenProjectDeepLink;

namespace {

QString shown(const QString &text)
{
    return QString::fromLatin1(text.left(400).toUtf8().toPercentEncoding(":/?&="));
}

std::optional<CorvaneOpenProjectDeepLink> read(const QString &text)
{
    return core::parseCorvaneOpenProjectDeepLink(QUrl(text.trimmed(), QUrl::StrictMode));
}

QString written(const CorvaneOpenProjectDeepLink &link, const QString &target)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("projectId"), link.projectId);
    if (link.organizationSlug)
        query.addQueryItem(QStringLiteral("organizationSlug"), *link.organizationSlug);
    return QStringLiteral("application-corvane:") + target + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzInput(data, size));
    const std::optional<CorvaneOpenProjectDeepLink> link = read(text);
    if (!link)
        return 0;

    // Both values become parts of paths and requests: nothing but plain identifiers.
    FUZZ_CHECK(core::isPlainDeepLinkIdentifier(link->projectId), shown(text));
    FUZZ_CHECK(!link->organizationSlug || core::isPlainDeepLinkIdentifier(*link->organizationSlug), shown(text));

    // The second instance passes on only what it takes for a link, as the text it received.
    const QString trimmed = text.trimmed();
    FUZZ_CHECK(core::SingleInstanceDeepLinkReceiver::isDeepLinkText(trimmed) || trimmed.toUtf8().size() > 4096,
               QStringLiteral("a link that opens a project is not handed over: ") + shown(text));
    const QUrl url(trimmed, QUrl::StrictMode);
    FUZZ_CHECK(read(url.toString(QUrl::FullyEncoded)) == link,
               QStringLiteral("reads otherwise once encoded: ") + shown(text));

    for (const QString &target : {QStringLiteral("//open-project"), QStringLiteral("/open-project")}) {
        const QString again = written(*link, target);
        FUZZ_CHECK(read(again) == link, shown(text) + QStringLiteral(" written as ") + shown(again));
    }
    return 0;
}
