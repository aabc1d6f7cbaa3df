/*
 * Tests how open-project links are parsed, kept pending by the service, and handed from a second
 * program start to the running one over a local socket. FakeReceiver feeds the service directly,
 * while talk() plays a raw client against the real receiver. The receiver answers from its event
 * loop, so the waiting side must either process events itself, as talk() does, or run on a helper
 * thread. Each listening test uses a socket path in its own temporary directory, which keeps tests
 * and running programs apart.
 */
#include "core/deeplink/corvane_deep_link_service.h"
#include "core/deeplink/corvane_open_project_deep_link.h"
#include "core/deeplink/deep_link_names.h"
#include "core/deeplink/deep_link_texts.h"
#include "core/deeplink/single_instance_deep_link_receiver.h"
#include "core/deeplink/single_instance_platform.h"
#include "support/await_task.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

using namespace core;

namespace {

// A receiver the test drives by hand.
class FakeReceiver : public DeepLinkReceiver
{
public:
    // Set this before initialize(); nullopt stands for a start without a link.
    std::optional<QString> initial;
    int initialAsked = 0;

    // Counts the calls, so a test can see how often the service asks for the initial link.
    QCoro::Task<std::optional<QString>> initialLink() override
    {
        ++initialAsked;
        co_return initial;
    }
    // Goes through the base class, so links delivered before anyone subscribes are kept there just
    // as with the real receiver.
    void deliver(const QString &link) { deliverLink(link); }
};

CorvaneOpenProjectDeepLink link(const QString &projectId, const std::optional<QString> &slug = std::nullopt)
{
    return CorvaneOpenProjectDeepLink{projectId, slug};
}

// Plays a second start of the program: connects, writes, and reads what comes back.
QByteArray talk(const QString &serverName, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // The text differs from both an accepted reply and an empty answer, so a failed connection
    // cannot pass for either of them.
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The receiver usually lives in this same thread, so its events must be processed here or it
    // would never read the request. The loop ends when the other side closes the connection, or
    // after 5 seconds.
    while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForReadyRead(20);
        answer += socket.readAll();
    }
    // Picks up bytes that came in together with the disconnect, after the last read in the loop.
    answer += socket.readAll();
    return answer;
}

} // namespace

// Makes the optional link known to Qt's meta-type system, which the data columns and QFETCH below
// rely on.
Q_DECLARE_METATYPE(std::optional<CorvaneOpenProjectDeepLink>)

class TestCorvaneDeepLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesOpenProjectLinks_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<std::optional<CorvaneOpenProjectDeepLink>>("expected");
        const std::optional<CorvaneOpenProjectDeepLink> none;
        // The target may stand as the host or as the path, because URLs with two, three, one or no
        // slashes after the scheme split differently.
        QTest::newRow("host form") << "application-corvane://open-project?projectId=p1&organizationSlug=acme"
                                   << std::optional(link("p1", QStringLiteral("acme")));
        QTest::newRow("path form, empty host")
            << "application-corvane:///open-project?projectId=p1" << std::optional(link("p1"));
        QTest::newRow("path form, no authority")
            << "application-corvane:/open-project?projectId=p1" << std::optional(link("p1"));
        QTest::newRow("path form, relative")
            << "application-corvane:open-project?projectId=p1" << std::optional(link("p1"));
        // Scheme and target are compared without regard to case. Parameter names are not, as the
        // row with "projectid" shows.
        QTest::newRow("target in capitals")
            << "application-corvane://OPEN-PROJECT?projectId=p1" << std::optional(link("p1"));
        QTest::newRow("path in capitals")
            << "application-corvane:/Open-Project?projectId=p1" << std::optional(link("p1"));
        QTest::newRow("scheme in capitals")
            << "Application-Corvane://open-project?projectId=p1" << std::optional(link("p1"));
        // The id is decoded first and trimmed afterwards: "%20%20p1%20" becomes "  p1 " and then
        // "p1".
        QTest::newRow("blanks around the id")
            << "application-corvane://open-project?projectId=%20%20p1%20" << std::optional(link("p1"));
        QTest::newRow("percent-encoded id")
            << "application-corvane://open-project?projectId=%70%31" << std::optional(link("p1"));
        // An empty or blank slug counts as no slug and the link stays valid. A slug with forbidden
        // characters, further down, makes the whole link invalid.
        QTest::newRow("empty slug") << "application-corvane://open-project?projectId=p1&organizationSlug="
                                    << std::optional(link("p1"));
        QTest::newRow("blank slug") << "application-corvane://open-project?projectId=p1&organizationSlug=%20"
                                    << std::optional(link("p1"));
        // Unknown parameters are dropped, so nothing of them reaches the parsed link.
        QTest::newRow("other parameters ignored")
            << "application-corvane://open-project?projectId=p1&next=https://evil.example" << std::optional(link("p1"));
        QTest::newRow("uuid id") << "application-corvane://open-project?projectId=0b5c6d1e-1f2a-4b3c-9d8e-7f6a5b4c3d2e"
                                 << std::optional(link("0b5c6d1e-1f2a-4b3c-9d8e-7f6a5b4c3d2e"));
        QTest::newRow("missing id") << "application-corvane://open-project?organizationSlug=acme" << none;
        QTest::newRow("blank id") << "application-corvane://open-project?projectId=%20" << none;
        QTest::newRow("id name in other case") << "application-corvane://open-project?projectid=p1" << none;
        QTest::newRow("other scheme") << "https://open-project?projectId=p1" << none;
        QTest::newRow("other target") << "application-corvane://open-workspace?projectId=p1" << none;
        // The path names the target whatever the host says.
        QTest::newRow("target as the path below a host")
            << "application-corvane://x/open-project?projectId=p1" << std::optional(link("p1"));
        // Values that would become a path, a query or markup further on.
        QTest::newRow("encoded slash in the id") << "application-corvane://open-project?projectId=..%2Fadmin" << none;
        QTest::newRow("dot-dot id") << "application-corvane://open-project?projectId=.." << none;
        // This decodes to "p1&x=1", which must be refused as an id. It must neither be split into
        // a second parameter nor be cut down to "p1".
        QTest::newRow("encoded ampersand") << "application-corvane://open-project?projectId=p1%26x%3D1" << none;
        QTest::newRow("markup in the slug")
            << "application-corvane://open-project?projectId=p1&organizationSlug=%3Cb%3E" << none;
        // Trimming only helps at the ends, so a blank within the id still makes it invalid.
        QTest::newRow("space inside the id") << "application-corvane://open-project?projectId=p%201" << none;
        // An id of 129 characters is over the limit, while the UUID above with its 36 is accepted.
        QTest::newRow("overlong id") << "application-corvane://open-project?projectId=" + QString(129, QLatin1Char('a'))
                                     << none;
    }

    void parsesOpenProjectLinks()
    {
        QFETCH(QString, uri);
        QFETCH(std::optional<CorvaneOpenProjectDeepLink>, expected);
        // In strict mode QUrl does not repair malformed input, so the parser is given the text as
        // the row states it.
        QCOMPARE(parseCorvaneOpenProjectDeepLink(QUrl(uri, QUrl::StrictMode)), expected);
    }

    void theLatestLinkStaysPendingUntilConsumed()
    {
        FakeReceiver receiver;
        receiver.initial = QStringLiteral("application-corvane://open-project?projectId=first");
        CorvaneDeepLinkService service(&receiver);
        // The service takes the initial link over during this call, so it must have finished
        // before the pending link is checked.
        awaitTask(service.initialize());
        // The link that started the app is pending before any screen exists.
        QCOMPARE(service.pendingOpenProject(), std::optional(link("first")));

        // The newer link replaces the one that nobody has consumed yet; the service holds a single
        // pending link, not a queue.
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=second"));
        // A link that is not an open-project link leaves the pending one alone.
        receiver.deliver(QStringLiteral("application-corvane://somewhere-else"));
        receiver.deliver(QStringLiteral("not a link"));
        QCOMPARE(service.consumePendingOpenProject(), std::optional(link("second")));
        // Consuming also clears the link, so the same project is not opened a second time.
        QCOMPARE(service.consumePendingOpenProject(), std::nullopt);
    }

    void everyLinkReachesTheHandlerAndStaysPending()
    {
        FakeReceiver receiver;
        CorvaneDeepLinkService service(&receiver);
        awaitTask(service.initialize());
        QCOMPARE(service.pendingOpenProject(), std::nullopt);
        QList<CorvaneOpenProjectDeepLink> handled;
        service.onOpenProject = [&](const CorvaneOpenProjectDeepLink &l) {
            // The link is recorded before the exception is thrown, so the list shows both calls,
            // the failing one included.
            handled << l;
            if (handled.size() == 1)
                throw std::runtime_error("window gone");
        };
        // The exception must stay inside the service. If it got out, it would leave deliver() and
        // end this test.
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=a"));
        // A failing handler does not end the subscription.
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=b&organizationSlug=o"));
        QCOMPARE(handled, (QList{link("a"), link("b", QStringLiteral("o"))}));
        // The handler does not consume: the main window does once it has acted.
        QCOMPARE(service.pendingOpenProject(), std::optional(link("b", QStringLiteral("o"))));
    }

    void initializingTwiceSubscribesOnce()
    {
        FakeReceiver receiver;
        CorvaneDeepLinkService service(&receiver);
        awaitTask(service.initialize());
        awaitTask(service.initialize());
        // The second initialize() asks for the initial link again but must not subscribe again.
        // With two subscriptions one delivery would be counted twice.
        int calls = 0;
        service.onOpenProject = [&](const CorvaneOpenProjectDeepLink &) { ++calls; };
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=a"));
        QCOMPARE(calls, 1);
        QCOMPARE(receiver.initialAsked, 2);
    }

    void theInitialLinkIsTheFirstDeepLinkArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("none") << QStringList{QStringLiteral("--workspace-mode")} << std::optional<QString>();
        // The flag in front is skipped, and the blanks around the link are trimmed away.
        QTest::newRow("after a flag") << QStringList{QStringLiteral("--workspace-mode"),
                                                     QStringLiteral(" application-corvane://open-project?projectId=a ")}
                                      << std::optional(
                                             QStringLiteral("application-corvane://open-project?projectId=a"));
        QTest::newRow("other scheme") << QStringList{QStringLiteral("https://example.com")} << std::optional<QString>();
        // The argument begins with the scheme's letters but names another scheme, so comparing
        // only the start of the text would not be enough.
        QTest::newRow("scheme as a prefix only")
            << QStringList{QStringLiteral("application-corvane-x://a")} << std::optional<QString>();
    }

    void theInitialLinkIsTheFirstDeepLinkArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, expected);
        // The link is taken from the arguments alone. Nothing listens on this name, because
        // listen() is not called.
        SingleInstanceDeepLinkReceiver receiver(arguments, {QStringLiteral("unused")});
        QCOMPARE(awaitTask(receiver.initialLink()), expected);
    }

    void aSecondStartHandsItsLinkOver()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        SingleInstanceDeepLinkReceiver receiver({}, {name});
        QVERIFY(receiver.listen());
        // The spy must be in place before the link is sent, or the signal would be missed.
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);

        // The line end completes the request and is not part of the link, as the comparison of the
        // signal argument shows.
        QCOMPARE(talk(name, "application-corvane://open-project?projectId=p1\n"), deep_link_names::acceptedReply);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("application-corvane://open-project?projectId=p1"));
    }

    void onlyADeepLinkIsTaken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("other scheme") << QByteArray("https://example.com/\n");
        QTest::newRow("a command") << QByteArray("--workspace-mode\n");
        QTest::newRow("empty line") << QByteArray("\n");
        // The line is well formed and starts like a valid link, so it is the length of more than
        // 5000 bytes that gets it refused.
        QTest::newRow("too long") << QByteArray("application-corvane://open-project?projectId=") +
                QByteArray(5000, 'a') + "\n";
        // Without a line end the receiver cannot know that the link is complete. Even a valid one
        // must then be dropped when the read limit runs out.
        QTest::newRow("no line end, then silence") << QByteArray("application-corvane://open-project?projectId=p1");
    }

    void onlyADeepLinkIsTaken()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        SingleInstanceDeepLinkReceiver::Options options{name};
        // Kept far below the 5 seconds that talk() waits, so the row without a line end is closed
        // by the receiver first.
        options.readTimeout = std::chrono::milliseconds(300);
        SingleInstanceDeepLinkReceiver receiver({}, options);
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        // Dropped without an answer, so the second start knows it was not taken.
        QCOMPARE(talk(name, bytes), QByteArray());
        // Gives a signal that is still on its way the chance to arrive before its absence is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(received.size(), 0);
    }

    void theSocketIsTheUsersAlone()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        SingleInstanceDeepLinkReceiver receiver({}, {name});
        QVERIFY(receiver.listen());
        const QFile::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(QFileInfo::exists(name));
        // Neither the group nor others may read or write the socket file. If they can, the failure
        // message shows the permission bits in hexadecimal.
        QVERIFY2(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)),
                 qPrintable(QString::number(int(permissions), 16)));

        int pair[2];
        // Both ends of the pair belong to this process, so the peer check must find the same user.
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QVERIFY(isSameUserPeer(pair[0]));
        ::close(pair[0]);
        ::close(pair[1]);
        // When the peer cannot be determined, as with this invalid descriptor, the answer must be
        // no.
        QVERIFY(!isSameUserPeer(-1));
    }

    void handOffNeedsARunningInstanceThatTakesTheLink()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        const QString linkText = QStringLiteral("application-corvane://open-project?projectId=p1");
        // Nobody listens: the second start goes on as a start of its own.
        QVERIFY(!SingleInstanceDeepLinkReceiver::handOff(name, linkText, std::chrono::milliseconds(500)));
        // Not a deep link: never sent.
        QVERIFY(!SingleInstanceDeepLinkReceiver::handOff(name, QStringLiteral("https://x"),
                                                         std::chrono::milliseconds(500)));

        // A stale socket file left by an instance that ended is taken over.
        {
            // Listens and then goes out of scope, like an instance that has ended.
            SingleInstanceDeepLinkReceiver first({}, {name});
            QVERIFY(first.listen());
        }
        QFile stale(name);
        // The first receiver may have removed its file when it was destroyed. A plain file then
        // takes its place, so listen() meets an existing path in either case.
        if (!stale.exists())
            QVERIFY(QFile(name).open(QIODevice::WriteOnly));
        SingleInstanceDeepLinkReceiver receiver({}, {name});
        QVERIFY(receiver.listen());
        QSignalSpy received(&receiver, &DeepLinkReceiver::linkReceived);
        // The receiver answers from the event loop, which the waiting hand-off does not run;
        // so the hand-off runs on a helper thread here, as it would in a process of its own.
        bool handedOver = false;
        // The lambda writes handedOver through a reference. It is read only after the thread has
        // finished, so the two threads do not touch it at the same time.
        std::unique_ptr<QThread> thread(QThread::create(
            [&] { handedOver = SingleInstanceDeepLinkReceiver::handOff(name, linkText, std::chrono::seconds(5)); }));
        thread->start();
        // This wait keeps the event loop running, which lets the receiver answer. A blocking wait
        // on the thread would hold the answer back until the hand-off timed out.
        QTRY_VERIFY(thread->isFinished());
        QVERIFY(handedOver);
        QCOMPARE(received.size(), 1);
    }

    void linksBeforeTheFirstSubscriberReachItInOrder()
    {
        FakeReceiver receiver;
        // Nobody has subscribed yet, so the receiver has to keep both links.
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=a"));
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=b"));
        CorvaneDeepLinkService service(&receiver);
        QList<CorvaneOpenProjectDeepLink> handled;
        service.onOpenProject = [&](const CorvaneOpenProjectDeepLink &l) { handled << l; };
        // Subscribing sets off the delivery of the kept links, so the handler has to be set before
        // this call.
        awaitTask(service.initialize());
        // One that arrives while the kept ones are still on their way comes after them.
        receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=c"));
        // The kept links may arrive through the event loop, so the comparison is repeated until
        // all three are there in the right order.
        QTRY_COMPARE(handled, (QList{link("a"), link("b"), link("c")}));
        // Links that were handed over must leave the waiting list, or a later subscriber could get
        // them again.
        QCOMPARE(receiver.waitingLinks(), QStringList());
    }

    void onlyTheNewestLinksWaitForASubscriber()
    {
        FakeReceiver receiver;
        // Delivers four links more than are kept, numbered from 0. The oldest four, 0 to 3, are
        // dropped, so the list starts at 4 and ends at kMaxWaitingLinks + 3.
        for (int i = 0; i < DeepLinkReceiver::kMaxWaitingLinks + 4; ++i)
            receiver.deliver(QStringLiteral("application-corvane://open-project?projectId=%1").arg(i));
        const QStringList waiting = receiver.waitingLinks();
        QCOMPARE(waiting.size(), DeepLinkReceiver::kMaxWaitingLinks);
        QCOMPARE(waiting.first(), QStringLiteral("application-corvane://open-project?projectId=4"));
        QCOMPARE(waiting.last(),
                 QStringLiteral("application-corvane://open-project?projectId=%1")
                     .arg(DeepLinkReceiver::kMaxWaitingLinks + 3));
    }

    // What a later start without a link, and one with a link, make of a running instance.
    void aLaterStartHandsItsRequestToTheRunningInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expectedLink");
        QTest::newRow("a link") << QStringList{QStringLiteral("application-corvane://open-project?projectId=p1")}
                                << QStringLiteral("application-corvane://open-project?projectId=p1");
        // A start without a link still has a request: the running instance should show its window.
        // The empty expected link selects that case.
        QTest::newRow("no link") << QStringList{QStringLiteral("--workspace-mode")} << QString();
    }

    void aLaterStartHandsItsRequestToTheRunningInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expectedLink);
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        SingleInstanceDeepLinkReceiver running({}, {name});
        QVERIFY(running.listen());
        QSignalSpy links(&running, &DeepLinkReceiver::linkReceived);
        QSignalSpy shows(&running, &SingleInstanceDeepLinkReceiver::showWindowRequested);

        // The running instance answers from its event loop; the later start waits in place, as
        // in a process of its own.
        SingleInstanceClaim claim = SingleInstanceClaim::listening;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // Created inside the thread that uses it, because Qt ties sockets and other objects to
            // the thread they are made in.
            SingleInstanceDeepLinkReceiver later(arguments, {name});
            claim = later.claim();
        }));
        thread->start();
        QTRY_VERIFY(thread->isFinished());
        QCOMPARE(claim, SingleInstanceClaim::handedOver);
        // The sum makes sure that just one of the two signals was sent, and the next check tells
        // which one it was.
        QTRY_COMPARE(links.size() + shows.size(), 1);
        QCOMPARE(shows.size(), expectedLink.isEmpty() ? 1 : 0);
        if (!expectedLink.isEmpty())
            QCOMPARE(links.at(0).at(0).toString(), expectedLink);
    }

    void aSocketSomebodyAnswersOnIsNeverTakenOver()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        SingleInstanceDeepLinkReceiver running({}, {name});
        QVERIFY(running.listen());
        QSignalSpy received(&running, &DeepLinkReceiver::linkReceived);

        SingleInstanceDeepLinkReceiver later({}, {name});
        // The path is in use by a receiver that is alive, so listening must fail. Taking the path
        // over would cut the running instance off from later links.
        QVERIFY(!later.listen());
        QVERIFY(!later.isListening());
        // The running instance still takes links.
        QCOMPARE(talk(name, "application-corvane://open-project?projectId=p2\n"), deep_link_names::acceptedReply);
        QTRY_COMPARE(received.size(), 1);
    }

    void anInstanceThatDoesNotAnswerIsNeitherJoinedNorReplaced()
    {
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("links"));
        // An instance whose event loop does not come round to the request in time.
        QLocalServer silent;
        // The system completes connections to a listening socket by itself, so the later start
        // gets connected. Nothing here reads its request or sends a reply.
        QVERIFY(silent.listen(name));
        SingleInstanceDeepLinkReceiver::Options options{name};
        options.handOffTimeout = std::chrono::milliseconds(300);
        SingleInstanceDeepLinkReceiver later({}, options);
        // The third outcome of a claim: the request was not taken over, and this start does not
        // listen either.
        QCOMPARE(later.claim(), SingleInstanceClaim::notTaken);
        QVERIFY(!later.isListening());
        // Silence is not proof that the other instance has ended, so its socket and the file must
        // both still be there.
        QVERIFY(silent.isListening());
        QVERIFY(QFileInfo::exists(name));
    }
};

QTEST_GUILESS_MAIN(TestCorvaneDeepLink)
#include "tst_corvane_deep_link.moc"
