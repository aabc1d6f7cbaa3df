#pragma once

#include "platform/http/request_parser.h"
#include "support/tls_fixture.h"

#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrl>

#include <memory>

class QSslSocket;

// The stand-in's GitLab: bare repositories served by Git's smart HTTP protocol (the system's
// `git http-backend` behind this server) over TLS on 127.0.0.1, and the two API calls of the
// app's token check ("/api/v4/personal_access_tokens/self", "/api/v4/user"). Every request must
// carry the one token the host was made with (as the Basic password for Git, as PRIVATE-TOKEN
// for the API); anything else gets 401, as GitLab answers it.
class StandInGitHost : public QObject
{
public:
    StandInGitHost(QString repositoryRoot, QString token, LoopbackTlsIdentity identity, QObject *parent = nullptr);
    ~StandInGitHost() override;

    // Listens on 127.0.0.1 (a port the system picks); false when that, or finding git, failed.
    bool start(QString *error);
    // "https://127.0.0.1:<port>" (no trailing slash).
    QString origin() const;

    // A bare repository "<group>/<name>.git" whose branch "main" holds one commit with a
    // README naming it; false (and why) when git could not make it.
    bool addRepository(const QString &group, const QString &name, QString *error);

private:
    struct Connection;
    void onConnection();
    void onReadable(Connection *connection);
    void answer(Connection *connection, platform::http::Request request);
    void runBackend(Connection *connection, const platform::http::Request &request, const QString &path,
                    const QString &query, const QString &user);
    void write(Connection *connection, int status, const QList<QPair<QByteArray, QByteArray>> &headers,
               const QByteArray &body, bool keepAlive);
    void drop(Connection *connection);

    QString m_root;
    QString m_token;
    LoopbackTlsIdentity m_identity;
    QString m_git;
    QSslServer m_server;
    QList<Connection *> m_connections;
};
