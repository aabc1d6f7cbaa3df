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
};

// The deep-link receiver of this program: the link that started it is one of its arguments,
// and a later link comes from a second start of the program, which hands its link over a
// local socket to the running one and ends. The socket is named per user and accepts only
// connections of the same user, and from them only one "application-corvane" link each.
class SingleInstanceDeepLinkReceiver : public DeepLinkReceiver
{
    Q_OBJECT
public:
    using Options = SingleInstanceDeepLinkReceiverOptions;

    explicit SingleInstanceDeepLinkReceiver(QStringList launchArguments, Options options = {},
                                            QObject *parent = nullptr);
    ~SingleInstanceDeepLinkReceiver() override;

    QCoro::Task<std::optional<QString>> initialLink() override;

    // Starts taking links from later starts; false when the socket cannot be set up (this
    // instance then only has its initial link).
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
    static QString defaultServerName();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QStringList m_arguments;
    Options m_options;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
};

} // namespace core
