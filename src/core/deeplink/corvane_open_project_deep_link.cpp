/*
 * Decides whether a URL is an open-project link and extracts the identifiers it carries. The
 * checks run in a fixed chain, scheme, target, projectId, then organizationSlug, and the first one
 * that fails yields nullopt, so a caller never sees a partly filled link.
 */
#include "core/deeplink/corvane_open_project_deep_link.h"

#include <QUrlQuery>

namespace core {

namespace {

const QString kOpenProjectTarget = QStringLiteral("open-project");
constexpr qsizetype kMaxIdentifierLength = 128;

bool isOpenProjectTarget(const QUrl &uri)
{
    if (uri.host(QUrl::FullyDecoded).trimmed().toLower() == kOpenProjectTarget)
        return true;
    // With "application-corvane:/open-project" the host is empty and the path is "/open-project";
    // without the slash the path is the bare word.
    const QString path = uri.path(QUrl::FullyDecoded).trimmed().toLower();
    return path == kOpenProjectTarget || path == QLatin1Char('/') + kOpenProjectTarget;
}

} // namespace

bool isPlainDeepLinkIdentifier(const QString &value)
{
    if (value.isEmpty() || value.size() > kMaxIdentifierLength)
        return false;
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
            u == u'-' || u == u'_' || u == u'.';
        if (!plain)
            return false;
    }
    return true;
}

std::optional<CorvaneOpenProjectDeepLink> parseCorvaneOpenProjectDeepLink(const QUrl &uri)
{
    if (!uri.isValid() || uri.scheme().toLower() != kCorvaneDeepLinkScheme)
        return std::nullopt;
    if (!isOpenProjectTarget(uri))
        return std::nullopt;

    const QUrlQuery query(uri);
    // Decoded before the check, so "a%2Fb" is judged as "a/b" and refused.
    const QString projectId = query.queryItemValue(QStringLiteral("projectId"), QUrl::FullyDecoded).trimmed();
    if (!isPlainDeepLinkIdentifier(projectId))
        return std::nullopt;

    CorvaneOpenProjectDeepLink link;
    link.projectId = projectId;
    // A missing or blank slug leaves organizationSlug unset, while a malformed one rejects the
    // link even when projectId is good.
    const QString slug = query.queryItemValue(QStringLiteral("organizationSlug"), QUrl::FullyDecoded).trimmed();
    if (!slug.isEmpty()) {
        if (!isPlainDeepLinkIdentifier(slug))
            return std::nullopt;
        link.organizationSlug = slug;
    }
    return link;
}

} // namespace core
