/*
 * Follows an open-project link from the receiver's signal to the callback that opens the project.
 * The deep-link service keeps the link as pending, and the handler shows the window, waits for a
 * signed-in session, switches the organization if the link names another one, opens the project
 * and consumes the link. LinkRig wires these parts to a fake backend and records the outcome.
 * Sign-in and the creation of the handler are separate steps, because their order is what several
 * tests vary.
 */
#include "core/deeplink/corvane_deep_link_service.h"
#include "core/deeplink/deep_link_receiver.h"
#include "core/tray/tray_icon_service.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "ui/deeplink/open_project_link_handler.h"

#include <QtTest>

using core::CorvaneOpenProjectDeepLink;

namespace {

// Stands in for the platform's source of links. Tests set `initial` for a link that started the
// app and emit linkReceived for one that arrives later.
class FakeReceiver : public core::DeepLinkReceiver
{
public:
    std::optional<QString> initial;
    QCoro::Task<std::optional<QString>> initialLink() override { co_return initial; }
};

// A window with the handler over a session of the default account (o1 "first" selected, o2
// "second"), a deep-link service and a tray service that counts how often it showed the window.
struct LinkRig
{
    // The service is initialized here with no initial link. A test that needs one sets it on the
    // receiver and calls initialize() again.
    LinkRig()
        : tray(core::TrayIconService::Options{[this] { ++shown; }})
    {
        rig.backend.serveAccount();
        awaitTask(deepLinks.initialize());
    }

    // Makes the session authenticated from a stored token. Called after createHandler(), it is
    // also the event that a waiting link depends on.
    void signIn()
    {
        rig.storeSession(QStringLiteral("jwt"), std::nullopt);
        awaitTask(rig.session->restoreSession());
        QVERIFY(rig.session->isAuthenticated());
    }

    void createHandler()
    {
        ui::OpenProjectLinkHandler::Options options;
        options.deepLinks = &deepLinks;
        options.tray = &tray;
        options.session = rig.session.get();
        // Records the selected organization at the moment of the call. This is how the tests can
        // tell that the switch came before the opening and not after it.
        options.openProject = [this](const QString &projectId) {
            opened << projectId;
            organizationWhenOpened = rig.session->selectedOrganizationId().value_or(QString());
        };
        handler = new ui::OpenProjectLinkHandler(window.get(), options);
    }

    // The order of these members matters: the receiver comes before the service that takes its
    // address, and the window is declared after the services, so it is destroyed before them.
    SessionRig rig;
    FakeReceiver receiver;
    core::CorvaneDeepLinkService deepLinks{&receiver};
    int shown = 0;
    core::TrayIconService tray;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ui::OpenProjectLinkHandler *handler = nullptr;
    QStringList opened;
    QString organizationWhenOpened;
};

} // namespace

class TestOpenProjectLinkHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A link changes the organization only if its slug matches another one exactly. With an
    // unknown or missing slug the project still opens, in the organization already selected, and
    // no request is made.
    void aSignedInLinkOpensTheProjectInItsOrganization_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<int>("projectLoads"); // of the switch, after sign-in
        QTest::newRow("another organization")
            << "application-corvane://open-project?projectId=p3&organizationSlug=second"
            << "o2" << 1;
        QTest::newRow("the selected one") << "application-corvane://open-project?projectId=p1&organizationSlug=first"
                                          << "o1" << 0;
        QTest::newRow("an unknown slug") << "application-corvane://open-project?projectId=p1&organizationSlug=nope"
                                         << "o1" << 0;
        QTest::newRow("no slug") << "application-corvane://open-project?projectId=p1"
                                 << "o1" << 0;
        // Only the exact slug names an organization.
        QTest::newRow("a prefix of another's slug")
            << "application-corvane://open-project?projectId=p1&organizationSlug=sec"
            << "o1" << 0;
        QTest::newRow("another's slug and more")
            << "application-corvane://open-project?projectId=p1&organizationSlug=seconds"
            << "o1" << 0;
        QTest::newRow("another's slug in capitals")
            << "application-corvane://open-project?projectId=p1&organizationSlug=SECOND"
            << "o1" << 0;
    }

    void aSignedInLinkOpensTheProjectInItsOrganization()
    {
        QFETCH(QString, link);
        QFETCH(QString, organization);
        QFETCH(int, projectLoads);
        LinkRig links;
        links.signIn();
        links.createHandler();
        // Taken after sign-in, so that only the requests caused by the link are counted.
        const int before = links.rig.backend.server.requestCount();

        Q_EMIT links.receiver.linkReceived(link);
        QTRY_COMPARE(links.opened.size(), 1);
        // The expected project id is parsed from the link itself, which spares the table another
        // column.
        const std::optional<CorvaneOpenProjectDeepLink> parsed = core::parseCorvaneOpenProjectDeepLink(QUrl(link));
        QCOMPARE(links.opened.first(), parsed->projectId);
        // The project is opened in the link's organization, not before the switch.
        QCOMPARE(links.organizationWhenOpened, organization);
        // Switching to another organization loads its projects once. Staying in the selected one
        // must not contact the backend at all.
        QCOMPARE(links.rig.backend.server.requestCount() - before, projectLoads);
        QCOMPARE(links.shown, 1);
        QCOMPARE(links.deepLinks.pendingOpenProject(), std::nullopt);
    }

    void aLinkBeforeSignInWaitsForTheSession()
    {
        LinkRig links;
        links.createHandler();
        // Showing the window does not wait for the session: the count is compared right after the
        // signal, with no event loop in between.
        Q_EMIT links.receiver.linkReceived(
            QStringLiteral("application-corvane://open-project?projectId=p3&organizationSlug=second"));
        // The window comes to the front; the project waits for the developer.
        QCOMPARE(links.shown, 1);
        QVERIFY(links.opened.isEmpty());
        QVERIFY(links.deepLinks.pendingOpenProject());

        // The link is not sent again. The change of the session alone has to make the handler take
        // up the pending one.
        links.signIn();
        QTRY_COMPARE(links.opened, QStringList{QStringLiteral("p3")});
        QCOMPARE(links.organizationWhenOpened, QStringLiteral("o2"));
        QCOMPARE(links.deepLinks.pendingOpenProject(), std::nullopt);
        // Later changes of the session open nothing again.
        QTRY_COMPARE(links.rig.session->selectedOrganizationId(), std::optional(QStringLiteral("o2")));
        // Changes the session once more after the link was consumed. If the handler still held on
        // to it, p3 would be opened a second time.
        awaitTask(links.rig.session->selectOrganization(QStringLiteral("o1")));
        QCOMPARE(links.opened.size(), 1);
    }

    void aLinkThatStartedTheAppIsOpenedWhenTheWindowComes()
    {
        LinkRig links;
        // With a single slash "open-project" is the path of the URL, while in the other links,
        // after two slashes, it is the host. Both forms have to be understood.
        links.receiver.initial = QStringLiteral("application-corvane:/open-project?projectId=p2");
        awaitTask(links.deepLinks.initialize());
        links.signIn();
        // The link was received before the handler existed, so no signal announces it any more.
        // The handler must look for a pending link when it is created.
        links.createHandler();
        QTRY_COMPARE(links.opened, QStringList{QStringLiteral("p2")});
        QCOMPARE(links.deepLinks.pendingOpenProject(), std::nullopt);
    }

    void withoutTheWindowALinkStaysPending()
    {
        LinkRig links;
        links.signIn();
        links.createHandler();
        // The session is signed in, so the missing window is the only thing that keeps the link
        // from being opened. It stays with the service, which does not depend on the window.
        links.window.reset();
        Q_EMIT links.receiver.linkReceived(QStringLiteral("application-corvane://open-project?projectId=p1"));
        QCOMPARE(links.shown, 0);
        QVERIFY(links.opened.isEmpty());
        QCOMPARE(links.deepLinks.pendingOpenProject(),
                 std::optional(CorvaneOpenProjectDeepLink{QStringLiteral("p1"), std::nullopt}));
    }

    // Two links, each switching organizations, the second switch slower than the first.
    void aNewerLinkStaysPendingForItsOwnPass()
    {
        LinkRig links;
        links.signIn();
        // Builds a project list with a single project, whose id also serves as the second
        // argument, and delays the answer so that a switch takes a known time.
        const auto projects = [](const QString &id, int delayMs) {
            return FakeHttpResponse::json(
                       QJsonDocument(QJsonArray{FakeBackend::project(id, id)}).toJson(QJsonDocument::Compact))
                .withDelay(delayMs);
        };
        links.rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o2/projects"),
                                             projects(QStringLiteral("p3"), 300));
        // The second switch takes 900 ms against 300 ms for the first. That leaves time to observe
        // the state in between, with p3 opened and p1 still pending.
        links.rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations/o1/projects"),
                                             projects(QStringLiteral("p1"), 900));
        links.createHandler();
        Q_EMIT links.receiver.linkReceived(
            QStringLiteral("application-corvane://open-project?projectId=p3&organizationSlug=second"));
        // Sent with no event processing after the first link, so it arrives while the switch to o2
        // is still waiting for its answer.
        Q_EMIT links.receiver.linkReceived(
            QStringLiteral("application-corvane://open-project?projectId=p1&organizationSlug=first"));

        // The first pass is done; the second link is still pending, its switch under way.
        QTRY_COMPARE(links.opened, QStringList{QStringLiteral("p3")});
        // Finishing the first link must clear only that link. Clearing whatever is pending at that
        // moment would lose p1.
        QCOMPARE(links.deepLinks.pendingOpenProject(),
                 std::optional(CorvaneOpenProjectDeepLink{QStringLiteral("p1"), QStringLiteral("first")}));
        // Its own pass opens it once, and consumes it.
        QTRY_COMPARE(links.opened, (QStringList{QStringLiteral("p3"), QStringLiteral("p1")}));
        QCOMPARE(links.deepLinks.pendingOpenProject(), std::nullopt);
        // The second pass switched back before opening p1, so the last recorded organization is o1
        // again.
        QCOMPARE(links.organizationWhenOpened, QStringLiteral("o1"));
    }
};

QTEST_MAIN(TestOpenProjectLinkHandler)
#include "tst_open_project_link_handler.moc"
