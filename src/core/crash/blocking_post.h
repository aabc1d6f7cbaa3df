#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>

namespace core::crash {

// POSTs `body` and returns the answer's status, or 0 when none came within `bound` (connecting,
// TLS, writing and reading all count against it). Follows no redirect. For the one moment the
// event loop cannot be used: a process that is being terminated, possibly from inside the
// loop or from another thread, must not run the app's pending events to send its last report.
int postBlocking(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body,
                 std::chrono::milliseconds bound);

} // namespace core::crash
