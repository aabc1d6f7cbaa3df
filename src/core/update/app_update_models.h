#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace core {

enum class AppUpdateState { downloading, verifying, installing, failed };

struct AppUpdateProgress
{
    AppUpdateState state = AppUpdateState::downloading;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    // Only on `failed`; "cancelled" for a cancelled installation.
    std::optional<QString> message;

    // A fraction from 0 to 1; none without a known total.
    std::optional<double> progress() const;

    friend bool operator==(const AppUpdateProgress &, const AppUpdateProgress &) = default;
};

// The events of one installation for its single listener: buffered until the listener
// attaches, delivered from the event loop in order; `closed` follows the last one. Always
// made with std::make_shared: a delivery under way keeps the stream alive, so a listener
// gets the last events even when the installation and the session's holder are gone.
class AppUpdateProgressStream : public QObject, public std::enable_shared_from_this<AppUpdateProgressStream>
{
    Q_OBJECT
public:
    using Listener = std::function<void(const AppUpdateProgress &)>;

    // Only the first call attaches; later ones are ignored.
    void listen(Listener onEvent, std::function<void()> onClosed = {});
    // Every event delivered so far.
    const QList<AppUpdateProgress> &delivered() const { return m_delivered; }
    bool isClosed() const { return m_closedDelivered; }

    // Producer side.
    void push(const AppUpdateProgress &event);
    void close();

private:
    void scheduleDelivery();
    void deliver();

    QList<AppUpdateProgress> m_pending;
    QList<AppUpdateProgress> m_delivered;
    Listener m_onEvent;
    std::function<void()> m_onClosed;
    bool m_listening = false;
    bool m_closeRequested = false;
    bool m_closedDelivered = false;
    bool m_scheduled = false;
};

// The handle of one installation.
struct AppUpdateSession
{
    std::shared_ptr<AppUpdateProgressStream> progress;
    // Asks the installation to stop; has an effect only while it downloads.
    std::function<void()> cancel;
};

class AppUpdateException : public platform::AppError
{
public:
    using platform::AppError::AppError;
};

// How a cancelled installation unwinds; it ends as a `failed` event with "cancelled".
class AppUpdateCancelledException : public platform::AppError
{
public:
    AppUpdateCancelledException();
};

// A failure marker that the relaunch script of the last update left. Only the fact counts.
struct AppUpdateFailureInfo
{
    // None unless the marker is a JSON object whose "exitCode" is a number and whose
    // "message", "installLog" and "timestamp" are strings (each may be absent).
    static std::optional<AppUpdateFailureInfo> fromMarker(const QByteArray &content);
};

} // namespace core
