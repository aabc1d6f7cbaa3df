#pragma once

#include <QString>

namespace core {

// The deep-link hand-over's own texts: log lines and the reply the running app sends.
struct DeepLinkTexts
{
    static inline const QString logHandlerFailed = QStringLiteral("[main] Open-project deep link handler failed");
    static inline const QString logListenFailed = QStringLiteral("[main] Deep-link receiver could not listen: ");
    static inline const QString logPeerRefused = QStringLiteral("[main] Deep-link receiver refused a connection");
    static inline const QString logHandOffNotTaken =
        QStringLiteral("[main] The running Corvane App did not take this start's request; ending");
    static inline const QString logShowWindowRequested = QStringLiteral("[main] A later start asked for the window");
    // What a later start without a link sends: show the window.
    static inline const QByteArray showWindowRequest = QByteArrayLiteral("show-window");
    // What the running app answers once it has taken a request.
    static inline const QByteArray acceptedReply = QByteArrayLiteral("ok\n");
};

} // namespace core
