#include "tooling/support/secret_redaction.h"

#include "tooling/support/support_texts.h"

#include <QRegularExpression>

#include <algorithm>

namespace tooling {

namespace {

// Shorter values are no credentials of ours, and masking them would blank out ordinary words.
constexpr qsizetype kShortestSecret = 6;

} // namespace

QString redactSecrets(const QString &text, const QStringList &secretValues)
{
    QString result = text;

    // Longest first, so that a secret that contains another is masked whole.
    QStringList secrets;
    for (const QString &value : secretValues) {
        if (value.size() >= kShortestSecret && !secrets.contains(value))
            secrets << value;
    }
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : secrets)
        result.replace(secret, support_texts::mask);

    static const QRegularExpression userInfo(QStringLiteral("\\b([a-z][a-z0-9+.\\-]*://)[^\\s/?#@]+@"),
                                             QRegularExpression::CaseInsensitiveOption);
    result.replace(userInfo, QStringLiteral("\\1") + support_texts::mask + QLatin1Char('@'));

    static const QRegularExpression queryValue(
        QStringLiteral(
            "([?&;][a-z0-9_.\\-]*(?:token|key|secret|password|code|signature)[a-z0-9_.\\-]*=)[^&;\\s#\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption);
    result.replace(queryValue, QStringLiteral("\\1") + support_texts::mask);
    return result;
}

} // namespace tooling
