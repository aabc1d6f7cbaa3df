#include "tooling/support/secret_redaction.h"

#include "tooling/support/support_texts.h"

#include "platform/lone_surrogates.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace tooling {

namespace {

// Shorter values are no credentials of ours, and masking them would blank out ordinary words.
constexpr qsizetype kShortestSecret = 6;

using Range = std::pair<qsizetype, qsizetype>; // start, end

void addMatches(QList<Range> &ranges, const QString &text, const QRegularExpression &pattern)
{
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(1) > 0)
            ranges.append({match.capturedStart(1), match.capturedEnd(1)});
    }
}

// One pass: every part to hide is found in the text as it is, and only then masked, so that
// masking one part can never hide another from its pattern.
QString maskOnce(const QString &text, const QStringList &secrets)
{
    QList<Range> ranges;
    for (const QString &secret : secrets) {
        for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1))
            ranges.append({at, at + secret.size()});
    }

    // The user info of any address, whatever stands before its "://": a scheme glued to a word
    // ("_https://", "1https://") is still read as one by whoever follows the link.
    // The patterns read a copy without unpaired surrogates; its positions are the text's own.
    const QString scanned = platform::withLoneSurrogatesReplaced(text);
    static const QRegularExpression userInfo(QStringLiteral("://([^\\s/?#@]+)@"));
    addMatches(ranges, scanned, userInfo);

    static const QRegularExpression queryValue(
        QStringLiteral(
            "[?&;][a-z0-9_.\\-]*(?:token|key|secret|password|code|signature)[a-z0-9_.\\-]*=([^&;\\s#\"'<>]*)"),
        QRegularExpression::CaseInsensitiveOption);
    addMatches(ranges, scanned, queryValue);

    std::sort(ranges.begin(), ranges.end());
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < ranges.size();) {
        const qsizetype start = ranges.at(i).first;
        qsizetype end = ranges.at(i).second;
        // Overlapping parts become one mask; parts that only touch keep one mask each.
        for (++i; i < ranges.size() && ranges.at(i).first < end; ++i)
            end = std::max(end, ranges.at(i).second);
        result += QStringView(text).mid(copied, start - copied);
        result += support_texts::mask;
        copied = end;
    }
    result += QStringView(text).mid(copied);
    return result;
}

bool holdsAny(const QString &text, const QStringList &secrets)
{
    return std::any_of(secrets.begin(), secrets.end(), [&text](const QString &s) { return text.contains(s); });
}

} // namespace

QString redactSecrets(const QString &text, const QStringList &secretValues)
{
    QStringList secrets;
    for (const QString &value : secretValues) {
        if (value.size() >= kShortestSecret && !secrets.contains(value))
            secrets << value;
    }
    // A secret that holds the mask can form again from the mask and the text beside it. Each
    // further pass replaces at least one secret by the shorter mask, so this ends.
    QString result = maskOnce(text, secrets);
    while (holdsAny(result, secrets))
        result = maskOnce(result, secrets);
    return result;
}

} // namespace tooling
