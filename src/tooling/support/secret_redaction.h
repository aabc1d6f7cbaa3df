#pragma once

#include <QString>
#include <QStringList>

namespace tooling {

// Masks what must never leave the computer in a support report or e-mail: the values of the
// secrets the process holds, the user-info part of URLs ("https://user:pw@host" becomes
// "https://***@host") and the values of query parameters whose names speak of tokens, keys,
// secrets, passwords, codes or signatures.
QString redactSecrets(const QString &text, const QStringList &secretValues);

} // namespace tooling
