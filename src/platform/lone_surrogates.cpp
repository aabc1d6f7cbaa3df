/*
 * Makes one left-to-right pass over a copy and steps over a valid pair whole, so its low half is
 * not mistaken for a lone one.
 */
#include "platform/lone_surrogates.h"

namespace platform {

QString withLoneSurrogatesReplaced(const QString &text)
{
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

} // namespace platform
