/*
 * Serves bare Git repositories over HTTPS on the loopback address, together with a small token
 * API. onReadable() feeds a connection's bytes to its parser and hands a finished request to
 * answer(), which checks the token and either replies itself or lets runBackend() start git
 * http-backend as a CGI program. Both ways end in write(), which clears the busy flag and reads on
 * for the next request. start() must succeed before addRepository() and origin() are of use, since
 * it finds git and opens the port.
 */
#include "support/standin/git_host.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Clients go by the number, so a status without its own case gets a generic phrase: 503 gives
// "Server Error" and 302 gives "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return status >= 500 ? QByteArray("Server Error") : QByteArray("Status");
    }
}

// Git run for the host's own repositories: no system or user configuration of whoever
// started the stand-in, a fixed author.
QProcessEnvironment quietGitEnvironment(const QString &home)
{
    // Starts from the inherited environment, so PATH and the like stay; only the variables below
    // are replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Corvane Stand-in"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("standin@corvane.example"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Corvane Stand-in"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("standin@corvane.example"));
    return environment;
}

bool runGit(const QString &git, const QStringList &arguments, const QString &folder, const QString &home,
            QString *error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(quietGitEnvironment(home));
    process.start(git, arguments);
    // The wait also fails when git could not be started, so that case, a run beyond 60 s, a crash
    // and a non-zero exit all end in the error below.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error =
            QStringLiteral("git %1: %2")
                .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(process.readAllStandardError()).trimmed());
    return false;
}

} // namespace

struct StandInGitHost::Connection
{
    // Becomes null by itself when the socket is destroyed, which is why the methods test it before
    // use.
    QPointer<QSslSocket> socket;
    platform::http::RequestParser parser{platform::http::RequestParser::Limits{64 * 1024, 64 * 1024 * 1024}};
    // Bytes received but not yet consumed by the parser, such as the start of a following request.
    QByteArray buffer;
    // One request at a time: the next is parsed once the backend answered this one.
    bool busy = false;
    // "100 Continue" went out for the request being read.
    bool continued = false;
};

StandInGitHost::StandInGitHost(QString repositoryRoot, QString token, LoopbackTlsIdentity identity, QObject *parent)
    : QObject(parent)
    , m_root(std::move(repositoryRoot))
    , m_token(std::move(token))
    , m_identity(std::move(identity))
{
}

StandInGitHost::~StandInGitHost()
{
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

bool StandInGitHost::start(QString *error)
{
    m_git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (m_git.isEmpty()) {
        *error = QStringLiteral("git is not on PATH");
        return false;
    }
    if (!m_identity.isValid()) {
        *error = m_identity.missing;
        return false;
    }
    QDir().mkpath(m_root);
    // Set before listening, so that the first connection already finds the certificate.
    m_server.setSslConfiguration(m_identity.serverConfiguration());
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &StandInGitHost::onConnection);
    // Port 0 lets the system pick a free one, which origin() reads back from the server.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        *error = m_server.errorString();
        return false;
    }
    return true;
}

QString StandInGitHost::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
}

// Builds a one-commit repository in a scratch folder and clones it bare to where the backend will
// look. Needs the git path that start() found.
bool StandInGitHost::addRepository(const QString &group, const QString &name, QString *error)
{
    QTemporaryDir work;
    // An empty home of its own, so that no personal Git configuration shapes the commit.
    const QString home = work.filePath(QStringLiteral("home"));
    const QString tree = work.filePath(QStringLiteral("tree"));
    QDir().mkpath(home);
    QDir().mkpath(tree);
    QFile readme(tree + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + readme.fileName();
        return false;
    }
    readme.write(QStringLiteral("# %1/%2\n\nSample repository of the Corvane stand-in.\n").arg(group, name).toUtf8());
    readme.close();
    // Group "g" and name "n" end up as g/n.git below the root, which is also the path a client
    // puts behind origin().
    const QString bare = QDir(m_root).filePath(group + QLatin1Char('/') + name + QStringLiteral(".git"));
    QDir().mkpath(QFileInfo(bare).absolutePath());
    const QStringList init{QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")};
    const QStringList add{QStringLiteral("add"), QStringLiteral("README.md")};
    const QStringList commit{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                             QStringLiteral("First commit")};
    const QStringList clone{QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), tree, bare};
    // Each step needs the one before, and the chain stops at the first failure with that step's
    // error. Adding the same repository twice fails at the clone, because git refuses a
    // destination that is not empty.
    return runGit(m_git, init, tree, home, error) && runGit(m_git, add, tree, home, error) &&
        runGit(m_git, commit, tree, home, error) && runGit(m_git, clone, work.path(), home, error);
}

void StandInGitHost::onConnection()
{
    // Takes all connections that are waiting, as several may have queued up by the time the signal
    // is handled.
    while (QTcpSocket *pending = m_server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        if (!socket) {
            pending->deleteLater();
            continue;
        }
        auto *connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QIODevice::readyRead, this, [this, connection] { onReadable(connection); });
        // The lambdas hold a bare pointer; drop() cuts the socket's connections to this object
        // before it deletes what they point to.
        connect(socket, &QAbstractSocket::disconnected, this, [this, connection] { drop(connection); });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        onReadable(connection);
    }
}

void StandInGitHost::onReadable(Connection *connection)
{
    // While a request is being answered, new bytes stay in the socket; write() calls back here to
    // fetch them.
    if (!connection->socket || connection->busy)
        return;
    connection->buffer += connection->socket->readAll();
    // feed() returns how much it consumed. Only that much is removed, and the rest waits for the
    // next call.
    connection->buffer.remove(0, connection->parser.feed(connection->buffer));
    if (connection->parser.failure() != platform::http::RequestParser::Failure::none) {
        // After a parse failure the start of the next request is unknown, so the connection is
        // closed rather than kept.
        write(connection, 400, {}, "bad request\n", false);
        return;
    }
    // A client that sent Expect holds its body back until it is told to go on, so without this
    // reply both sides would wait. The flag keeps the reply to one per request, however many reads
    // the body takes.
    if (connection->parser.isHeadComplete() && !connection->parser.isComplete() && !connection->continued &&
        connection->parser.current().headers.value("Expect").value_or(QByteArray()).toLower() == "100-continue") {
        connection->continued = true;
        connection->socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (connection->parser.isComplete()) {
        connection->continued = false;
        // Set before answer(), which may write at once, clear the flag and come back here for the
        // next request. Nothing may touch the connection after that call, as it can be gone by
        // then.
        connection->busy = true;
        answer(connection, connection->parser.takeRequest());
    }
}

void StandInGitHost::answer(Connection *connection, platform::http::Request request)
{
    const QByteArray target = request.target;
    const qsizetype question = target.indexOf('?');
    // Splits at the first question mark: "/g/n.git/info/refs?service=git-upload-pack" gives the
    // path "/g/n.git/info/refs" and the query "service=git-upload-pack". The path is decoded and
    // the query left encoded, as CGI expects of PATH_INFO and QUERY_STRING.
    const QString path = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    const QString query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    const HeaderList json{{"Content-Type", "application/json"}};

    if (path.startsWith(QStringLiteral("/api/v4/"))) {
        // Comes before the path is looked at, so a wrong token gets 401 even for an unknown path.
        if (request.headers.value("PRIVATE-TOKEN").value_or(QByteArray()) != m_token.toUtf8()) {
            write(connection, 401, json, R"({"message":"401 Unauthorized"})", request.keepAlive);
            return;
        }
        if (path == QStringLiteral("/api/v4/personal_access_tokens/self")) {
            // Counted from the day of the request, so the expiry lies 30 days ahead however long
            // the host has been running.
            const QString expires = QDate::currentDate().addDays(30).toString(Qt::ISODate);
            const QJsonObject self{{QStringLiteral("id"), 1},
                                   {QStringLiteral("name"), QStringLiteral("corvane-app")},
                                   {QStringLiteral("active"), true},
                                   {QStringLiteral("expires_at"), expires}};
            write(connection, 200, json, QJsonDocument(self).toJson(QJsonDocument::Compact), request.keepAlive);
        } else if (path == QStringLiteral("/api/v4/user")) {
            write(connection, 200, json, R"({"id":1,"username":"dev","name":"Dev Eloper"})", request.keepAlive);
        } else {
            write(connection, 404, json, R"({"message":"404 Not Found"})", request.keepAlive);
        }
        return;
    }

    // Git's smart HTTP: the token is the Basic password, whatever the user name.
    const QByteArray authorization = request.headers.value("Authorization").value_or(QByteArray());
    QString user;
    bool allowed = false;
    if (authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
        const qsizetype colon = pair.indexOf(':');
        // Splits at the first colon, so the password may contain colons itself; an empty user name
        // is refused.
        if (colon > 0) {
            user = QString::fromUtf8(pair.left(colon));
            // With no token configured nothing is allowed, where a plain comparison would accept
            // an empty password.
            allowed = !m_token.isEmpty() && pair.mid(colon + 1) == m_token.toUtf8();
        }
    }
    if (!allowed) {
        // Git first asks without credentials and sends them only after a Basic challenge, so this
        // answer is a normal part of an exchange.
        const HeaderList challenge{{"WWW-Authenticate", "Basic realm=\"GitLab\""}, {"Content-Type", "text/plain"}};
        write(connection, 401, challenge, "HTTP Basic: Access denied\n", request.keepAlive);
        return;
    }
    runBackend(connection, request, path, query, user);
}

void StandInGitHost::runBackend(Connection *connection, const platform::http::Request &request, const QString &path,
                                const QString &query, const QString &user)
{
    QProcessEnvironment environment = quietGitEnvironment(m_root);
    environment.insert(QStringLiteral("GIT_PROJECT_ROOT"), m_root);
    // Without this http-backend serves only repositories that hold a git-daemon-export-ok file.
    environment.insert(QStringLiteral("GIT_HTTP_EXPORT_ALL"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GATEWAY_INTERFACE"), QStringLiteral("CGI/1.1"));
    environment.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
    environment.insert(QStringLiteral("PATH_INFO"), path);
    environment.insert(QStringLiteral("QUERY_STRING"), query);
    // By default http-backend accepts pushes only when REMOTE_USER is set, so the user name
    // matters although the token alone was checked.
    environment.insert(QStringLiteral("REMOTE_USER"), user);
    environment.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
    if (const auto type = request.headers.value("Content-Type"))
        environment.insert(QStringLiteral("CONTENT_TYPE"), QString::fromLatin1(*type));
    // Git compresses some request bodies; the backend must be told, since the body is passed on as
    // received.
    if (const auto encoding = request.headers.value("Content-Encoding"))
        environment.insert(QStringLiteral("HTTP_CONTENT_ENCODING"), QString::fromLatin1(*encoding));
    // Carries the client's wish for a newer wire protocol; without it the backend falls back to
    // the oldest one.
    if (const auto protocol = request.headers.value("Git-Protocol"))
        environment.insert(QStringLiteral("GIT_PROTOCOL"), QString::fromLatin1(*protocol));

    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment);
    // Copied out because the request no longer exists when the process finishes.
    const bool keepAlive = request.keepAlive;
    connect(process, &QProcess::finished, this, [this, connection, process, keepAlive](int exitCode) {
        process->deleteLater();
        // The client may have left in the meantime and drop() deleted the connection, so the
        // pointer is only compared here until it is known to be listed.
        if (!m_connections.contains(connection))
            return;
        const QByteArray output = process->readAllStandardOutput();
        // The CGI header ends at the first blank line. CRLF is tried first, then bare LF, and skip
        // is the length of the separator found: 4 or 2 bytes.
        qsizetype end = output.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        if (end < 0) {
            end = output.indexOf("\n\n");
            skip = 2;
        }
        // Without a blank line there is no CGI answer, so the exit code and the error output go to
        // the client as a 500.
        if (end < 0) {
            write(connection, 500, {{"Content-Type", "text/plain"}},
                  "git http-backend failed (" + QByteArray::number(exitCode) + "): " + process->readAllStandardError(),
                  false);
            return;
        }
        // A CGI program may leave Status out when all went well, hence the default. "Status: 404
        // Not Found" gives 404 and is not passed on as a header.
        int status = 200;
        HeaderList headers;
        for (const QByteArray &line : output.left(end).split('\n')) {
            const QByteArray field = line.trimmed();
            const qsizetype colon = field.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = field.left(colon).trimmed();
            const QByteArray value = field.mid(colon + 1).trimmed();
            if (name.compare("Status", Qt::CaseInsensitive) == 0)
                status = value.left(3).toInt();
            else
                headers.append({name, value});
        }
        write(connection, status, headers, output.mid(end + skip), keepAlive);
    });
    process->start(m_git, {QStringLiteral("http-backend")});
    // QProcess buffers the body, and closeWriteChannel() takes effect only once it has been
    // written, so neither call blocks the event loop.
    process->write(request.body);
    process->closeWriteChannel();
}

void StandInGitHost::write(Connection *connection, int status, const HeaderList &headers, const QByteArray &body,
                           bool keepAlive)
{
    if (!connection->socket)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    // Tells the client where the body ends, which a connection that stays open cannot show by
    // closing.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    connection->socket->write(head + "\r\n" + body);
    // Cleared before the onReadable() call below, which would otherwise return at once and leave a
    // waiting request unread.
    connection->busy = false;
    if (!keepAlive) {
        // Closes only after the pending bytes have been sent, where abort() would discard them.
        connection->socket->disconnectFromHost();
        return;
    }
    // A request that came behind this one is waiting in the buffer or the socket.
    onReadable(connection);
}

void StandInGitHost::drop(Connection *connection)
{
    // Leaving the list comes first and marks the connection as gone, so a second call for it does
    // nothing and a backend that finishes later finds it missing.
    if (!m_connections.removeOne(connection))
        return;
    if (connection->socket) {
        connection->socket->disconnect(this);
        // Deleted later because this runs inside a signal of that same socket.
        connection->socket->deleteLater();
    }
    delete connection;
}
