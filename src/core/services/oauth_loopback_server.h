#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <chrono>
#include <optional>
#include <stdexcept>

class QTcpSocket;

class OAuthLoopbackServerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one-request HTTP server that receives the browser's redirect at the end of a sign-in.
// It listens on 127.0.0.1 with a port chosen by the system. Browsers open idle speculative
// connections next to the real one, so every connection is accepted and read; the first
// complete request is taken and answered with the given page, everything else is dropped.
class OAuthLoopbackServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        // First value of a query parameter, percent-decoded; none when the parameter is absent.
        std::optional<QString> queryValue(const QString &name) const;
    };

    struct Options
    {
        // Larger request heads are refused; a real callback is a few hundred bytes.
        qsizetype maxRequestBytes = 16 * 1024;
        int maxConnections = 32;
        // How long the answer may take to reach the browser before the connection is dropped.
        std::chrono::milliseconds flushTimeout{5000};
    };

    explicit OAuthLoopbackServer(QByteArray responsePage, Options options, QObject *parent = nullptr);
    explicit OAuthLoopbackServer(QByteArray responsePage, QObject *parent = nullptr)
        : OAuthLoopbackServer(std::move(responsePage), Options{}, parent)
    {
    }
    ~OAuthLoopbackServer() override;

    // Raises OAuthLoopbackServerError when no port could be opened.
    void listen();
    quint16 port() const { return m_port; }
    bool isListening() const { return m_server.isListening(); }
    int openConnectionCount() const { return int(m_connections.size()); }

    // The first complete request, after its answer was written out; none when nothing came
    // within the time-out. The server is closed when this returns, on every path.
    QCoro::Task<std::optional<Request>> waitForRequest(std::chrono::milliseconds timeout);

    // Stops listening and drops every connection.
    void close();

Q_SIGNALS:
    void requestTaken();

private:
    void acceptPending();
    void readFrom(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, const QByteArray &status);
    void take(QTcpSocket *socket, Request request);
    void forget(QTcpSocket *socket);

    QByteArray m_page;
    Options m_options;
    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QTcpSocket *, QByteArray> m_connections;
    std::optional<Request> m_request;
    QPointer<QTcpSocket> m_answering;
};
