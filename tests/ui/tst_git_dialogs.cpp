/*
 * Drives the Git setup dialog and the GitLab token dialog inside a small application shell and
 * checks what their named widgets show. Several tests start from fake loader functions with a
 * fixed clock, swap the one they are about, open a dialog and wait for its card to leave the
 * checking state. A gate can hold a load or a token hand-over open, so that the state in between
 * is checked before a signal lets the coroutine go on. The remaining dialog tests run the real
 * service over a rig of fake servers and also look at the credentials file, the requests and the
 * log.
 */
#include "../tooling/git_rig.h"
#include "core/logger.h"
#include "platform/app_error.h"
#include "support/log_capture.h"
#include "support/ui_rig/fixed_brightness.h"
#include "ui/dev_setup/git_dialogs/git_dialog_parts.h"
#include "ui/dev_setup/git_dialogs/git_setup_dialog.h"
#include "ui/dev_setup/git_dialogs/git_token_validity.h"
#include "ui/dev_setup/git_dialogs/gitlab_token_dialog.h"
#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace ui;
using tooling::GitConnectionStatus;
using tooling::GitlabCliConnectionStatus;

namespace {

// The static pointer owns the table until the program ends, so the reference stays valid in data
// functions and tests alike. Naming the locale outright keeps the expected texts independent of
// the machine's language.
const AppLocalizations &english()
{
    static const std::shared_ptr<const AppLocalizations> table = lookupAppLocalizations(QLocale(QStringLiteral("en")));
    return *table;
}

std::shared_ptr<const AppLocalizations> englishTable()
{
    return lookupAppLocalizations(QLocale(QStringLiteral("en")));
}

struct Shell
{
    Shell()
    {
        CorvaneApp::Options options;
        options.routes.insert(AppRoutes::home, [](QWidget *parent) { return new QWidget(parent); });
        options.initialRoute = AppRoutes::home;
        options.localizations = englishTable();
        options.brightnessProvider = &provider;
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(1280, 720);
        app->show();
    }
    int openDialogs() const { return app->navigator().dialogHost()->openDialogCount(); }
    template <typename T>
    T *find(const QString &name) const
    {
        return app->findChild<T *>(name);
    }
    // A missing label gives a marker text instead of a null pointer. A comparison then fails with
    // the widget's name in its output, and a polling comparison can start before the dialog has
    // built the label.
    QString text(const QString &name) const
    {
        if (auto *label = find<QLabel>(name))
            return label->text();
        if (auto *label = find<ElidingLabel>(name))
            return label->text();
        return QStringLiteral("<missing %1>").arg(name);
    }
    // isVisibleTo() asks whether the widget would be seen if the application were, so a hidden
    // parent in between counts as hidden, while a window the platform has not shown yet does not
    // matter.
    bool shown(const QString &name) const
    {
        QWidget *widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(app.get());
    }

    // Declared before the application, which is given its address: members are destroyed in
    // reverse order, so the provider is still there while the application is torn down.
    FixedBrightness provider;
    std::unique_ptr<CorvaneApp> app;
};

// Opens a gate when told: what a pending load waits on.
class Gate : public QObject
{
    Q_OBJECT

public:
    // A signal is not remembered. This wakes only coroutines that already wait, so a test must
    // call it after the dialog has started the gated step.
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();
};

// Finishes without ever suspending. A QCoro task starts running when it is called, so the value is
// there before the dialog awaits it.
template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Both parameters are taken by value and so live in the coroutine frame, independent of the lambda
// that made the call. The QPointer turns null when the gate is destroyed instead of dangling.
template <typename T>
QCoro::Task<T> gated(QPointer<Gate> gate, T value)
{
    co_await qCoro(gate.data(), &Gate::opened);
    co_return value;
}

// The exception is kept in the task and thrown again where the task is awaited, so the call itself
// returns normally and the failure arrives as that of a broken load.
template <typename T>
QCoro::Task<T> failing()
{
    throw platform::AppError(QStringLiteral("boom"));
    // Never reached, but needed: only a co_ keyword in the body makes this function a coroutine.
    // Without it the exception would leave the call directly and no task would be returned.
    co_return T{};
}

QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<void> gatedVoid(QPointer<Gate> gate)
{
    co_await qCoro(gate.data(), &Gate::opened);
}

// A full set of sources in which each load succeeds at once. A test replaces just the function it
// is about, and the rest of the dialog settles without waiting for anything.
GitTokenSources fakeSources()
{
    GitTokenSources sources;
    sources.loadIdentity = [] { return ready(core::GitIdentity{QStringLiteral("Ada"), QStringLiteral("ada@x.test")}); };
    sources.loadGitTokenStatus = [] { return ready(GitConnectionStatus{}); };
    sources.loadGitlabTokenStatus = [] { return ready(GitlabCliConnectionStatus{}); };
    sources.provideToken = [] { return done(); };
    sources.workspaceRoot = [] { return QStringLiteral("/home/ada/Documents/application-corvane"); };
    // The same instant as fakeNow(). Tests build expiries from fakeNow() and the dialogs measure
    // them against this clock, so changing only one of the two would shift the days left.
    sources.clock = [] { return QDateTime(QDate(2026, 3, 1), QTime(12, 0)); };
    return sources;
}

QDateTime fakeNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0));
}

// Every text the dialog's widgets show or say to assistive technology.
QStringList everyText(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() goes down the whole tree but leaves out the object it is called on.
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription() << widget->statusTip()
              << widget->whatsThis() << widget->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *eliding = qobject_cast<ElidingLabel *>(widget))
            texts << eliding->text();
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            texts << edit->text() << edit->placeholderText();
        // The accessibility interface can report texts that none of the properties above carry,
        // such as a value. A widget without an interface gives null and is passed over.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget))
            texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description)
                  << accessible->text(QAccessible::Value) << accessible->text(QAccessible::Help);
    }
    return texts;
}

bool anyContains(const QStringList &texts, const QString &needle)
{
    for (const QString &text : texts) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

class TestGitDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first two rows set a rule against later ones it must beat: without a token neither the
    // valid flag nor the 48 hours left count, and a rejected token is not told its hours. 75 hours
    // make 3 days, as 75 / 24 is 3 with 3 hours over; 5 hours are less than a day and stay hours.
    void validityFollowsTheFirstMatchingRule_data()
    {
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("expiresInHours");
        QTest::addColumn<QString>("label");
        const AppLocalizations &t = english();
        // 0 hours: no expiry known.
        QTest::newRow("no token, even valid") << false << true << 48 << t.local_token_not_stored();
        QTest::newRow("invalid") << true << false << 48 << t.local_token_invalid_or_expired();
        QTest::newRow("no expiry") << true << true << 0 << t.local_token_expiry_unavailable();
        QTest::newRow("days left") << true << true << 75 << t.local_token_remaining_days(3);
        QTest::newRow("hours left") << true << true << 5 << t.local_token_remaining_hours(5);
        QTest::newRow("accepted but past its expiry") << true << true << -2 << t.local_token_expired();
    }
    // Both label functions run over the same row, so the two dialogs cannot drift apart in the
    // order of their rules.
    void validityFollowsTheFirstMatchingRule()
    {
        QFETCH(bool, hasToken);
        QFETCH(bool, valid);
        QFETCH(int, expiresInHours);
        QFETCH(QString, label);
        std::optional<QDateTime> expiry;
        if (expiresInHours != 0)
            expiry = fakeNow().addSecs(expiresInHours * 3600);
        const GitConnectionStatus git{QString(), hasToken, valid, QString(), expiry};
        const GitlabCliConnectionStatus cli{hasToken, valid, valid, QString(), expiry};
        QCOMPARE(gitValidityLabel(english(), git, fakeNow()), label);
        QCOMPARE(gitlabTokenValidityLabel(english(), cli, fakeNow()), label);
    }

    // Name and e-mail count only as a pair: if one is blank or the load fails, both fields show
    // the not-set text, even the one that has a value. The two spaces make sure that blank is
    // judged after trimming.
    void gitSetupShowsTheIdentityOnceLoaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("configured");
        QTest::newRow("configured") << "Ada Lovelace"
                                    << "ada@x.test" << false << true;
        QTest::newRow("blank e-mail") << "Ada Lovelace"
                                      << "  " << false << false;
        QTest::newRow("blank name") << ""
                                    << "ada@x.test" << false << false;
        QTest::newRow("unreadable") << ""
                                    << "" << true << false;
    }
    void gitSetupShowsTheIdentityOnceLoaded()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(bool, fails);
        QFETCH(bool, configured);
        Shell shell;
        Gate gate;
        GitTokenSources sources = fakeSources();
        const QPointer<Gate> gatePointer(&gate);
        const core::GitIdentity identity{name, email};
        // Not a coroutine itself, it only passes on the task of failing() or gated(). The failing
        // branch does not wait on the gate, which is why the spinner is checked for the other rows
        // only.
        sources.loadIdentity = [gatePointer, identity, fails]() -> QCoro::Task<core::GitIdentity> {
            return fails ? failing<core::GitIdentity>() : gated(gatePointer, identity);
        };
        openGitSetupDialog(shell.app->navigator(), sources);
        QVERIFY(shell.find<GitSetupDialog>(QStringLiteral("gitSetupContent")));
        const AppLocalizations &t = english();
        const QString root = git_dialog_parts::keptTogether(QStringLiteral("/home/ada/Documents/application-corvane"));
        if (!fails) {
            // Only the spinner until the identity is there.
            QVERIFY(shell.shown(QStringLiteral("gitSetupLoading")));
            QVERIFY(!shell.shown(QStringLiteral("gitSetupDetails")));
            gate.open();
        }
        QTRY_VERIFY(shell.shown(QStringLiteral("gitSetupDetails")));
        QVERIFY(!shell.shown(QStringLiteral("gitSetupLoading")));
        QCOMPARE(shell.text(QStringLiteral("gitSetupTitle")), t.local_git_configure_title());
        QCOMPARE(shell.text(QStringLiteral("gitSetupBody")),
                 configured ? t.local_git_configured_body(root) : t.local_git_not_configured_body(root));
        QCOMPARE(shell.text(QStringLiteral("gitSetupName")), configured ? name : t.local_value_not_set());
        QCOMPARE(shell.text(QStringLiteral("gitSetupEmail")), configured ? email : t.local_value_not_set());
        QCOMPARE(shell.text(QStringLiteral("gitSetupNameCaption")), t.corvane_label_name());
        QCOMPARE(shell.text(QStringLiteral("gitSetupEmailCaption")), t.corvane_label_email());
    }

    // The kind picks how the test bends the status: 0 leaves it as it is, 1 drops the expiry, 2
    // rejects the token, 3 has no token, 4 makes the load throw. An empty validity means that the
    // line must be hidden. A valid token keeps its good dot even when its expiry is unknown.
    void gitSetupTokenCard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("good");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("validity");
        const AppLocalizations &t = english();
        QTest::newRow("valid for days") << 0 << true << "Token gültig"
                                        << t.local_token_valid_for(t.local_token_remaining_days(2));
        QTest::newRow("valid without expiry")
            << 1 << true << "Token gültig" << t.local_token_valid_for(t.local_token_expiry_unavailable());
        QTest::newRow("invalid") << 2 << false << "ungültig"
                                 << t.local_token_valid_for(t.local_token_invalid_or_expired());
        QTest::newRow("no token: no validity line") << 3 << false << "kein Token" << QString();
        QTest::newRow("failed to load") << 4 << false << t.local_status_load_failed() << QString();
    }
    void gitSetupTokenCard()
    {
        QFETCH(int, kind);
        QFETCH(bool, good);
        QFETCH(QString, message);
        QFETCH(QString, validity);
        Shell shell;
        GitTokenSources sources = fakeSources();
        // The extra 60 seconds keep the expiry clear of the edge between two day counts: 2 days
        // and 1 minute after the clock still read as 2 days left.
        GitConnectionStatus status{QString(), true, true, message, fakeNow().addDays(2).addSecs(60)};
        if (kind == 1)
            status.expiresAt.reset();
        // The expiry stays 2 days ahead, so the rejection has to win over the days left.
        if (kind == 2)
            status.valid = false;
        if (kind == 3)
            status = GitConnectionStatus{QString(), false, false, message, std::nullopt};
        // For kind 4 the prepared status is dropped, so the expected message is the dialog's own
        // load-failed text and not one that came with a status.
        sources.loadGitTokenStatus = [status, kind]() -> QCoro::Task<GitConnectionStatus> {
            return kind == 4 ? failing<GitConnectionStatus>() : ready(status);
        };
        openGitSetupDialog(shell.app->navigator(), sources);
        QTRY_VERIFY(shell.shown(QStringLiteral("gitSetupTokenBox")));
        QVERIFY(!shell.shown(QStringLiteral("gitSetupTokenChecking")));
        QCOMPARE(shell.find<git_dialog_parts::StatusDot>(QStringLiteral("gitSetupTokenDot"))->isGood(), good);
        QCOMPARE(shell.text(QStringLiteral("gitSetupTokenMessage")), message);
        QCOMPARE(shell.shown(QStringLiteral("gitSetupTokenValidity")), !validity.isEmpty());
        if (!validity.isEmpty())
            QCOMPARE(shell.text(QStringLiteral("gitSetupTokenValidity")), validity);
        QVERIFY(shell.shown(QStringLiteral("gitSetupCheck")));
    }

    // Two things differ from the Git setup card. The dot asks for a usable token, so one that is
    // valid but not usable gets a bad dot while its 2 days are still told. And a missing token
    // keeps its validity line, which the Git setup card hides.
    void gitlabTokenBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("good");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("validity");
        const AppLocalizations &t = english();
        QTest::newRow("usable") << 0 << true << "nutzbar" << t.local_token_valid_for(t.local_token_remaining_days(2));
        QTest::newRow("valid, not usable")
            << 1 << false << "nicht nutzbar" << t.local_token_valid_for(t.local_token_remaining_days(2));
        QTest::newRow("no token: validity says so")
            << 2 << false << "kein GitLab Token" << t.local_token_valid_for(t.local_token_not_stored());
        QTest::newRow("failed to load") << 3 << false << t.local_status_load_failed() << QString();
    }
    void gitlabTokenBox()
    {
        QFETCH(int, kind);
        QFETCH(bool, good);
        QFETCH(QString, message);
        QFETCH(QString, validity);
        Shell shell;
        GitTokenSources sources = fakeSources();
        GitlabCliConnectionStatus status{true, true, true, message, fakeNow().addDays(2).addSecs(60)};
        if (kind == 1)
            status.usable = false;
        if (kind == 2)
            status = GitlabCliConnectionStatus{false, false, false, message, std::nullopt};
        sources.loadGitlabTokenStatus = [status, kind]() -> QCoro::Task<GitlabCliConnectionStatus> {
            return kind == 3 ? failing<GitlabCliConnectionStatus>() : ready(status);
        };
        openGitlabTokenDialog(shell.app->navigator(), sources);
        QTRY_VERIFY(shell.shown(QStringLiteral("gitlabTokenBox")));
        QCOMPARE(shell.text(QStringLiteral("gitlabTokenTitle")), english().local_gitlab_token_title());
        QCOMPARE(shell.find<git_dialog_parts::StatusDot>(QStringLiteral("gitlabTokenDot"))->isGood(), good);
        QCOMPARE(shell.text(QStringLiteral("gitlabTokenMessage")), message);
        QCOMPARE(shell.shown(QStringLiteral("gitlabTokenValidity")), !validity.isEmpty());
        if (!validity.isEmpty())
            QCOMPARE(shell.text(QStringLiteral("gitlabTokenValidity")), validity);
    }

    // The check provides the token first, then loads the status again; while it runs the card
    // is back to checking and offers no second run.
    void checkProvidesThenReloads()
    {
        for (const bool gitlab : {false, true}) {
            Shell shell;
            Gate gate;
            const QPointer<Gate> gatePointer(&gate);
            int provided = 0;
            int loads = 0;
            GitTokenSources sources = fakeSources();
            // Counts when the function is called, not when the gate opens, so the test can tell a
            // hand-over that has begun from one that is done.
            sources.provideToken = [gatePointer, &provided]() -> QCoro::Task<void> {
                ++provided;
                return gatedVoid(gatePointer);
            };
            // Both status loaders share one counter and number their message, so the text tells
            // which load the card shows. It also proves that a dialog loads only its own status:
            // if it loaded both, the count of 1 below would not hold.
            sources.loadGitTokenStatus = [&loads] {
                ++loads;
                return ready(GitConnectionStatus{QString(), true, true, QStringLiteral("run %1").arg(loads), {}});
            };
            sources.loadGitlabTokenStatus = [&loads] {
                ++loads;
                return ready(GitlabCliConnectionStatus{true, true, true, QStringLiteral("run %1").arg(loads), {}});
            };
            const QString prefix = gitlab ? QStringLiteral("gitlabToken") : QStringLiteral("gitSetupToken");
            const QString check = gitlab ? QStringLiteral("gitlabTokenCheckAgain") : QStringLiteral("gitSetupCheck");
            if (gitlab)
                openGitlabTokenDialog(shell.app->navigator(), sources);
            else
                openGitSetupDialog(shell.app->navigator(), sources);
            QTRY_COMPARE(shell.text(prefix + QStringLiteral("Message")), QStringLiteral("run 1"));
            // Opening a dialog only reads the status; providing a token is left to the button.
            QCOMPARE(provided, 0);

            // click() runs the connected handler before it returns, so the state behind the closed
            // gate can be checked right away, without waiting.
            shell.find<QPushButton>(check)->click();
            QCOMPARE(provided, 1);
            QVERIFY(
                shell.shown(gitlab ? QStringLiteral("gitlabTokenChecking") : QStringLiteral("gitSetupTokenChecking")));
            QVERIFY(!shell.shown(prefix + QStringLiteral("Box")));
            QVERIFY(!shell.shown(check));
            // Still the first load: a status read before the token has been provided would tell
            // the old state.
            QCOMPARE(loads, 1);

            gate.open();
            QTRY_COMPARE(shell.text(prefix + QStringLiteral("Message")), QStringLiteral("run 2"));
            QVERIFY(shell.shown(check));
            QCOMPARE(provided, 1);
        }
    }

    void onlyTheCloseButtonAnswersTrue_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("close button") << true;
        QTest::newRow("tap outside") << false;
    }
    void onlyTheCloseButtonAnswersTrue()
    {
        QFETCH(bool, closeButton);
        Shell shell;
        // The task has run up to the point where it waits for the dialog to close. It is kept and
        // awaited only after the click that closes it.
        auto task = showGitlabTokenDialog(fakeSources());
        QTRY_VERIFY(shell.shown(QStringLiteral("gitlabTokenClose")));
        // The point (5, 5) lies in the corner of the barrier, away from the dialog, so the click
        // counts as a tap outside.
        if (closeButton)
            shell.find<QPushButton>(QStringLiteral("gitlabTokenClose"))->click();
        else
            QTest::mouseClick(shell.app->findChild<QWidget *>(QStringLiteral("corvaneDialogBarrier")), Qt::LeftButton,
                              {}, QPoint(5, 5));
        QCOMPARE(awaitTask(std::move(task)), closeButton);
        QCOMPARE(shell.openDialogs(), 0);

        // The Git setup dialog is closed by its button in both rows; the test checks that it goes
        // away, not what it answers.
        auto setup = showGitSetupDialog(fakeSources());
        QTRY_VERIFY(shell.shown(QStringLiteral("gitSetupClose")));
        shell.find<QPushButton>(QStringLiteral("gitSetupClose"))->click();
        awaitTask(std::move(setup));
        QCOMPARE(shell.openDialogs(), 0);
    }

    // The whole road on the real service: the backend hands over this computer's token, it is
    // stored where Git finds it and checked against GitLab, and it never shows on the screen,
    // in what the dialog tells assistive technology, or in the log.
    void checkStoresTheTokenAndNeverShowsIt()
    {
        const QString secret = QStringLiteral("glpat-Sup3rSecret-9xYz");
        // Created before the rig and the dialogs, so that whatever they log from their first step
        // on is searched at the end.
        LogCapture log;
        GitRig rig;
        rig.serveBackendToken(secret);
        rig.gitlab.setResponse("GET", QStringLiteral("/api/v4/personal_access_tokens/self"),
                               FakeHttpResponse::json(R"({"expires_at":"2099-01-01"})"));
        Shell shell;
        GitTokenSources sources = GitTokenSources::from(rig.rig.session.get(), rig.service.get());
        // From 29 December 2098 to 1 January 2099 it is 3 days, the count expected in the validity
        // line. The far-off year keeps the token unexpired by the real clock too.
        sources.clock = [] { return QDateTime(QDate(2098, 12, 29), QTime(0, 0)); };
        openGitlabTokenDialog(shell.app->navigator(), sources);
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitlabTokenBox")), 20000);
        QCOMPARE(shell.text(QStringLiteral("gitlabTokenMessage")),
                 QStringLiteral("Auf diesem Rechner ist noch kein GitLab Token hinterlegt."));

        shell.find<QPushButton>(QStringLiteral("gitlabTokenCheckAgain"))->click();
        // The click has already put the card back to checking, so this waits for the new result
        // and does not pass on the box of the first load.
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitlabTokenBox")), 30000);
        QCOMPARE(
            shell.text(QStringLiteral("gitlabTokenMessage")),
            QStringLiteral("Der GitLab Token ist gültig und kann für Git sowie den Projekt-Clone verwendet werden."));
        QVERIFY(shell.find<git_dialog_parts::StatusDot>(QStringLiteral("gitlabTokenDot"))->isGood());
        QCOMPARE(shell.text(QStringLiteral("gitlabTokenValidity")),
                 english().local_token_valid_for(english().local_token_remaining_days(3)));
        QVERIFY(GitRig::readFile(rig.credentialsPath()).contains(secret.toUtf8()));
        QCOMPARE(awaitTask(rig.service->loadLocalGitAccessToken()).value_or(QString()), secret);
        // With an empty list the loop below would pass without having compared a single header.
        QVERIFY(!rig.gitlab.requests().isEmpty());
        for (const FakeHttpRequest &request : rig.gitlab.requests())
            QCOMPARE(request.header("PRIVATE-TOKEN"), secret.toUtf8());

        // The Git setup dialog over the same token.
        openGitSetupDialog(shell.app->navigator(), sources);
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitSetupTokenBox")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitSetupDetails")), 30000);
        QVERIFY(shell.find<git_dialog_parts::StatusDot>(QStringLiteral("gitSetupTokenDot"))->isGood());
        shell.find<QPushButton>(QStringLiteral("gitSetupCheck"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitSetupTokenBox")), 30000);

        // Collected from the application down and after the last check. Neither dialog has been
        // closed by the test, so the texts of both are searched.
        const QStringList texts = everyText(shell.app.get());
        QVERIFY(!anyContains(texts, secret));
        // Not even its start: nothing of it is shown, masked or not.
        QVERIFY(!anyContains(texts, QStringLiteral("Sup3r")));
        QVERIFY(!log.allText().contains(secret));
        QVERIFY(!log.allText().contains(QStringLiteral("Sup3r")));
    }

    // A signed-in user without an e-mail address: the backend is asked, but the token is not
    // stored, so the card shows what the stored token (none) gives.
    void withoutAnEmailTheTokenIsNotStored()
    {
        GitRig rig(false);
        rig.rig.backend.serveAccount();
        QJsonObject user = FakeBackend::user();
        // Two spaces instead of an empty string, so that the address is refused only if it is
        // judged after trimming.
        user.insert(QStringLiteral("email"), QStringLiteral("  "));
        rig.rig.backend.server.setResponse("GET", QStringLiteral("/auth/me"),
                                           FakeHttpResponse::json(QJsonDocument(user).toJson(QJsonDocument::Compact)));
        // The altered user must be served before the session is stored and restored, and the
        // service is made last, over the restored session.
        rig.rig.storeSession(GitRig::kAccessToken, std::nullopt);
        awaitTask(rig.rig.session->restoreSession());
        // Without a signed-in user the absent file would prove nothing about the e-mail address.
        QVERIFY(rig.rig.session->user());
        rig.makeService();
        rig.serveBackendToken(QStringLiteral("glpat-unused"));

        awaitTask(provideGitToken(rig.rig.session.get(), rig.service.get()));
        // The one request shows that the hand-over did reach the backend, so the absent file is
        // due to the address and not to a step that never ran.
        QCOMPARE(rig.rig.backend.requests("POST", GitRig::kTokenPath).size(), 1);
        QVERIFY(!QFileInfo::exists(rig.credentialsPath()));
        const GitConnectionStatus status = awaitTask(loadGitTokenStatus(rig.service.get()));
        QVERIFY(!status.hasToken);
        QCOMPARE(status.message, QStringLiteral("Auf diesem Rechner ist noch kein Git Token hinterlegt."));
    }

    // Nobody signed in: the backend refuses, and the check ends as a status that failed to load.
    void aRefusedCheckShowsTheFailedStatus()
    {
        GitRig rig(false);
        Shell shell;
        openGitSetupDialog(shell.app->navigator(), GitTokenSources::from(rig.rig.session.get(), rig.service.get()));
        QTRY_VERIFY_WITH_TIMEOUT(shell.shown(QStringLiteral("gitSetupTokenBox")), 20000);
        QCOMPARE(shell.text(QStringLiteral("gitSetupTokenMessage")),
                 QStringLiteral("Auf diesem Rechner ist noch kein Git Token hinterlegt."));
        shell.find<QPushButton>(QStringLiteral("gitSetupCheck"))->click();
        // Polls the text and not the box, because the text before the click was the no-token
        // message: only the failed check can turn it into the load-failed one.
        QTRY_COMPARE_WITH_TIMEOUT(shell.text(QStringLiteral("gitSetupTokenMessage")),
                                  english().local_status_load_failed(), 20000);
        QVERIFY(!shell.find<git_dialog_parts::StatusDot>(QStringLiteral("gitSetupTokenDot"))->isGood());
        QVERIFY(!shell.shown(QStringLiteral("gitSetupTokenValidity")));
    }
};

// QTEST_MAIN sets up the application object that widgets need. The moc output is included after it
// because the gate and the test class declare Q_OBJECT in a source file and not in a header.
QTEST_MAIN(TestGitDialogs)
#include "tst_git_dialogs.moc"
