#pragma once

#include <QString>

// The texts that the install queue writes into a task's log itself. Every other log line comes
// from the operation the task runs.
namespace tooling::queue_texts {

// Followed by the error's text when a task's operation could not start or its stream broke.
inline const QString installFailedPrefix = QStringLiteral("Installation fehlgeschlagen: ");

// The error texts behind that prefix for sessions the queue cannot listen to.
inline const QString noProgressStream = QStringLiteral("the operation returned no progress stream");
inline const QString streamAlreadyListenedTo = QStringLiteral("the progress stream already has a listener");

} // namespace tooling::queue_texts
