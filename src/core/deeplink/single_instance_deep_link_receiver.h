#pragma once

#include "core/deeplink/deep_link_receiver.h"

#include <QStringList>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace core {

// How the receiver takes links from later starts.
struct SingleInstanceDeepLinkReceiverOptions
{
    // defaultServerName() when empty.
    QString serverName;
    // A connection that sends no complete link within this time is dropped.
    std::chrono::milliseconds readTimeout{5000};
    // The longest link accepted, in bytes.
    qsizetype maxLinkBytes = 4096;
    // How long a later start waits for the running instance to take its request.
    std::chrono::milliseconds handOffTimeout{10000};
};

// What a start makes of the socket (SingleInstanceDeepLinkReceiver::claim).
enum class SingleInstanceClaim {
    // This start holds the socket: it is the running instance from now on.
    listening,
    // The running instance took this start's link, or its request to show the window.
    handedOver,
    // An instance answers on the socket but did not take the request in time.
    notTaken,
    // The socket could not be set up; this start runs without links from later starts.
    notListening,
};

// What a running instance made of one request on its socket.
enum class SingleInstanceHandOff {
    // Nobody answers on the socket.
    noInstance,
    taken,
    // Somebody answers but did not take the request.
    notTaken,
};

// The deep-link receiver of this program: the link that started it is one of its arguments,
// and a later link comes from a second start of the program, which hands its link over a
// local socket to the running one and ends; a second start without a link asks the running one
// to show its window instead. The socket is named per user and accepts only connections of the
// same user, and from them only one request each: an "application-corvane" link or the request
// to show the window.
class SingleInstanceDeepLinkReceiver : public DeepLinkReceiver
{
    Q_OBJECT
public:
    using Options = SingleInstanceDeepLinkReceiverOptions;

    explicit SingleInstanceDeepLinkReceiver(QStringList launchArguments, Options options = {},
                                            QObject *parent = nullptr);
    ~SingleInstanceDeepLinkReceiver() override;

    QCoro::Task<std::optional<QString>> initialLink() override;

    // Decides at start whether this start is the running instance: a socket that answers
    // belongs to one, which gets this start's link (without one, the request to show its
    // window); only a socket nobody answers is taken over. Runs before the app's event loop
    // exists, so it waits in place, bounded by the hand-off time-out.
    SingleInstanceClaim claim();

    // Starts taking links from later starts; false when the socket cannot be set up (this
    // instance then only has its initial link) or another instance answers on it.
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The first argument with the "application-corvane" scheme, trimmed.
    static std::optional<QString> deepLinkArgument(const QStringList &arguments);
    // A link is a URI of the "application-corvane" scheme, no longer than `maxBytes`.
    static bool isDeepLinkText(const QString &text, qsizetype maxBytes = 4096);
    // The second start's side: gives the link to the running instance and waits for its
    // answer. True when the running instance took it. Runs before the app's event loop
    // exists, so it waits in place, bounded by `timeout`.
    static bool handOff(const QString &serverName, const QString &link,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // One request (a link, or the request to show the window) to whoever answers on the socket.
    static SingleInstanceHandOff handOver(const QString &serverName, const QByteArray &request,
                                          std::chrono::milliseconds timeout);
    static QString defaultServerName();

Q_SIGNALS:
    // A later start without a link asked for the window.
    void showWindowRequested();

private:
    enum class ListenOutcome { listening, heldByRunningInstance, failed };
    ListenOutcome listenUnlessAnswered();
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QStringList m_arguments;
    Options m_options;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace core
