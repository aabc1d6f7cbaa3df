/*
 * Holds the fixed log messages of the deep-link hand-over as shared constants.
 */
#pragma once

#include <QString>

namespace core::deep_link_texts {

// The deep-link hand-over's own log lines.
inline const QString logHandlerFailed = QStringLiteral("[main] Open-project deep link handler failed");
// Ends in a colon and a space because the server's error string is appended.
inline const QString logListenFailed = QStringLiteral("[main] Deep-link receiver could not listen: ");
inline const QString logPeerRefused = QStringLiteral("[main] Deep-link receiver refused a connection");
// Logged when an instance answers without accepting, and when claim() runs out of rounds.
inline const QString logHandOffNotTaken =
    QStringLiteral("[main] The running Corvane App did not take this start's request; ending");
inline const QString logShowWindowRequested = QStringLiteral("[main] A later start asked for the window");

} // namespace core::deep_link_texts
