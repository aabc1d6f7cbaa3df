// Support reports carry log lines from anywhere. The first line of an input is a secret the
// process holds, the second a password that stands in an address's user info; the rest is the
// text around them, cut in three. The report must hold neither, whatever stands around them.
#include "fuzz_check.h"
#include "tooling/support/secret_redaction.h"

#include <cstdint>
#include <cstdlib>

using namespace tooling;

namespace {

// A password the address pattern can hold: nothing that ends the user info, and no "*", which
// the mask itself could form again beside text that holds the rest of it.
bool isUserInfoPassword(const QString &text)
{
    if (text.size() < 6)
        return false;
    for (const QChar c : text) {
        if (c.isSpace() || QStringLiteral("/?#@*").contains(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(fuzzInput(data, size));
    const qsizetype first = input.indexOf(QLatin1Char('\n'));
    const qsizetype second = first < 0 ? -1 : input.indexOf(QLatin1Char('\n'), first + 1);
    const QString secret = first < 0 ? input : input.left(first);
    const QString password = first < 0 ? QString() : input.mid(first + 1, second < 0 ? -1 : second - first - 1);
    const QString text = second < 0 ? QString() : input.mid(second + 1);
    const qsizetype third = text.size() / 3;
    const QString composed = text.left(third) + secret + text.mid(third, third) + QStringLiteral("://user:") +
        password + u'@' + text.mid(2 * third);

    const QString redacted = redactSecrets(composed, {secret});
    const QString shown =
        QStringLiteral("secret [%1] password [%2]\nin:  [%3]\nout: [%4]").arg(secret, password, composed, redacted);
    if (secret.size() >= 6)
        FUZZ_CHECK(!redacted.contains(secret), shown);
    if (isUserInfoPassword(password) && composed.count(password) == 1)
        FUZZ_CHECK(!redacted.contains(password), shown);
    return 0;
}
