/*
 * Drives the organization switcher and its logo tile as a user would, inside a running app window
 * and against a fake backend. The widget tests build a SessionRig first and a Shell second, so the
 * window and its children are destroyed before the session they use. The dialog tests sign in
 * through signIn, start showOrganizationSwitcherDialog as a task, act on the dialog if one opens,
 * then await the task for the chosen id or nothing. Filtering is tested on plain data, without a
 * window.
 */
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/ui_rig/fixed_brightness.h"
#include "support/ui_rig/samples.h"
#include "ui/l10n/app_localizations.h"
#include "ui/organization/organization_logo.h"
#include "ui/organization/organization_switcher_dialog.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/scaffold_messenger.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using namespace ui;

namespace {

// The values go in by position, so they must follow the field order of core::UserOrganization.
core::UserOrganization organization(const QString &id, const QString &name, const QString &slug, const QString &role)
{
    return core::UserOrganization{id, name, slug, role, 2, std::nullopt};
}

QJsonObject organizationJson(const QString &id, const QString &name, const QString &role,
                             const QString &logoUrl = QString())
{
    // The slug is derived from the name, so "Northwind" is served with the slug "northwind".
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("slug"), name.toLower()},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("projectCount"), 3}};
    // Without a logo the key is left out altogether instead of being sent as an empty string.
    if (!logoUrl.isEmpty())
        object.insert(QStringLiteral("logoUrl"), logoUrl);
    return object;
}

// Keep provider declared before app: members are destroyed in reverse order, and the app is handed
// a pointer to provider through its options.
struct Shell
{
    Shell()
    {
        CorvaneApp::Options options;
        options.routes.insert(AppRoutes::home, [](QWidget *parent) { return new QWidget(parent); });
        options.initialRoute = AppRoutes::home;
        // The language is fixed to German so the result doesn't depend on the machine's locale.
        // Expected labels are read back from the app's localizations, not typed in.
        options.localizations = lookupAppLocalizations(QLocale(QStringLiteral("de")));
        options.brightnessProvider = &provider;
        options.reducedMotion = true;
        app = std::make_unique<CorvaneApp>(std::move(options));
        app->resize(1280, 720);
        app->show();
    }
    // Null until a dialog exists in the widget tree, which is why callers poll it with QTRY_VERIFY
    // before using it.
    OrganizationSwitcherDialog *dialog() const { return app->findChild<OrganizationSwitcherDialog *>(); }
    int openDialogs() const { return app->navigator().dialogHost()->openDialogCount(); }

    FixedBrightness provider;
    std::unique_ptr<CorvaneApp> app;
};

// A signed-in session whose organizations are `organizations`, o2 selected.
void signIn(SessionRig &rig, const QJsonArray &organizations)
{
    // Gives each organization an empty project list under its id.
    QHash<QString, QJsonArray> projects;
    for (const QJsonValue &value : organizations)
        projects.insert(value[QStringLiteral("id")].toString(), QJsonArray());
    // The order matters: the account must be served and the session stored before restoreSession
    // runs, and an organization can be selected only once the session is restored.
    rig.backend.serveAccount(organizations, projects);
    rig.storeSession(FakeBackend::jwtExpiringIn(3600), std::nullopt);
    awaitTask(rig.session->restoreSession());
    // A list with more than one entry must contain "o2". Shorter lists skip the selection, so an
    // empty account can sign in too.
    if (organizations.size() > 1)
        awaitTask(rig.session->selectOrganization(QStringLiteral("o2")));
}

QJsonArray threeOrganizations()
{
    return QJsonArray{organizationJson(QStringLiteral("o1"), QStringLiteral("Acme"), QStringLiteral("admin")),
                      organizationJson(QStringLiteral("o2"), QStringLiteral("Northwind"), QStringLiteral("developer")),
                      organizationJson(QStringLiteral("o3"), QStringLiteral("Globex"), QStringLiteral("developer"))};
}

} // namespace

class TestOrganizationSwitcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No name or slug in the test data contains "dev", so that row can match through the role
    // alone. It also keeps "c", whose role is written "Developer", so case is ignored there as
    // well. " ACME " shows that the query is trimmed.
    void theSearchLooksAtNameSlugAndRawRole_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("empty") << "" << QStringList{"a", "b", "c"};
        QTest::newRow("only spaces") << "   " << QStringList{"a", "b", "c"};
        QTest::newRow("raw role, not its label") << "dev" << QStringList{"b", "c"};
        QTest::newRow("name in any case") << " ACME " << QStringList{"a"};
        QTest::newRow("slug") << "nw-" << QStringList{"b"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void theSearchLooksAtNameSlugAndRawRole()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, kept);
        const QList<core::UserOrganization> organizations{
            organization(QStringLiteral("a"), QStringLiteral("Acme GmbH"), QStringLiteral("acme"),
                         QStringLiteral("admin")),
            organization(QStringLiteral("b"), QStringLiteral("Northwind"), QStringLiteral("nw-labs"),
                         QStringLiteral("developer")),
            organization(QStringLiteral("c"), QStringLiteral("Globex"), QStringLiteral("globex"),
                         QStringLiteral("Developer")),
        };
        QStringList ids;
        // The ids are compared as a list, so the filter must also keep the input order.
        for (const core::UserOrganization &o : filterOrganizations(organizations, query))
            ids << o.id;
        QCOMPARE(ids, kept);
    }

    void theListMarksTheSelectionAndAChoiceIsTheResult()
    {
        SessionRig rig;
        signIn(rig, threeOrganizations());
        Shell shell;
        // The task is kept and not awaited yet: it finishes when the dialog is answered, and the
        // clicks that answer it come further down.
        auto pending = showOrganizationSwitcherDialog(QPointer<QWidget>(shell.app.get()), rig.session.get());
        QTRY_VERIFY(shell.dialog());
        OrganizationSwitcherDialog *dialog = shell.dialog();
        QCOMPARE(dialog->shownIds(), (QStringList{"o1", "o2", "o3"}));
        QVERIFY(dialog->searchField()->hasFocus());
        // Only the selected row has the check; the project line names the role in the language.
        auto *selected = dialog->findChild<QAbstractButton *>(QStringLiteral("organizationSwitcherRow-o2"));
        QVERIFY(selected->findChild<QLabel *>(QStringLiteral("organizationSwitcherSelected")));
        auto *other = dialog->findChild<QAbstractButton *>(QStringLiteral("organizationSwitcherRow-o1"));
        QVERIFY(!other->findChild<QLabel *>(QStringLiteral("organizationSwitcherSelected")));
        // The count of 3 comes from organizationJson, and the raw role "admin" must appear as its
        // translated label.
        QCOMPARE(other->findChild<QLabel *>(QStringLiteral("organizationSwitcherProjectLine"))->text(),
                 shell.app->localizations().corvane_role_admin() + QStringLiteral(" · ") +
                     shell.app->localizations().local_org_project_count(3));

        // The list is checked straight after typing, with no waiting, so filtering has to happen
        // within the key events.
        QTest::keyClicks(dialog->searchField(), QStringLiteral("zzz"));
        QVERIFY(dialog->shownIds().isEmpty());
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("organizationSwitcherNoResults"))->isVisible());
        dialog->searchField()->clear();
        QCOMPARE(dialog->shownIds().size(), 3);
        // Runs after the search is cleared, so the rows are back and their labels are included.
        // Plain text keeps a name containing markup from being rendered as rich text.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);

        // Picks a row other than the selected "o2", so the result can't be mistaken for the
        // current selection.
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("organizationSwitcherRow-o3")),
                          Qt::LeftButton);
        QCOMPARE(awaitTask(std::move(pending)), std::optional(QStringLiteral("o3")));
        // Polled because the dialog may still be counted as open for a moment after the result has
        // arrived.
        QTRY_COMPARE(shell.openDialogs(), 0);
    }

    void closingGivesNoResult_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("close button") << true;
        QTest::newRow("tap outside") << false;
    }

    void closingGivesNoResult()
    {
        QFETCH(bool, closeButton);
        SessionRig rig;
        signIn(rig, threeOrganizations());
        Shell shell;
        auto pending = showOrganizationSwitcherDialog(QPointer<QWidget>(shell.app.get()), rig.session.get());
        QTRY_VERIFY(shell.dialog());
        // Both ways of closing must give the same empty result. The barrier is clicked at (3, 3),
        // near its corner, since QTest would otherwise click the widget's centre.
        if (closeButton)
            QTest::mouseClick(shell.app->findChild<QToolButton *>(QStringLiteral("organizationSwitcherClose")),
                              Qt::LeftButton);
        else
            QTest::mouseClick(shell.app->findChild<QWidget *>(QStringLiteral("corvaneDialogBarrier")), Qt::LeftButton,
                              {}, QPoint(3, 3));
        QCOMPARE(awaitTask(std::move(pending)), std::nullopt);
    }

    void aFailedRefreshIsASnackBarNotAnException()
    {
        SessionRig rig;
        signIn(rig, threeOrganizations());
        // Replaced after signIn, because signing in needs the normal account answers. From here on
        // the refresh made by the switcher gets a 503.
        rig.backend.server.setResponse("GET", QStringLiteral("/my/organizations"),
                                       FakeHttpResponse::json(R"({"message":"Wartung läuft"})", 503));
        Shell shell;
        // Can be awaited at once, since a failed refresh ends the task without any user input.
        const std::optional<QString> chosen =
            awaitTask(showOrganizationSwitcherDialog(QPointer<QWidget>(shell.app.get()), rig.session.get()));
        QCOMPARE(chosen, std::nullopt);
        QCOMPARE(shell.openDialogs(), 0);
        SnackBarController *snack = shell.app->messenger().current();
        QVERIFY(snack);
        auto *text = shell.app->findChild<QFrame *>(QStringLiteral("corvaneSnackBar"))->findChild<QLabel *>();
        QVERIFY(text);
        // The snack bar shows the "message" text from the response body, not a general error.
        QCOMPARE(text->text(), QStringLiteral("Wartung läuft"));
    }

    void withoutOrganizationsNoDialogOpens()
    {
        SessionRig rig;
        signIn(rig, QJsonArray{});
        Shell shell;
        QCOMPARE(awaitTask(showOrganizationSwitcherDialog(QPointer<QWidget>(shell.app.get()), rig.session.get())),
                 std::nullopt);
        QCOMPARE(shell.openDialogs(), 0);
    }

    // "{file}" is a marker that the test replaces with the real path, which isn't known while the
    // rows are built. The share row has an empty host but a path starting with "//", so looking at
    // the host alone would miss it.
    void theLogoShowsItsPictureOrThePlaceholder_data()
    {
        QTest::addColumn<QString>("logo");
        QTest::addColumn<bool>("image");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("local file") << "{file}" << true;
        QTest::newRow("missing file") << "file:///nowhere/logo.png" << false;
        QTest::newRow("share hidden in the path") << "file:////server/share/logo.png" << false;
        QTest::newRow("backend path") << "/media/logo.png" << true;
        QTest::newRow("backend path that fails") << "/media/missing.png" << false;
    }

    void theLogoShowsItsPictureOrThePlaceholder()
    {
        QFETCH(QString, logo);
        QFETCH(bool, image);
        SessionRig rig;
        const QString file = rig.env.writeFile(QStringLiteral("logo.png"), samplePng(Qt::blue, 8));
        // Responses are in place before the tile exists, because the tile may start loading as
        // soon as it is built.
        rig.backend.server.setResponse("GET", QStringLiteral("/media/logo.png"),
                                       FakeHttpResponse{200, {{"Content-Type", "image/png"}}, samplePng(Qt::blue, 8)});
        rig.backend.server.setResponse("GET", QStringLiteral("/media/missing.png"), FakeHttpResponse::json("{}", 404));
        core::UserOrganization org =
            organization(QStringLiteral("o1"), QStringLiteral("Acme"), QStringLiteral("acme"), QStringLiteral("admin"));
        if (!logo.isEmpty())
            org.logoUrl = logo == QLatin1String("{file}") ? QUrl::fromLocalFile(file).toString() : logo;
        Shell shell;
        // Owned by the app window through its parent, so it is deleted with the shell, before the
        // session it refers to.
        auto *tile = new OrganizationLogo(*rig.session, org, 40, shell.app.get());
        // The spy can be attached only after construction, so the tile must emit imageResolved on
        // a later turn. It has to do so with false as well, even when there is no logo, or the
        // wait below runs out.
        QSignalSpy resolved(tile, &OrganizationLogo::imageResolved);
        QVERIFY(resolved.wait(10000));
        QCOMPARE(resolved.first().first().toBool(), image);
        QCOMPARE(tile->showsImage(), image);
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOrganizationSwitcher)
#include "tst_organization_switcher.moc"
