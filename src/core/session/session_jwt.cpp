/*
 * Reads single claims out of a JWT by decoding its text, with no check of the signature. The
 * expiry and the session flag both go through payloadOf, which turns the middle segment into a
 * JSON object; the refresh decision builds on the expiry. A token that cannot be decoded gives no
 * expiry, no session flag and no refresh instead of an error.
 */
#include "core/session/session_jwt.h"

#include "platform/ordered_json.h"

#include <QStringList>
#include <limits>

namespace core {

namespace {

std::optional<platform::OrderedJson> payloadOf(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    // Two segments are enough, since the third, the signature, is not read here.
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray text = parts.at(1).toLatin1();
    // JWT segments come without base64 padding; a segment of 6 characters gets two "=" to reach 8.
    while (text.size() % 4 != 0)
        text += '=';
    // Without the abort flag Qt skips characters outside the alphabet, so a damaged token could
    // still decode to something.
    const QByteArray::FromBase64Result bytes =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    std::optional<platform::OrderedJson> json = platform::OrderedJson::parse(*bytes);
    if (!json || !json->isObject())
        return std::nullopt;
    return json;
}

} // namespace

std::optional<QDateTime> SessionJwt::expiry(const QString &token)
{
    const std::optional<platform::OrderedJson> payload = payloadOf(token);
    if (!payload)
        return std::nullopt;
    const platform::OrderedJson exp = payload->value(QStringLiteral("exp"));
    // Only a JSON integer is an expiry ("exp": 1.5e9 is not); the range keeps the
    // milliseconds inside qint64.
    if (!exp.isInteger())
        return std::nullopt;
    const qint64 seconds = exp.toInteger();
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (seconds > limit || seconds < -limit)
        return std::nullopt;
    const QDateTime result = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool SessionJwt::hasCorvaneSession(const QString &token)
{
    if (token.isEmpty())
        return false;
    const std::optional<platform::OrderedJson> payload = payloadOf(token);
    if (!payload)
        return false;
    const platform::OrderedJson claim = payload->value(QStringLiteral("corvaneSession"));
    return claim.isBool() && claim.toBool();
}

bool SessionJwt::shouldRefresh(const QString &token, const QDateTime &now)
{
    const std::optional<QDateTime> exp = expiry(token);
    if (!exp)
        return false;
    // With an expiry of 12:00:00 this is false at 11:55:00 and true from just after it, also once
    // the token has expired.
    return now > exp->addSecs(-300);
}

} // namespace core
