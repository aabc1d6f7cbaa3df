/*
 * Runs the proxy between a loopback client and a scripted editor and checks both ends of the path.
 * Rig connects them: its server hands a request to ProxyFront, which passes it with the current
 * target to the proxy, and FakeEditor records what arrives and answers from a table keyed by path.
 * Some tests call the proxy's static rules directly, others exchange HTTP messages, and the rest
 * open WebSockets through a relay. For the relay limits one side stops reading until the system's
 * buffers are full, and helpers then measure what is left unsent. Waiting is done by running the
 * event loop, since the connections advance through it.
 */
#include "fake_editor.h"

#include "core/logger.h"
#include "platform/http/http_client_exchange.h"
#include "platform/http/http_server.h"
#include "remote/proxy/proxy_texts.h"
#include "remote/proxy/workspace_agent_code_server_proxy.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/loopback_client.h"

#include <QCryptographicHash>
#include <QtTest>

using platform::http::ClientRequest;
using platform::http::ClientResponse;
using platform::http::Headers;
using platform::http::Request;
using platform::http::Response;
using remote::CodeServerProxyTarget;
using remote::WorkspaceAgentCodeServerProxy;

namespace {

// The space and the slashes make an unencoded folder easy to tell from an encoded one in the
// comparisons.
const QString kFolder = QStringLiteral("/work/web app");
// The form the proxy writes itself: a slash becomes %2F and a space becomes %20, not a plus sign.
const QByteArray kEncodedFolder = "%2Fwork%2Fweb%20app";

// The agent's part, reduced to what the proxy needs: every path goes to project "web",
// stripped when it came by its "/project/web/" path.
class ProxyFront : public platform::http::Handler
{
public:
    explicit ProxyFront(WorkspaceAgentCodeServerProxy::Options options = {})
        : proxy(options)
    {
    }
    WorkspaceAgentCodeServerProxy proxy;
    // Empty until Rig fills it. Tests replace it, or just its port, between requests to point the
    // same proxy at another editor.
    CodeServerProxyTarget target;

    QCoro::Task<Response> handle(Request request) override
    {
        // The still encoded path is used, so a %2F inside a file name is not mistaken for a
        // separator. It is copied out beforehand because the request is moved in the call below,
        // where the order of evaluating arguments is not fixed.
        const QString path = QString::fromLatin1(request.encodedPath());
        // The trailing slash is part of the test, so "/project/webx/" does not match. A path such
        // as "/stable-abc/static/x.js" goes on with strip false.
        const bool strip = path.startsWith(QStringLiteral("/project/web/"));
        return proxy.handle(target, WorkspaceAgentCodeServerProxy::publicPrefixFor(target.projectSlug, path),
                            std::move(request), strip, path);
    }
};

// The order of the members matters. The server refers to front, so front must be built before it,
// and destruction runs backwards: first the server, then the proxy, and the editor last.
struct Rig
{
    FakeEditor editor;
    ProxyFront front;
    platform::http::Server server{front, {}};

    explicit Rig(WorkspaceAgentCodeServerProxy::Options options = {})
        : front(options)
    {
        // The port is known only after the editor member has been built, so the target is set here
        // and not in the initialiser list. It must be in place before the server starts to listen.
        front.target = CodeServerProxyTarget{QStringLiteral("web"), editor.port(), kFolder};
        server.listen();
    }

    ClientResponse send(QByteArray method, QByteArray target, Headers headers = {}, QByteArray body = {})
    {
        // A test that passes its own Host keeps it, which the tests of public host names rely on.
        // Otherwise the server's real address is used.
        if (!headers.contains("host"))
            headers.append("Host", "127.0.0.1:" + QByteArray::number(server.port()));
        // Returns when the whole answer has arrived, so a test can look at the editor's records
        // straight afterwards.
        return awaitTask(platform::http::exchange(QHostAddress::LocalHost, server.port(),
                                                  ClientRequest{method, target, headers, body}));
    }
};

// Names are lower-cased because their case carries no meaning in HTTP. Values, order and repeated
// fields are kept, so a comparison also notices a moved or doubled field.
QStringList fieldLines(const Headers &headers)
{
    QStringList lines;
    for (const auto &h : headers.entries())
        lines.append(QString::fromLatin1(h.name.toLower() + ": " + h.value));
    return lines;
}

// An editor that completes a WebSocket handshake and then reads nothing and answers nothing.
struct StalledEditor
{
    QTcpServer tcp;
    // Turns null when the socket is deleted, so a test can check it before reading from it.
    QPointer<QTcpSocket> socket;

    StalledEditor()
    {
        tcp.listen(QHostAddress::LocalHost, 0);
        // The lambda holds this, so the object has to stay where it was built. Using tcp as the
        // context ends the connection together with the server.
        QObject::connect(&tcp, &QTcpServer::newConnection, &tcp, [this] {
            QTcpSocket *s = tcp.nextPendingConnection();
            socket = s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                // Peeking leaves the bytes in the socket, so a request head that arrives in pieces
                // is looked at again in full on the next signal.
                const QByteArray head = s->peek(64 * 1024);
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Takes exactly the head. The 4 is the length of the blank line's two line ends,
                // and anything behind it stays unread.
                s->skip(end + 4);
                // From here on no signal leads to a read, which is what makes this editor stall.
                QObject::disconnect(s, &QTcpSocket::readyRead, s, nullptr);
                QByteArray key;
                // Splitting at the line feed leaves a carriage return on each line, which
                // trimmed() removes. The name takes 18 characters with its colon. Only the
                // comparison is lower-cased, because the key itself is case-sensitive.
                for (const QByteArray &line : head.left(end).split('\n')) {
                    if (line.toLower().startsWith("sec-websocket-key:"))
                        key = line.mid(18).trimmed();
                }
                // The WebSocket protocol (RFC 6455) prescribes this fixed text, SHA-1 and Base64.
                // With any other value the connecting side would reject the handshake and no relay
                // would come about.
                const QByteArray accept =
                    QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                        .toBase64();
                s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " +
                         accept + "\r\n\r\n");
                s->setReadBufferSize(1); // and never read: the system's buffers fill up
            });
        });
    }
};

// The WebSockets of the proxy's relays: each relay's client and editor sides.
QList<QWebSocket *> relayedSockets(const WorkspaceAgentCodeServerProxy &proxy)
{
    // Found through QObject parentage at any depth, so this depends on the relay's sockets being
    // descendants of the proxy.
    return proxy.findChildren<QWebSocket *>();
}

// What a sender still has to send once that no longer changes.
qint64 settledBytesToWrite(const QWebSocket &sender)
{
    // No socket reports -1 bytes, so the loop body runs at least once. It ends when two readings
    // 300 ms apart agree: 0 means everything was taken, more than 0 means the sender is being held
    // back.
    qint64 left = -1;
    while (left != sender.bytesToWrite()) {
        left = sender.bytesToWrite();
        QTest::qWait(300);
    }
    return left;
}

// Neither side of the proxy's relay has more to send than the bound and one message.
bool relayHoldsNoMoreThanTheBound(const WorkspaceAgentCodeServerProxy &proxy, qint64 message)
{
    // The bound is read from default options, so the check fits rigs that leave
    // maxWebSocketUnsentBytes unchanged.
    const QList<QWebSocket *> sides = relayedSockets(proxy);
    const qint64 bound = WorkspaceAgentCodeServerProxy::Options{}.maxWebSocketUnsentBytes;
    // Without any socket the answer is false. Otherwise a relay that had already ended would pass
    // the check without being measured.
    bool within = !sides.isEmpty();
    for (const QWebSocket *side : sides) {
        // A message is passed on whole, so the one that crosses the bound may exceed it by its
        // full size. For messages of 1 MiB that is 1048576 bytes, plus a margin of 1024.
        if (side->bytesToWrite() > bound + message + 1024) {
            qWarning() << "unsent" << side->bytesToWrite();
            // The loop goes on after a failure, so both sides' sizes reach the log if both are too
            // large.
            within = false;
        }
    }
    return within;
}

quint16 closedPort()
{
    // Port 0 lets the system choose a free port. The number is read while the probe still listens,
    // and after its end a connection attempt there is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // nothing listens there once probe is gone
}

} // namespace

// A test that needs a server builds its own Rig. Request counts and connection numbers therefore
// start afresh in each one, and absolute values such as "connection 2" can be compared.
class CodeServerProxyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The functions are called while the table is being built and the slot merely compares two
    // strings. Rules with different signatures can share one table this way.
    void pureRules_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        using P = WorkspaceAgentCodeServerProxy;
        const std::optional<QString> host = QStringLiteral("agent.example:9400");
        QTest::newRow("prefix plain") << P::publicPrefixFor("web", "/project/web/x") << "/project/web/";
        // A forwarded port gets a prefix of its own, including the port and a closing slash. The
        // next row shows the slash being added when the path stops at the number.
        QTest::newRow("prefix port forward")
            << P::publicPrefixFor("web", "/project/web/proxy/3000/api") << "/project/web/proxy/3000/";
        QTest::newRow("prefix port forward end")
            << P::publicPrefixFor("web", "/project/web/proxy/3000") << "/project/web/proxy/3000/";
        // What follows proxy/ must be digits to count as a port, so this path keeps the project's
        // prefix.
        QTest::newRow("prefix no digits") << P::publicPrefixFor("web", "/project/web/proxy/x/") << "/project/web/";
        // The slug has to match a whole path segment. "webx" begins with "web" but is another
        // project, so its port is not taken over.
        QTest::newRow("prefix port forward of a longer slug")
            << P::publicPrefixFor("web", "/project/webx/proxy/3000/") << "/project/web/";
        QTest::newRow("upstream stripped")
            << P::upstreamPathFor("web", "/project/web/static/app.js", true) << "/static/app.js";
        QTest::newRow("upstream base") << P::upstreamPathFor("web", "/project/web", true) << "/";
        QTest::newRow("upstream base slash") << P::upstreamPathFor("web", "/project/web/", true) << "/";
        // Just "/project/web" is cut off, so the second slash survives and the editor sees "//a"
        // as the client asked for it.
        QTest::newRow("upstream double slash") << P::upstreamPathFor("web", "/project/web//a", true) << "//a";
        QTest::newRow("upstream unstripped")
            << P::upstreamPathFor("web", "/project/web/static/app.js", false) << "/project/web/static/app.js";
        // With strip set, a path outside this project's prefix is still returned unchanged.
        QTest::newRow("upstream other project")
            << P::upstreamPathFor("web", "/project/webx/a", true) << "/project/webx/a";
        QTest::newRow("location absolute path")
            << P::rewriteLocationHeader("/project/web/", "/login", host) << "/project/web/login";
        // A leading "./" is resolved against the prefix, and the query stays attached.
        QTest::newRow("location dot") << P::rewriteLocationHeader("/project/web/", "./a?b=1", host)
                                      << "/project/web/a?b=1";
        // A location already under the prefix is left alone. Without this rule it would become
        // "/project/web/project/web/x".
        QTest::newRow("location under prefix")
            << P::rewriteLocationHeader("/project/web/", "/project/web/x", host) << "/project/web/x";
        // The prefix goes between host and path because the address names the public host. Query
        // and fragment are kept.
        QTest::newRow("location public host")
            << P::rewriteLocationHeader("/project/web/", "http://agent.example:9400/a/b?q=1#f", host)
            << "http://agent.example:9400/project/web/a/b?q=1#f";
        // The host matches without its port and regardless of case, and comes out in lower case.
        QTest::newRow("location public host name only")
            << P::rewriteLocationHeader("/project/web/", "https://AGENT.example/", host)
            << "https://agent.example/project/web/";
        QTest::newRow("location other host")
            << P::rewriteLocationHeader("/project/web/", "https://other/a", host) << "https://other/a";
        // A plain relative location needs no change, as the browser resolves it against a page
        // that is already below the prefix.
        QTest::newRow("location relative") << P::rewriteLocationHeader("/project/web/", "login", host) << "login";
        // Without a public host the proxy cannot tell that this address is its own, so it stays as
        // it is.
        QTest::newRow("location without public host")
            << P::rewriteLocationHeader("/project/web/", "http://agent.example:9400/a", std::nullopt)
            << "http://agent.example:9400/a";
        // The folder is trimmed before it is encoded: the outer spaces vanish and the inner one
        // becomes %20.
        QTest::newRow("folder redirect") << P::browserWorkspaceFolderLocation("web", " /work/a b ")
                                         << "/project/web/?folder=%2Fwork%2Fa%20b";
        // An existing query is passed on as it is, even though it names no folder. The folder is
        // added just when there is no query and the path is the root or empty.
        QTest::newRow("query kept") << P::upstreamQueryFor(QStringLiteral("a=1"), u"/", kFolder).value() << "a=1";
        QTest::newRow("query added") << P::upstreamQueryFor(std::nullopt, u"", kFolder).value()
                                     << "folder=" + QString::fromLatin1(kEncodedFolder);
        QTest::newRow("query none below root")
            << P::upstreamQueryFor(std::nullopt, u"/x", kFolder).value_or("none") << "none";
    }
    void pureRules()
    {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    void folderQueryMatching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("matches");
        QTest::newRow("folder") << "folder=%2Fw%2Fa"
                                << "/w/a" << true;
        QTest::newRow("workspace") << "workspace=/w/a"
                                   << "/w/a" << true;
        // The folder parameter decides even when a matching workspace parameter stands before it.
        QTest::newRow("folder wins over workspace") << "workspace=/w/a&folder=/w/b"
                                                    << "/w/a" << false;
        // Both sides are trimmed after decoding, so the encoded spaces of the query and the
        // leading space of the folder do not count.
        QTest::newRow("trimmed") << "folder=%20/w/a%20"
                                 << " /w/a" << true;
        QTest::newRow("other folder") << "folder=/w/b"
                                      << "/w/a" << false;
        QTest::newRow("empty value") << "folder="
                                     << "/w/a" << false;
        // Decoding "%2525" once gives "%25", which equals the folder's own text. The next row
        // makes sure that a second decoding, down to "%", does not happen.
        QTest::newRow("percent decoded once") << "folder=%2Fw%2F100%2525"
                                              << "/w/100%25" << true;
        QTest::newRow("percent not twice") << "folder=%2Fw%2F100%2525"
                                           << "/w/100%" << false;
        QTest::newRow("no query") << ""
                                  << "/w/a" << false;
    }
    void folderQueryMatching()
    {
        QFETCH(QString, query);
        QFETCH(QString, folder);
        QFETCH(bool, matches);
        QCOMPARE(WorkspaceAgentCodeServerProxy::matchesWorkspaceFolderQuery(query, folder), matches);
    }

    void injectedScriptKeepsTheFolderInsideItsString()
    {
        // The folder name holds what could end a script early: a closing tag, a quotation mark and
        // U+2028, which older JavaScript engines treat as a line end inside a string.
        const QString folder = QStringLiteral("/w/</script><script>alert(1)</script>\u2028\"x");
        const QString page = WorkspaceAgentCodeServerProxy::injectWorkspaceFolderBootstrap(
            QStringLiteral("<html><head><title>t</title></head></html>"), folder);
        // The script comes directly after the opening head tag, ahead of the title and of anything
        // the page loads.
        QVERIFY(page.startsWith(QStringLiteral("<html><head><script id=\"cv-workspace-folder-bootstrap\">")));
        QCOMPARE(page.count(QStringLiteral("</script>")), 1);
        QVERIFY(!page.contains(QChar(0x2028)));
        QVERIFY(page.contains(QStringLiteral("\\u003c/script\\u003e")));
        QVERIFY(page.contains(QStringLiteral("\\\"x")));
        // A page without a head tag offers no place for the script and is returned unchanged.
        QCOMPARE(WorkspaceAgentCodeServerProxy::injectWorkspaceFolderBootstrap(QStringLiteral("<html></html>"), folder),
                 QStringLiteral("<html></html>"));
    }

    void upstreamFieldsInTheirOrder()
    {
        Rig rig;
        // The list mixes fields that are replaced, passed on and dropped. Connection, Te and
        // Forwarded do not go upstream, nor do the second Origin and the second
        // X-Forwarded-Prefix, while both Cookie fields stay in their places.
        Headers headers{{"Host", "agent.local:9400"},
                        {"Accept-Encoding", "gzip, br"},
                        {"Connection", "keep-alive"},
                        {"X-Forwarded-Host", "public.example, inner"},
                        {"Cookie", "a=1"},
                        {"X-Forwarded-Prefix", "/elsewhere/"},
                        {"Forwarded", "for=1.2.3.4"},
                        {"Origin", "http://agent.local:9400"},
                        {"Cookie", "b=2"},
                        {"origin", "http://second.example"},
                        {"X-Forwarded-Proto", "HTTPS"},
                        {"x-forwarded-prefix", "/again/"},
                        {"Te", "trailers"}};
        // The target must arrive byte for byte. Even %41, which is just the letter A, is not
        // decoded and written anew.
        rig.send("GET", "/project/web/static/a%2Fb%20c.js?x=%41", headers);
        QCOMPARE(rig.editor.requests.size(), 1);
        // Host and X-Forwarded-Host move to the end. Of "public.example, inner" the first name is
        // kept, and HTTPS is lower-cased. Accept-Encoding becomes identity, asking the editor for
        // a body that can be read as text.
        const FakeEditor::Seen &seen = rig.editor.requests.first();
        QCOMPARE(seen.target, QByteArray("/static/a%2Fb%20c.js?x=%41"));
        const QByteArray port = QByteArray::number(rig.editor.port());
        // A field the proxy sets stays at the place of its first occurrence, once.
        const QStringList expected = {"accept-encoding: identity",
                                      "cookie: a=1",
                                      "x-forwarded-prefix: /project/web/",
                                      "origin: http://127.0.0.1:" + QString::fromLatin1(port),
                                      "cookie: b=2",
                                      "x-forwarded-proto: https",
                                      "host: 127.0.0.1:" + QString::fromLatin1(port),
                                      "x-forwarded-host: public.example"};
        // The whole list is compared, so an additional field fails the test just as a missing one
        // does.
        QCOMPARE(fieldLines(seen.headers), expected);
    }

    // One proxy serves every project's editor: each is asked with its own address, also when
    // requests for them alternate.
    void eachEditorIsAskedWithItsOwnAddress()
    {
        Rig rig;
        FakeEditor other;
        const CodeServerProxyTarget first = rig.front.target;
        // Slug and folder equal those of the first target and just the port differs, so anything
        // remembered by project name alone would send requests to the wrong editor.
        const CodeServerProxyTarget second{QStringLiteral("web"), other.port(), kFolder};
        // The order first, second, second, first covers a change of editor, a repeat and a return
        // to an earlier one. Each editor ends up with two requests.
        for (const CodeServerProxyTarget &target : {first, second, second, first}) {
            rig.front.target = target;
            QCOMPARE(rig.send("GET", "/project/web/a.js").status, 200);
        }
        for (FakeEditor *editor : {&rig.editor, &other}) {
            QCOMPARE(editor->requests.size(), 2);
            const QByteArray address = "127.0.0.1:" + QByteArray::number(editor->port());
            for (const FakeEditor::Seen &seen : editor->requests) {
                QCOMPARE(seen.headers.value("host").value_or("none"), address);
                QCOMPARE(seen.headers.value("origin").value_or("none"), "http://" + address);
            }
        }
    }

    void requestsGoUpstreamAsRouted_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("upstream");
        QTest::addColumn<QByteArray>("prefix");
        // A POST to the start page is not redirected. The folder is added to the upstream query
        // instead.
        QTest::newRow("post root gets the folder") << QByteArray("POST") << QByteArray("/project/web/")
                                                   << "/?folder=" + kEncodedFolder << QByteArray("/project/web/");
        QTest::newRow("matching folder kept") << QByteArray("GET") << "/project/web/?folder=" + kEncodedFolder
                                              << "/?folder=" + kEncodedFolder << QByteArray("/project/web/");
        QTest::newRow("workspace parameter kept")
            << QByteArray("GET") << QByteArray("/project/web/?workspace=/work/web%20app")
            << QByteArray("/?workspace=/work/web%20app") << QByteArray("/project/web/");
        // The path is stripped of the project's prefix only, while the announced prefix includes
        // the port. The forwarded application can build links from it that lead back to itself.
        QTest::newRow("port forward") << QByteArray("GET") << QByteArray("/project/web/proxy/3000/api")
                                      << QByteArray("/proxy/3000/api") << QByteArray("/project/web/proxy/3000/");
        // A path that came without the project's prefix goes on unchanged, yet the editor is still
        // told the project's public prefix.
        QTest::newRow("not stripped") << QByteArray("GET") << QByteArray("/stable-abc/static/x.js")
                                      << QByteArray("/stable-abc/static/x.js") << QByteArray("/project/web/");
    }
    void requestsGoUpstreamAsRouted()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, upstream);
        QFETCH(QByteArray, prefix);
        Rig rig;
        const ClientResponse answer = rig.send(method, target, {}, method == "POST" ? "{}" : "");
        QCOMPARE(answer.status, 200);
        QCOMPARE(rig.editor.requests.size(), 1);
        QCOMPARE(rig.editor.requests.first().target, upstream);
        // Together with the count above this shows that one client request caused one upstream
        // request with the same method.
        QCOMPARE(rig.editor.requests.first().method, method);
        QCOMPARE(rig.editor.requests.first().headers.value("x-forwarded-prefix").value_or("none"), prefix);
        if (method == "POST")
            QCOMPARE(rig.editor.requests.first().body, QByteArray("{}"));
    }

    // Only the project's own start page, asked for by GET or HEAD under the project's prefix
    // and not for the folder already, is sent to the folder.
    void folderRedirectIsForTheStartPageOnly_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("redirects");
        QTest::newRow("base") << "GET"
                              << "/project/web" << true << kFolder << true;
        QTest::newRow("base slash") << "GET"
                                    << "/project/web/" << true << kFolder << true;
        // The method is compared without regard to case.
        QTest::newRow("head in lower case") << "head"
                                            << "/project/web/" << true << kFolder << true;
        QTest::newRow("post") << "POST"
                              << "/project/web/" << true << kFolder << false;
        // Two slashes make a different path from the start page, although the first of them ends
        // the prefix.
        QTest::newRow("two slashes") << "GET"
                                     << "/project/web//" << true << kFolder << false;
        QTest::newRow("longer slug") << "GET"
                                     << "/project/webx" << true << kFolder << false;
        QTest::newRow("a file") << "GET"
                                << "/project/web/a" << true << kFolder << false;
        QTest::newRow("not under the prefix") << "GET"
                                              << "/project/web/" << false << kFolder << false;
        // A blank folder is empty once trimmed, so there is nothing to redirect to.
        QTest::newRow("no folder") << "GET"
                                   << "/project/web/" << true << QString(" ") << false;
    }
    void folderRedirectIsForTheStartPageOnly()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, strip);
        QFETCH(QString, folder);
        QFETCH(bool, redirects);
        // Without a query the table's column decides.
        QCOMPARE(WorkspaceAgentCodeServerProxy::shouldRedirectBrowserToWorkspaceFolder(method, "web", path,
                                                                                       std::nullopt, strip, folder),
                 redirects);
        // Asked for the folder already, the page is served.
        const QString query = QStringLiteral("folder=") + QString::fromLatin1(kEncodedFolder);
        // This holds for every row, whatever its column says. If the page were redirected again
        // after the browser followed the redirect, the browser would loop.
        QVERIFY(!WorkspaceAgentCodeServerProxy::shouldRedirectBrowserToWorkspaceFolder(method, "web", path, query,
                                                                                       strip, folder));
    }

    void browserIsSentToTheFolderFirst()
    {
        Rig rig;
        const ClientResponse answer = rig.send("GET", "/project/web/");
        QCOMPARE(answer.status, 302);
        // The location is a path without a host, so it fits whatever address the browser used.
        QCOMPARE(answer.headers.value("location").value_or(QByteArray()), "/project/web/?folder=" + kEncodedFolder);
        QVERIFY(answer.body.isEmpty());
        // The proxy answers by itself; the editor is not asked until the browser returns with the
        // folder in its query.
        QVERIFY(rig.editor.requests.isEmpty());
    }

    void redirectsOfTheEditorAreRewritten()
    {
        Rig rig;
        // Two Location fields test two forms at once: a plain path, and a full address whose host
        // equals the Host that the client sends below.
        rig.editor.answers["/go"] = FakeEditor::answer(302,
                                                       "Location: /login?next=1\r\n"
                                                       "Location: http://agent.local:9400/x#f\r\n",
                                                       "");
        const ClientResponse answer = rig.send("GET", "/project/web/go", {{"Host", "agent.local:9400"}});
        QCOMPARE(answer.status, 302);
        QCOMPARE(answer.headers.values("location"),
                 (QList<QByteArray>{"/project/web/login?next=1", "http://agent.local:9400/project/web/x#f"}));
        QCOMPARE(rig.editor.requests.size(), 1); // not followed
    }

    void bootstrapScriptOnlyWhenDue_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("injected");
        // The accented letter takes two bytes in UTF-8, so a page that was decoded and encoded
        // wrongly on its way would show it.
        const QByteArray page = "<html><head></head><body>é</body></html>";
        // Reached without the "/project/" path (by the referrer), so no folder redirect comes first.
        QTest::newRow("start page") << QByteArray("/?x=1") << QByteArray("text/html; charset=utf-8") << page << true;
        // The address already names the folder, so the script would have nothing to add.
        QTest::newRow("matching folder") << "/?folder=" + kEncodedFolder << QByteArray("text/html") << page << false;
        QTest::newRow("not html") << QByteArray("/?x=1") << QByteArray("application/json") << page << false;
        QTest::newRow("no head") << QByteArray("/?x=1") << QByteArray("text/html") << QByteArray("<html></html>")
                                 << false;
        // A POST is not redirected, so the page can arrive while the browser's address still lacks
        // the folder. The script is due in that case.
        QTest::newRow("post to the editor root")
            << QByteArray("/project/web/") << QByteArray("text/html") << page << true;
        QTest::newRow("below root") << QByteArray("/project/web/index.html") << QByteArray("text/html") << page
                                    << false;
        // The page stored uncompressed inside gzip: its "<head>" is there to be found, and its
        // frame is no UTF-8. Either would spoil it: what the browser gets must be these bytes.
        const QByteArray gzipped = QByteArray::fromHex(
            "1f8b0800000000000403012900d6ff3c68746d6c3e3c686561643e3c2f686561643e3c626f64793ec3a93c2f626f64793e3c2f68"
            "746d6c3e47f4373c29000000");
        // The content type carries a line end and a second field. It is placed unchanged into the
        // answer's head and becomes a Content-Encoding field there.
        QTest::newRow("gzip-compressed start page")
            << QByteArray("/?x=1") << QByteArray("text/html\r\nContent-Encoding: gzip") << gzipped << false;
        // Identity means that no encoding was applied, so the page counts as readable text and
        // gets the script.
        QTest::newRow("identity-encoded start page")
            << QByteArray("/?x=1") << QByteArray("text/html\r\nContent-Encoding: identity") << page << true;
    }
    void bootstrapScriptOnlyWhenDue()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, page);
        QFETCH(bool, injected);
        Rig rig;
        const QByteArray answer = FakeEditor::answer(200, "Content-Type: " + contentType + "\r\n", page);
        // Answers are keyed by the path without its query, so "/?x=1" and the folder query both
        // get this one.
        rig.editor.answers["/"] = answer;
        rig.editor.answers["/index.html"] = answer;
        // Read the raw answer: its Content-Length must be that of the body actually sent.
        LoopbackClient client(rig.server.port());
        QVERIFY(client.connected());
        // A GET of this target would be answered with the folder redirect, so this row has to use
        // POST.
        const QByteArray method = target == "/project/web/" ? "POST" : "GET";
        // Connection: close makes the server end the connection after its answer, and that end is
        // the sign below that all bytes have arrived.
        client.send(method + ' ' + target +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(client.closedByServer(5000));
        const QByteArray raw = client.received;
        platform::http::ResponseParser parser("GET", {});
        QVERIFY(parser.feed(raw));
        QVERIFY(parser.isComplete());
        const ClientResponse got = parser.takeResponse();
        // Injecting the script makes the body longer. If the editor's length were passed on, the
        // browser would cut the page short.
        QCOMPARE(got.headers.value("content-length").value_or(QByteArray()), QByteArray::number(got.body.size()));
        QCOMPARE(got.body.contains("cv-workspace-folder-bootstrap"), injected);
        QCOMPARE(got.body.contains("é"), page.contains("é"));
        // Without the script the body must be the editor's bytes exactly, which matters most for
        // the compressed row.
        if (!injected)
            QCOMPARE(got.body, page);
    }

    void bytesPassUnchanged()
    {
        Rig rig;
        // The length is given because the data contains zero bytes; read as a C string it would
        // end after three. The proxy cannot have unpacked it, since 12 bytes like these hold no
        // complete stream.
        const QByteArray gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xfe", 12);
        // The body comes in two chunks of 5 and 7 bytes, which the client must get as the 12 bytes
        // without chunk heads. The comma in the second cookie shows whether repeated fields are
        // joined or split.
        rig.editor.answers["/blob"] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
            "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2, c=3\r\nTransfer-Encoding: chunked\r\n"
            "\r\n5\r\n" +
            gz.left(5) + "\r\n7\r\n" + gz.mid(5) + "\r\n0\r\n\r\n";
        const ClientResponse answer = rig.send("GET", "/project/web/blob", {{"Accept-Encoding", "gzip"}});
        QCOMPARE(answer.body, gz);
        QCOMPARE(answer.headers.values("set-cookie"), (QList<QByteArray>{"a=1; Path=/", "b=2, c=3"}));
        QCOMPARE(answer.headers.value("content-encoding").value_or(QByteArray()), QByteArray("gzip"));
        // The editor's chunking ends at the proxy, so its field must not describe the body sent to
        // the client.
        QVERIFY(!answer.headers.contains("transfer-encoding"));
        // The client's gzip is replaced by identity. An editor that compresses all the same still
        // gets its encoding passed through.
        QCOMPARE(rig.editor.requests.first().headers.values("accept-encoding"), QList<QByteArray>{"identity"});
    }

    // An answer without a length ends with the editor's connection; one larger than a read
    // arrives in several, and the end of the stream is what completes it.
    void answerEndingWithTheConnectionArrivesWhole()
    {
        Rig rig;
        // 102400 bytes of repeating letters. The period of 26 fits no power of two, so a lost
        // block shifts the pattern: dropping 65536 bytes moves it by 16 letters.
        QByteArray body(100 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char('a' + i % 26);
        rig.editor.answers["/long"] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
        for (int round = 0; round < 2; ++round) { // the ended connection is not used again
            const ClientResponse answer = rig.send("GET", "/project/web/long");
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body.size(), body.size());
            QVERIFY(answer.body == body);
        }
        // One connection per round, because the end of such an answer is the end of its
        // connection.
        QCOMPARE(rig.editor.connections, 2);
    }

    void headAnswersCarryTheLengthOfTheGet_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("upstreamMethod");
        QTest::addColumn<bool>("injected");
        // A HEAD for a file is passed on as HEAD, and the length comes straight from the editor.
        QTest::newRow("editor file") << QByteArray("/project/web/app.js") << QByteArray("HEAD") << false;
        // Whether the start page gets the script depends on its body, so the page is fetched.
        QTest::newRow("start page") << QByteArray("/?x=1") << QByteArray("GET") << true;
        // With the folder in the query no script is due, so the body is not needed and HEAD is
        // enough.
        QTest::newRow("start page with its folder") << "/?folder=" + kEncodedFolder << QByteArray("HEAD") << false;
    }
    void headAnswersCarryTheLengthOfTheGet()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, upstreamMethod);
        QFETCH(bool, injected);
        Rig rig;
        // The editor's connection is kept: its HEAD answer ends with the head, whatever length
        // it announces, so the GET after it gets an answer of its own on the same connection.
        rig.editor.keepOpen = true;
        const QByteArray page = "<html><head></head><body>" + QByteArray(1000, 'x') + "</body></html>";
        const QByteArray get = FakeEditor::answer(200, "Content-Type: text/html\r\n", page);
        // Cuts the GET answer behind its blank line, the 4 being the length of that line's two
        // line ends. The head still announces the full page, as an answer to HEAD does.
        const QByteArray head = get.left(get.indexOf("\r\n\r\n") + 4);
        const QByteArray path = target.startsWith("/project/web/") ? "/app.js" : "/";
        // The scripted answer fits the method the proxy is expected to use. Where it fetches the
        // page with GET, the editor must supply the body too.
        rig.editor.answers[path] = upstreamMethod == "GET" ? get : head;
        LoopbackClient client(rig.server.port());
        QVERIFY(client.connected());
        client.send("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QVERIFY(client.closedByServer(5000));
        const QByteArray raw = client.received;
        QCOMPARE(rig.editor.requests.first().method, upstreamMethod);
        QVERIFY2(raw.endsWith("\r\n\r\n"), raw.constData()); // no body
        // The parser has to know that the request was a HEAD. Otherwise it would wait for the body
        // that Content-Length announces.
        platform::http::ResponseParser parser("HEAD", {});
        QVERIFY(parser.feed(raw));
        const ClientResponse got = parser.takeResponse();
        QCOMPARE(got.status, 200);
        const qint64 length = got.headers.value("content-length").value_or(QByteArray()).toLongLong();
        // For the injected page this just shows that the script was counted. The exact number is
        // checked by the GET below.
        if (injected)
            QVERIFY(length > page.size());
        else
            QCOMPARE(length, qint64(page.size()));
        // The GET of the same target answers exactly that many bytes.
        rig.editor.answers[path] = get;
        QCOMPARE(qint64(rig.send("GET", target).body.size()), length);
        QCOMPARE(rig.editor.requests.size(), 2);
        // Both upstream requests used connection 1. Had the proxy waited for a body after the
        // HEAD, or counted one, the connection could not have served the GET.
        QCOMPARE(rig.editor.requests.last().connection, 1);
    }

    void upstreamConnectionsAreReused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QList<QByteArray>>("methods");
        QTest::addColumn<QList<int>>("connections"); // the editor's connection of each request
        const QByteArray keep = FakeEditor::answer(200, "", "ok");
        const QList<QByteArray> gets{"GET", "GET", "GET"};
        QTest::newRow("kept open") << keep << gets << QList<int>{1, 1, 1};
        // An answer that asks for closing makes its connection unfit for reuse, so each GET opens
        // another: 1, 2, 3.
        QTest::newRow("editor asks to close")
            << FakeEditor::answer(200, "Connection: close\r\n", "ok") << gets << QList<int>{1, 2, 3};
        // HTTP/1.0 closes after an answer unless told otherwise, so these connections are not kept
        // either.
        QTest::newRow("http/1.0 answer") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok") << gets
                                         << QList<int>{1, 2, 3};
        // The surplus bytes look like an answer. On a kept connection they would be taken as the
        // reply to the next request, so the connection is given up.
        QTest::newRow("bytes beyond the answer")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n\r\n") << gets
            << QList<int>{1, 2, 3};
        // A request that must not be sent twice never goes over a connection the editor may
        // have closed meanwhile; its own connection serves later requests.
        QTest::newRow("post on a new connection")
            << keep << QList<QByteArray>{"GET", "POST", "POST", "GET"} << QList<int>{1, 2, 3, 3};
    }
    // The editor is willing to keep its connections, so whether one is used again depends on the
    // scripted answer and the method.
    void upstreamConnectionsAreReused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<QByteArray>, methods);
        QFETCH(QList<int>, connections);
        Rig rig;
        rig.editor.keepOpen = true;
        rig.editor.answers["/x"] = answer;
        for (const QByteArray &method : methods) {
            const ClientResponse got = rig.send(method, "/project/web/x", {}, method == "POST" ? "{}" : "");
            QCOMPARE(got.status, 200);
            // The body is checked on every round, as leftovers of an earlier answer would show
            // here first.
            QCOMPARE(got.body, QByteArray("ok"));
        }
        QList<int> seen;
        for (const FakeEditor::Seen &request : std::as_const(rig.editor.requests))
            seen.append(request.connection);
        QCOMPARE(seen, connections); // and each request reached the editor once
    }

    // A name with a space before its colon was framing to the lenient parser and an unknown
    // field to the proxy, which sent it on beside its own length: an editor that read it as
    // chunked took the rest of the body for the next request on the pooled connection.
    void spacedFramingFieldNeverReachesTheEditor()
    {
        Rig rig;
        rig.editor.keepOpen = true;
        // Leaves one idle connection in the pool, which the last request of this test must find
        // unharmed.
        QCOMPARE(rig.send("GET", "/project/web/x").status, 200); // a pooled connection now
        // Read as chunked data, the first line ends a body and the rest is a second request. Read
        // as one chunk, all of it is plain content. The two readings must not meet on one
        // connection.
        const QByteArray smuggled = "0\r\n\r\nGET /evil HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        LoopbackClient attacker(rig.server.port());
        QVERIFY(attacker.connected());
        // The chunk size is written in hexadecimal: the inner text has 44 bytes, so the line says
        // 2c. The space before the colon in the Transfer-Encoding line is the point of the test.
        attacker.send("POST /project/web/x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding : chunked\r\n\r\n" +
                      QByteArray::number(smuggled.size(), 16) + "\r\n" + smuggled + "\r\n0\r\n\r\n");
        QVERIFY(attacker.closedByServer(5000));
        const QByteArray raw = attacker.received;
        // The server refuses the request with 400 and closes, so the proxy has nothing to pass on.
        QVERIFY2(raw.startsWith("HTTP/1.1 400 "), raw.constData());
        // Makes a stray request visible: had /evil reached the editor, the next client would
        // receive this 302 instead of its own answer.
        rig.editor.answers["/evil"] = FakeEditor::answer(302, "Location: https://evil.example/\r\n", "");
        const ClientResponse next = rig.send("GET", "/project/web/x");
        QCOMPARE(next.status, 200);
        QCOMPARE(next.body, QByteArray("ok"));
        // The two plain GETs are all the editor saw, both on connection 1. The refused POST
        // neither reached it nor cost the pool its connection.
        QCOMPARE(rig.editor.requests.size(), 2);
        for (const FakeEditor::Seen &seen : std::as_const(rig.editor.requests)) {
            QCOMPARE(seen.method, QByteArray("GET"));
            QCOMPARE(seen.connection, 1);
        }
    }

    // An answer the lenient parser would take is no answer: the client gets the proxy's own,
    // and the connection it came on serves nobody after.
    void unsoundAnswerFailsAndItsConnectionIsDropped_data()
    {
        // Each row departs from a well-formed answer in one respect, so a failing row names the
        // rule that was lost.
        QTest::addColumn<QByteArray>("answer");
        // Two digits still read as a number but are no HTTP status. If accepted, the answer would
        // carry its Location to the client.
        QTest::newRow("status of two digits")
            << QByteArray("HTTP/1.1 30 X\r\nLocation: /evil\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("space before the colon")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\nContent-Length: 2\r\n\r\nok");
        // The lines end in a line feed without a carriage return, which the strict reading does
        // not take as a line end.
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok");
        QTest::newRow("other version letters") << QByteArray("HXYZ/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }
    void unsoundAnswerFailsAndItsConnectionIsDropped()
    {
        QFETCH(QByteArray, answer);
        LogCapture logs;
        Rig rig;
        rig.editor.keepOpen = true;
        rig.editor.answers["/bad"] = answer;
        const ClientResponse refused = rig.send("GET", "/project/web/bad");
        // The client gets the proxy's 502 and its own text, with nothing of the editor's answer
        // mixed in.
        QCOMPARE(refused.status, 502);
        QCOMPARE(refused.body, QByteArray("Code-Server nicht erreichbar."));
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgentProxy] HTTP proxy failed")));
        QCOMPARE(rig.send("GET", "/project/web/x").body, QByteArray("ok"));
        QCOMPARE(rig.editor.requests.size(), 2);
        // The request after the failure went over connection 2, although the editor had kept
        // connection 1 open.
        QCOMPARE(rig.editor.requests.last().connection, 2);
    }

    void requestsInFlightNeverShareAConnection()
    {
        Rig rig;
        rig.editor.keepOpen = true;
        // The editor records requests but leaves them unanswered until release(), so both are
        // certain to be under way together.
        rig.editor.hold = true;
        const auto request = [&](QByteArray target) {
            return platform::http::exchange(
                QHostAddress::LocalHost, rig.server.port(),
                ClientRequest{"GET", target, {{"Host", "127.0.0.1:" + QByteArray::number(rig.server.port())}}, {}});
        };
        // A QCoro task starts running when it is called, so both requests are sent before either
        // is awaited.
        QCoro::Task<ClientResponse> first = request("/project/web/a");
        QCoro::Task<ClientResponse> second = request("/project/web/b");
        QTRY_COMPARE(rig.editor.requests.size(), 2);
        QCOMPARE(rig.editor.connections, 2);
        // Two requests on one connection would have to wait for each other, or could receive each
        // other's answers.
        QVERIFY(rig.editor.requests.at(0).connection != rig.editor.requests.at(1).connection);
        rig.editor.release();
        QCOMPARE(awaitTask(std::move(first)).status, 200);
        QCOMPARE(awaitTask(std::move(second)).status, 200);
        // Both went back to the pool: the next two requests open nothing new.
        rig.send("GET", "/project/web/c");
        rig.send("GET", "/project/web/d");
        QCOMPARE(rig.editor.connections, 2);
    }

    void editorDownIsBadGateway()
    {
        LogCapture logs;
        Rig rig;
        // Replaces the port Rig has set. The connection attempt is refused, which the proxy must
        // turn into an answer for the client.
        rig.front.target.upstreamPort = closedPort();
        const ClientResponse answer = rig.send("GET", "/project/web/x");
        QCOMPARE(answer.status, 502);
        QCOMPARE(answer.body, QByteArray("Code-Server nicht erreichbar."));
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgentProxy] HTTP proxy failed")));

        // The WebSocket path reports the failure in its own way: the client's connection ends, and
        // the log has a separate message for it.
        QWebSocket ws;
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY(logs.contains(QStringLiteral("[WorkspaceAgentProxy] WebSocket proxy failed")));
    }

    void webSocketRelaysMessagesAndCloses()
    {
        Rig rig;
        QWebSocket ws;
        QStringList texts;
        QList<QByteArray> binaries;
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString &t) { texts.append(t); });
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [&](const QByteArray &b) { binaries.append(b); });
        // The query is there to show that it reaches the editor's handshake together with the
        // stripped path.
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket?a=1").arg(rig.server.port())));
        request.setRawHeader("Cookie", "s=1");
        ws.open(request);
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
        ws.sendTextMessage(QStringLiteral("hallo"));
        ws.sendBinaryMessage(QByteArray("\x00\x01", 2));
        // Text and binary messages are collected in separate lists, so both must be waited for,
        // and a message relayed as the wrong kind would never satisfy the condition.
        QVERIFY(QTest::qWaitFor([&] { return texts.size() == 1 && binaries.size() == 1; }, 5000));
        QCOMPARE(texts.first(), QStringLiteral("echo:hallo"));
        // The explicit length of 6 covers the four letters of "bin:" and two data bytes, one of
        // them zero.
        QCOMPARE(binaries.first(), QByteArray("bin:\x00\x01", 6));
        // The second recorded message, with true marking it as binary.
        QCOMPARE(rig.editor.messages.at(1), std::make_pair(QByteArray("\x00\x01", 2), true));

        QCOMPARE(rig.editor.handshakes.size(), 1);
        const FakeEditor::Seen &hs = rig.editor.handshakes.first();
        const QByteArray port = QByteArray::number(rig.editor.port());
        QCOMPARE(hs.target, QByteArray("/socket?a=1"));
        QCOMPARE(hs.headers.value("host").value_or(""), "127.0.0.1:" + port);
        QCOMPARE(hs.headers.value("origin").value_or(""), "http://127.0.0.1:" + port);
        QCOMPARE(hs.headers.value("x-forwarded-prefix").value_or(""), QByteArray("/project/web/"));
        QCOMPARE(hs.headers.value("cookie").value_or(""), QByteArray("s=1"));
        // The client sent no such field and the proxy does not invent one.
        QVERIFY(!hs.headers.contains("x-forwarded-host"));

        // The editor's close code reaches the client.
        ws.sendTextMessage(QStringLiteral("close:4001"));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 5000));
        // 4001 lies in the range the protocol leaves to applications, so it can only come from the
        // editor and is not a code set by a library on its own.
        QCOMPARE(int(ws.closeCode()), 4001);
        QCOMPARE(ws.closeReason(), QStringLiteral("bye"));
    }

    // Messages far larger than what a relay's connections buffer pass whole, both ways.
    void largeMessagesPassWhole()
    {
        Rig rig;
        QWebSocket ws;
        QList<QByteArray> binaries;
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, [&](const QByteArray &b) { binaries.append(b); });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
        // 3145735 bytes: the odd 7 keeps the size from being a multiple of any buffer size. Two in
        // a row show that the boundary between messages survives.
        const QByteArray message(3 * 1024 * 1024 + 7, 'l');
        ws.sendBinaryMessage(message);
        ws.sendBinaryMessage(message);
        QVERIFY(QTest::qWaitFor([&] { return binaries.size() == 2; }, 60000));
        // The answer is four bytes longer than the message. The second one is compared, since it
        // would be spoiled by an error at the end of the first.
        QCOMPARE(binaries.at(1), "bin:" + message);
    }

    // WebSockets leave the server's connection cap with their upgrade, so they have a cap of
    // their own: one more is refused before its editor is asked, and a closed one makes room.
    void webSocketRelaysHaveACapOfTheirOwn()
    {
        WorkspaceAgentCodeServerProxy::Options options;
        options.maxWebSocketRelays = 2;
        Rig rig(options);
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port()));
        QWebSocket first;
        QWebSocket second;
        // Each connection is waited for before the next is opened, so both slots are taken when
        // the third client asks.
        for (QWebSocket *ws : {&first, &second}) {
            ws->open(url);
            QVERIFY(QTest::qWaitFor([&] { return ws->state() == QAbstractSocket::ConnectedState; }, 5000));
        }
        QWebSocket third;
        // The final state alone would not tell a refused handshake from a connection that opened
        // and was closed at once. The flag does.
        bool thirdConnected = false;
        QObject::connect(&third, &QWebSocket::connected, [&] { thirdConnected = true; });
        third.open(url);
        QVERIFY(QTest::qWaitFor([&] { return third.state() == QAbstractSocket::UnconnectedState; }, 5000));
        QVERIFY(!thirdConnected);
        // Still two handshakes, so the third client was turned away before the editor was
        // contacted.
        QCOMPARE(rig.editor.handshakes.size(), 2);

        first.close();
        // The slot becomes free after the close has passed through the relay, not within close(),
        // so the count is polled.
        QTRY_COMPARE(rig.front.proxy.webSocketRelays(), 1);
        QWebSocket fourth;
        fourth.open(url);
        QVERIFY(QTest::qWaitFor([&] { return fourth.state() == QAbstractSocket::ConnectedState; }, 5000));
        QCOMPARE(rig.editor.handshakes.size(), 3);
    }

    // A client that sends faster than its editor reads is held back by TCP: the relay stops
    // reading the client while the editor's side has more than the bound to send.
    void relayHoldsBackASideWhileTheOtherDoesNotRead()
    {
        Rig rig;
        StalledEditor editor;
        // Points the proxy at the stalled editor; Rig's own editor takes no part in this test.
        rig.front.target.upstreamPort = editor.tcp.serverPort();
        QWebSocket ws;
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
        const QByteArray message(1024 * 1024, 'm');
        // The messages together must exceed what the system's buffers and the relay's bound can
        // take. With fewer, the client would get rid of everything and the next check would fail.
        for (int i = floodMessages(); i > 0; --i)
            ws.sendBinaryMessage(message);
        // Unsent bytes at the client prove that the pressure has travelled back through the relay.
        // The check after it proves that the relay did not store the data instead.
        QVERIFY2(settledBytesToWrite(ws) > 0, "the relay took everything the client sent");
        QVERIFY(relayHoldsNoMoreThanTheBound(rig.front.proxy, message.size()));
    }

    // The same the other way: an editor that sends to a client that does not read is held back,
    // also while the client's handshake is still under way.
    void relayHoldsBackTheEditorWhileTheClientDoesNotRead()
    {
        Rig rig;
        // A plain TCP socket writes the handshake by hand, because a QWebSocket would read the
        // answer by itself.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, rig.server.port());
        QVERIFY(client.waitForConnected(3000));
        client.write("GET /project/web/flood HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
        client.setReadBufferSize(1); // and never read: the system's buffers fill up
        QTRY_COMPARE(rig.editor.open.size(), 1);
        // Measured at the editor's end, as the editor is the sender this time.
        QVERIFY2(settledBytesToWrite(*rig.editor.open.first()) > 0, "the relay took everything the editor sent");
        QVERIFY(relayHoldsNoMoreThanTheBound(rig.front.proxy, 1024 * 1024));
        // Being held back must not end the relay; it is still counted.
        QCOMPARE(rig.front.proxy.webSocketRelays(), 1);
    }

    // A side that goes while the relay does not read it (the other side reads nothing) ends the
    // relay all the same, although nothing reads its connection that would learn of it: the
    // relay's slot and its buffers are not kept for good.
    void sideGoneWhileHeldEndsItsRelay_data()
    {
        QTest::addColumn<bool>("clientGoes");
        QTest::newRow("client, while its editor does not read") << true;
        QTest::newRow("editor, while its client does not read") << false;
    }
    void sideGoneWhileHeldEndsItsRelay()
    {
        QFETCH(bool, clientGoes);
        WorkspaceAgentCodeServerProxy::Options options;
        // Both times are set far below the 5 seconds waited at the end, so the relay has room for
        // several checks and one close time-out.
        options.webSocketHeldEndCheck = std::chrono::milliseconds(100);
        options.webSocketCloseTimeout = std::chrono::milliseconds(200);
        Rig rig(options);
        StalledEditor stalled;
        QWebSocket ws;
        QTcpSocket reader; // a client that never reads
        // The TCP socket of the side that will go. Either branch sets it, after the data has come
        // to a standstill.
        QTcpSocket *going = nullptr;
        if (clientGoes) {
            rig.front.target.upstreamPort = stalled.tcp.serverPort();
            ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
            QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
            const QByteArray message(1024 * 1024, 'm');
            for (int i = floodMessages(); i > 0; --i)
                ws.sendBinaryMessage(message);
            QVERIFY2(settledBytesToWrite(ws) > 0, "the relay took everything the client sent");
            // QWebSocket gives no access to its TCP socket, so it is looked up among its children.
            going = ws.findChild<QTcpSocket *>();
        } else {
            reader.connectToHost(QHostAddress::LocalHost, rig.server.port());
            QVERIFY(reader.waitForConnected(3000));
            reader.write("GET /project/web/flood HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         "Sec-WebSocket-Version: 13\r\n\r\n");
            reader.setReadBufferSize(1);
            QTRY_COMPARE(rig.editor.open.size(), 1);
            QVERIFY2(settledBytesToWrite(*rig.editor.open.first()) > 0, "the relay took everything the editor sent");
            going = rig.editor.open.first()->findChild<QTcpSocket *>();
            // The accepted socket may belong to the server and not to the WebSocket, so the
            // server's children are searched next. value(0) gives null for an empty list, which
            // the check below reports.
            if (!going) {
                const QList<QTcpSocket *> editorSockets = rig.editor.tcp.findChildren<QTcpSocket *>();
                going = editorSockets.value(0);
            }
        }
        // The relay must still be there, idle and held, or its end below would prove nothing.
        QCOMPARE(rig.front.proxy.webSocketRelays(), 1);

        QVERIFY(going);
        // The side ends on the TCP level, not through QWebSocket's close(), so the relay has to
        // find out without the WebSocket closing procedure.
        resetConnection(*going);
        QVERIFY(QTest::qWaitFor([&] { return rig.front.proxy.webSocketRelays() == 0; }, 5000));
        // The count alone could drop while the sockets stayed behind with their buffers, so these
        // must be gone too.
        QVERIFY(relayedSockets(rig.front.proxy).isEmpty());
    }

    // A side that never completes the close handshake (its close frame waits behind what it
    // does not read) is dropped after the close time-out, and the relay goes with it.
    void closeHandshakeThatNeverEndsIsCutShort()
    {
        WorkspaceAgentCodeServerProxy::Options options;
        options.webSocketCloseTimeout = std::chrono::milliseconds(200);
        // That is 1 GiB against the 24 MiB sent below, so the relay does not hold the client back.
        // The cast comes before the shift, so the shift is done in 64 bits.
        options.maxWebSocketUnsentBytes = qint64(1) << 30; // the relay takes all the client sends
        Rig rig(options);
        StalledEditor editor;
        rig.front.target.upstreamPort = editor.tcp.serverPort();
        QWebSocket ws;
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
        const QByteArray message(1024 * 1024, 'm');
        for (int i = 0; i < 24; ++i)
            ws.sendBinaryMessage(message);
        // With nothing left to send, the client's close frame is not stuck behind its own data.
        // The short wait after it gives the relay time to take in what is still in the system's
        // buffers.
        QVERIFY(QTest::qWaitFor([&] { return ws.bytesToWrite() == 0; }, 10000));
        QTest::qWait(200);
        ws.close();
        // The editor's side cannot answer the close, so only the time-out of 200 ms can end the
        // relay within these 3 seconds.
        QVERIFY(QTest::qWaitFor([&] { return rig.front.proxy.webSocketRelays() == 0; }, 3000));
        // The editor, reading at last, finds its connection gone.
        QVERIFY(editor.socket);
        // A size of 0 lifts the limit of one byte, so the waiting data can be drained.
        editor.socket->setReadBufferSize(0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Reading belongs inside the condition: the end of the connection shows up after
                // the data before it has been taken, and more data may arrive between two checks.
                editor.socket->readAll();
                return editor.socket->state() == QAbstractSocket::UnconnectedState;
            },
            5000));
    }

    void clientCloseCodeReachesTheEditor()
    {
        Rig rig;
        QWebSocket ws;
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/project/web/socket").arg(rig.server.port())));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000));
        // 4002 has no name in the enumeration and is therefore converted. It is an application
        // code like the 4001 used in the other direction.
        ws.close(QWebSocketProtocol::CloseCode(4002), QStringLiteral("done"));
        QVERIFY(QTest::qWaitFor([&] { return rig.editor.closeCodes.size() == 1; }, 5000));
        // The code arrives as the client gave it and is not replaced by the one for a normal end.
        QCOMPARE(rig.editor.closeCodes.first(), 4002);
    }
};

// Supplies main with an application object, whose event loop the waits above need. The moc include
// must follow the class, because it is defined in this .cpp file.
QTEST_MAIN(CodeServerProxyTest)
#include "tst_code_server_proxy.moc"
