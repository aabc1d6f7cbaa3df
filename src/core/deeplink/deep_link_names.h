#pragma once

#include <QByteArray>

namespace core::deep_link_names {

// The hand-over between a later start and the running app: a later start of another build
// must still be understood, so the words keep their exact form.
// What a later start without a link sends: show the window.
inline const QByteArray showWindowRequest = QByteArrayLiteral("show-window");
// What the running app answers once it has taken a request.
inline const QByteArray acceptedReply = QByteArrayLiteral("ok\n");

} // namespace core::deep_link_names
