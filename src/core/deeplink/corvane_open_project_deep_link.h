#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace core {

// An "application-corvane" link that asks the app to open one project, optionally in one of
// the developer's organizations.
struct CorvaneOpenProjectDeepLink
{
    QString projectId;
    std::optional<QString> organizationSlug;

    friend bool operator==(const CorvaneOpenProjectDeepLink &, const CorvaneOpenProjectDeepLink &) = default;
};

inline const QString kCorvaneDeepLinkScheme = QStringLiteral("application-corvane");

// Accepts the target as the host ("application-corvane://open-project?...") or as the path
// ("application-corvane:/open-project?..."). A link comes from whoever can start the program,
// so the two values it carries must be plain identifiers before any screen or request sees
// them; a link with anything else in them is ignored as a whole.
std::optional<CorvaneOpenProjectDeepLink> parseCorvaneOpenProjectDeepLink(const QUrl &uri);

// Letters, digits, "-", "_" and "."; at most 128 characters; not "." or "..".
bool isPlainDeepLinkIdentifier(const QString &value);

} // namespace core
