/*
 * Checks the workspace overview page on three levels: the helper functions, the complete HTML
 * text, and the answer that a running agent sends over a local socket. Most HTML tests make a
 * project, render it with a fixed nonce, and then look at either the script or the markup alone,
 * since the same text is escaped differently in each. Slots whose name ends in _data supply the
 * rows for the slot of the same name, which Qt Test runs once per row. The tests share no state,
 * so they can run in any order.
 */
#include "core/models/auth_models.h"
#include "platform/http/http_client_exchange.h"
#include "remote/agent/workspace_agent_service.h"
#include "remote/overview_page/overview_page_service.h"
#include "remote/overview_page/workspace_agent_overview.h"
#include "support/await_task.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using platform::OrderedJson;
using remote::OverviewPageService;
using remote::WorkspaceAgentOverviewContext;
using remote::WorkspaceAgentOverviewProject;
namespace overview = remote::overview;

namespace {

// Sets only the fields most tests need. The others keep the defaults of the struct, and callers
// change them on the returned copy.
WorkspaceAgentOverviewProject project(const QString &id, const QString &slug, const QString &name,
                                      const QString &status = QStringLiteral("stopped"))
{
    WorkspaceAgentOverviewProject p;
    p.projectId = id;
    p.projectSlug = slug;
    p.projectName = name;
    p.status = status;
    return p;
}

// Nonce and operating system are fixed here because other code relies on them: scriptOf() searches
// for the tag with n0nce, and sessionPanelShowsWhatIsKnown() expects data-os to be windows. With
// the default arguments there is neither a user nor a host.
QString build(const QList<WorkspaceAgentOverviewProject> &projects, const WorkspaceAgentOverviewContext &context = {},
              const QString &host = QString())
{
    return remote::buildWorkspaceAgentOverviewHtml(context, host, projects, QStringLiteral("n0nce"),
                                                   remote::OverviewOperatingSystem::windows);
}

// The inline script as the browser runs it.
QString scriptOf(const QString &html)
{
    const qsizetype start = html.indexOf(QStringLiteral("<script nonce=\"n0nce\">"));
    // Takes the first closing tag after the opening one, as an HTML parser does. A name that got
    // through unescaped would therefore cut the script short here just as it would in the browser.
    const qsizetype end = html.indexOf(QStringLiteral("</script>"), start);
    if (start < 0 || end < 0)
        return {};
    // Skips the opening tag itself. The text must stay equal to the one searched for above, or the
    // result starts at the wrong character.
    const qsizetype body = start + QStringLiteral("<script nonce=\"n0nce\">").size();
    return html.mid(body, end - body);
}

// The markup outside the script and the style sheet.
QString markupOf(const QString &html)
{
    QString out = html;
    // The match is greedy and runs across lines, so it removes everything from the first opening
    // script tag to the last closing one. With a second script on the page, the markup between the
    // two would be lost as well.
    out.remove(
        QRegularExpression(QStringLiteral("<script[^>]*>.*</script>"), QRegularExpression::DotMatchesEverythingOption));
    out.remove(
        QRegularExpression(QStringLiteral("<style[^>]*>.*</style>"), QRegularExpression::DotMatchesEverythingOption));
    return out;
}

} // namespace

class TestWorkspaceAgentOverviewPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projectJsonKeepsItsKeyOrder()
    {
        WorkspaceAgentOverviewProject p = project(QStringLiteral("p1"), QStringLiteral("web"), QStringLiteral("Web"));
        p.missingDependencies = {QStringLiteral("Git")};
        // Comparing the compact text fixes the order of the keys as well as their values. The icon
        // address is not set yet, and its key is left out rather than written as an empty text.
        QCOMPARE(p.toJson().toCompact(),
                 QByteArray(R"({"projectId":"p1","projectSlug":"web","projectName":"Web","description":"",)"
                            R"("status":"stopped","remoteUrl":"","needsClone":false,"missingDependencies":["Git"]})"));
        p.iconUrl = QStringLiteral("https://cdn.example/i.png");
        // Once set, iconUrl takes its place between needsClone and missingDependencies, not at the
        // end.
        QCOMPARE(p.toJson().keys(),
                 QStringList({"projectId", "projectSlug", "projectName", "description", "status", "remoteUrl",
                              "needsClone", "iconUrl", "missingDependencies"}));
    }

    void namesGoIntoTheMarkupAsText()
    {
        const QString hostile = QStringLiteral("<img src=x onerror=alert(1)>");
        // The double quote in the id would end the attribute it is written into, so it has to come
        // out as &quot; in data-project-id.
        WorkspaceAgentOverviewProject p = project(QStringLiteral("i\"d"), QStringLiteral("s'l"), hostile);
        p.description = QStringLiteral("a & b");
        const QString html = build({p});
        const QString markup = markupOf(html);
        // Looks at the markup only, because the script carries the name too, in an escaping of its
        // own.
        QVERIFY(!markup.contains(hostile));
        QVERIFY(markup.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
        QVERIFY(markup.contains(QStringLiteral("data-project-id=\"i&quot;d\"")));
        QVERIFY(markup.contains(QStringLiteral("a &amp; b")));
        // No element of the page carries an event handler: the policy would block it, and a
        // name could otherwise be read as one.
        const QRegularExpression handler(
            QStringLiteral("<[a-zA-Z][a-zA-Z0-9-]*(?:\\s+[a-zA-Z-]+(?:=\"[^\"]*\")?)*\\s+on[a-z]+\\s*="));
        // The pattern steps over quoted attribute values as a whole, so an onerror= inside quotes
        // does not count as a handler. The escaped name does not count either, as it no longer
        // starts with a real angle bracket.
        QVERIFY2(!markup.contains(handler), qPrintable(handler.match(markup).captured(0)));
    }

    void embeddedTextsCannotEndTheScript_data()
    {
        QTest::addColumn<QString>("name");
        // Would close the script element early and open a second one.
        QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
        // An HTML comment opener changes how the parser looks for the end of a script, so it must
        // not appear there literally.
        QTest::newRow("comment") << QStringLiteral("<!-- x");
        // Raw line breaks are not allowed inside a quoted JavaScript string, and older engines
        // also treat U+2028 and U+2029 as line breaks.
        QTest::newRow("line separators") << QStringLiteral("a\u2028b\u2029c\nd\re");
    }
    void embeddedTextsCannotEndTheScript()
    {
        QFETCH(QString, name);
        const QString html = build({project(QStringLiteral("p"), QStringLiteral("p"), name)});
        const QString script = scriptOf(html);
        QVERIFY(!script.isEmpty());
        // The data line holds the name escaped, and reads back to the name itself.
        const qsizetype from = script.indexOf(QStringLiteral("const OVERVIEW_DATA = ")) + 22;
        // The 22 above is the length of the searched text, so from points at the first character
        // of the data. The statement ends at the first semicolon followed by a line break.
        const qsizetype to = script.indexOf(QStringLiteral(";\n"), from);
        const QString dataLine = script.mid(from, to - from);
        // Without this character neither a closing tag nor a comment opener can form, whatever the
        // name holds.
        QVERIFY(!dataLine.contains(u'<'));
        QVERIFY(!dataLine.contains(u'\n'));
        QVERIFY(!dataLine.contains(QChar(0x2028)));
        QVERIFY(!dataLine.contains(QChar(0x2029)));
        // The escaped data must be valid JSON as well as valid JavaScript, which is what lets the
        // test read it back here.
        const std::optional<OrderedJson> data = OrderedJson::parse(script.mid(from, to - from).toUtf8());
        QVERIFY(data);
        const std::optional<OrderedJson> snapshot =
            OrderedJson::parse(data->value(QStringLiteral("snapshot")).toString().toUtf8());
        QVERIFY(snapshot);
        // After both parses the name must equal the input exactly. Escaping may change its
        // spelling on the page but not its value.
        QCOMPARE(snapshot->at(0).value(QStringLiteral("projectName")).toString(), name);
    }

    void onlyWebAndRelativeAddressesAreLinked_data()
    {
        QTest::addColumn<QString>("url");
        // An empty expected value means that the address is refused.
        QTest::addColumn<QString>("expected");
        QTest::newRow("https") << "https://ws.example/p/"
                               << "https://ws.example/p/";
        // Surrounding blanks are removed, the scheme is recognised in any case, and the spelling
        // of the address is kept.
        QTest::newRow("http upper") << " HTTP://ws.example "
                                    << "HTTP://ws.example";
        QTest::newRow("relative") << "/project/web/"
                                  << "/project/web/";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("mixed case") << "JaVaScRiPt:alert(1)"
                                    << "";
        // Browsers drop tabs inside an address before they read its scheme, so this one would
        // still run as a script.
        QTest::newRow("tab inside") << "java\tscript:alert(1)"
                                    << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>"
                              << "";
        QTest::newRow("vbscript") << "vbscript:x"
                                  << "";
        QTest::newRow("empty") << "  "
                               << "";
    }
    void onlyWebAndRelativeAddressesAreLinked()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(overview::safeUrl(url), expected);
    }

    void aScriptAddressGetsNoOpenLinkNorImage()
    {
        // The project is running because only then could an open link appear at all. Its absence
        // below is then due to the address and not to the status.
        WorkspaceAgentOverviewProject p =
            project(QStringLiteral("p"), QStringLiteral("web"), QStringLiteral("Web"), QStringLiteral("running"));
        p.remoteUrl = QStringLiteral("javascript:alert(1)");
        p.iconUrl = QStringLiteral("javascript:alert(2)");
        const QString markup = markupOf(build({p}));
        QVERIFY(!markup.contains(QStringLiteral("javascript:")));
        QVERIFY(!markup.contains(QStringLiteral("btn-open")));
        // A refused address removes the link only; the project can still be stopped.
        QVERIFY(markup.contains(QStringLiteral("data-action=\"stop\"")));
        // Without a usable icon the card shows initials. Web has one part, so its first two
        // letters give WE. The slug web would give the same, so this does not tell which of the
        // two is used.
        QVERIFY(markup.contains(QStringLiteral("<div class=\"project-icon initials\">WE</div>")));
    }

    void cardActionsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("remoteUrl");
        QTest::addColumn<bool>("needsClone");
        QTest::addColumn<QStringList>("missing");
        // Texts that must all occur in the action area of the card. A row that does not list
        // btn-open also demands that there is no open link.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("running with url") << "running"
                                          << "https://x.example/" << false << QStringList()
                                          << QStringList{"data-action=\"stop\"", "btn-open", "Stoppen", "Öffnen"};
        // Without an address there is nothing to open, so only the stop button is left.
        QTest::newRow("running without url") << "running"
                                             << "" << false << QStringList() << QStringList{"data-action=\"stop\""};
        // The address is set here too, but a stopped project gets no open link.
        QTest::newRow("stopped") << "stopped"
                                 << "https://x.example/" << false << QStringList()
                                 << QStringList{"data-action=\"start\"", "data-needs-clone=\"false\"", "Starten"};
        QTest::newRow("needs clone") << "stopped"
                                     << "" << true << QStringList()
                                     << QStringList{"data-needs-clone=\"true\"", "Projekt klonen"};
        // Names are trimmed and empty ones dropped, so the three entries become two. The list is
        // written as JSON into an attribute, which is why its quotes appear as &quot;.
        QTest::newRow("missing tools") << "stopped"
                                       << "" << false << QStringList{" Git ", "", "Code-Server"}
                                       << QStringList{"data-action=\"missing\"", "btn-unavailable",
                                                      "data-tools=\"[&quot;Git&quot;,&quot;Code-Server&quot;]\""};
    }
    void cardActionsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, remoteUrl);
        QFETCH(bool, needsClone);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, expected);
        WorkspaceAgentOverviewProject p =
            project(QStringLiteral("p"), QStringLiteral("web"), QStringLiteral("Web"), status);
        p.remoteUrl = remoteUrl;
        p.needsClone = needsClone;
        p.missingDependencies = missing;
        // Keeps what follows the first actions marker and cuts it at the end of the card. If the
        // marker were missing, the result would be empty and the loop below would fail, as each
        // row expects at least one text.
        const QString actions = markupOf(build({p}))
                                    .section(QStringLiteral("data-role=\"actions\">"), 1)
                                    .section(QStringLiteral("</article>"), 0, 0);
        for (const QString &part : expected)
            QVERIFY2(actions.contains(part), qPrintable(part + QStringLiteral(" in ") + actions));
        if (!expected.contains(QStringLiteral("btn-open")))
            QVERIFY(!actions.contains(QStringLiteral("btn-open")));
    }

    void emptyListShowsTheEmptyText()
    {
        const QString markup = markupOf(build({}));
        // The page is rendered in German, and data-i18n holds the same key under which
        // labelsToJson() lists this text.
        QVERIFY(markup.contains(QStringLiteral(
            "<p class=\"empty\" data-i18n=\"emptyProjects\">Noch keine Projekte mit diesem Workspace verknüpft.</p>")));
        QVERIFY(!markup.contains(QStringLiteral("data-project-id")));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // Two parts give the first letter of each, in upper case.
        QTest::newRow("two parts") << "web-app"
                                   << "x"
                                   << "WA";
        QTest::newRow("short") << "ab"
                               << "x"
                               << "AB";
        // A single part gives its first two letters.
        QTest::newRow("long") << "backend"
                              << "x"
                              << "BA";
        // A text of blanks counts as missing, so the fallback is used. The dot separates parts as
        // the hyphen does: api and v2 give AV.
        QTest::newRow("blank uses fallback") << "  "
                                             << "api.v2"
                                             << "AV";
        // There is no part to take a letter from, yet the text is not empty, so the result is a
        // dash and not the question mark of the next row.
        QTest::newRow("only separators") << "--"
                                         << ""
                                         << "-";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "?";
    }
    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(overview::projectInitials(text, fallback), expected);
    }

    void userInitialsFallBackToTheMailbox()
    {
        QCOMPARE(overview::userInitials(QStringLiteral("Ada Lovelace"), QString()), QStringLiteral("AL"));
        // Only the part before the @ counts, split at the dot: max and muster give MM.
        QCOMPARE(overview::userInitials(QString(), QStringLiteral("max.muster@x.example")), QStringLiteral("MM"));
        QCOMPARE(overview::userInitials(QString(), QString()), QStringLiteral("?"));
    }

    void sessionPanelShowsWhatIsKnown()
    {
        // Searches the whole page, so with neither user nor host the script must not mention the
        // panel either.
        QVERIFY(!build({}).contains(QStringLiteral("sessionPanel")));
        const QString hostOnly = markupOf(build({}, {}, QStringLiteral("devbox")));
        QVERIFY(hostOnly.contains(QStringLiteral("<section class=\"session-panel host-only\" id=\"sessionPanel\">"
                                                 "<div class=\"panel-block host-block\" data-os=\"windows\">")));
        WorkspaceAgentOverviewContext context;
        context.userName = QStringLiteral("Ada");
        context.organizationName = QStringLiteral("Acme");
        const QString full = markupOf(build({}, context, QStringLiteral("devbox")));
        const qsizetype user = full.indexOf(QStringLiteral("user-block"));
        const qsizetype host = full.indexOf(QStringLiteral("host-block"));
        const qsizetype organization = full.indexOf(QStringLiteral("organization-block"));
        // A missing block would have the position -1, so this chain proves both that all three
        // blocks exist and that they come in this order.
        QVERIFY(user >= 0 && user < host && host < organization);
        QVERIFY(!full.contains(QStringLiteral("host-only")));
    }

    void operatingSystemNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("darwin") << "Darwin"
                                << "macos";
        // Blanks around the name are ignored, and so is the space within it.
        QTest::newRow("mac os") << " mac os "
                                << "macos";
        QTest::newRow("winnt") << "winnt"
                               << "windows";
        QTest::newRow("ubuntu") << "ubuntu"
                                << "linux";
        // A known name that belongs to none of the other groups maps to other; it is not counted
        // as linux.
        QTest::newRow("freebsd") << "freebsd"
                                 << "other";
    }
    void operatingSystemNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        // Goes through both steps, from free text to the enumeration and from there to the key
        // used on the page.
        QCOMPARE(remote::operatingSystemKey(remote::normalizeOperatingSystem(name)), key);
    }

    void labelsHaveBothLanguages()
    {
        const OrderedJson en = overview::labelsToJson(remote::englishOverviewLabels());
        // The order is part of the check, since OrderedJson keeps keys as they were inserted.
        QCOMPARE(en.keys(),
                 QStringList({"title", "subtitle", "userLabel", "organizationLabel", "hostLabel", "emptyProjects",
                              "start", "clone", "stop", "open", "actions", "statuses", "osNames"}));
        QCOMPARE(en.value("actions").value("cloneInProgressTitle").toString(),
                 QStringLiteral("Project is being cloned"));
        // The status is trimmed and compared without regard to case before its label is looked up.
        QCOMPARE(overview::statusLabel(remote::germanOverviewLabels(), QStringLiteral(" Running ")),
                 QStringLiteral("läuft"));
        // A status without a label is shown as it came, so a new status still appears on the card.
        QCOMPARE(overview::statusLabel(remote::germanOverviewLabels(), QStringLiteral("paused")),
                 QStringLiteral("paused"));
    }

    void contextComesFromSessionThenConfiguration()
    {
        remote::OverviewSessionView session;
        core::AuthenticatedUser user;
        // A name of blanks counts as missing, so the configured one is used below, trimmed to Ada.
        // The email is set in both places, and there the session wins.
        user.name = QStringLiteral("  ");
        user.email = QStringLiteral("ada@x.example");
        user.avatarUrl = QStringLiteral("/media/a.png");
        session.user = user;
        const OrderedJson config = *OrderedJson::parse(
            R"({"userName":" Ada ","userEmail":"cfg@x.example","organizationName":"Acme","organizationLogoUrl":"/l.png"})");
        // Reads the value without checking that there is one, which works here because both the
        // avatar and the logo have an address.
        const auto resolve = [](const std::optional<QString> &v) { return QStringLiteral("https://b.example") + *v; };
        const WorkspaceAgentOverviewContext context = OverviewPageService::contextFor(session, config, resolve);
        QCOMPARE(context.userName, QStringLiteral("Ada"));
        QCOMPARE(context.userEmail, QStringLiteral("ada@x.example"));
        QCOMPARE(context.userAvatarUrl, QStringLiteral("https://b.example/media/a.png"));
        QCOMPARE(context.organizationName, QStringLiteral("Acme"));
        QCOMPARE(context.organizationLogoUrl, QStringLiteral("https://b.example/l.png"));
        // A blank public name is passed over in favour of the next key. The machine's own name is
        // used only when the configuration offers none, as in the check that follows.
        QCOMPARE(OverviewPageService::hostNameFor(*OrderedJson::parse(R"({"publicHostname":" ","hostname":"h1"})"),
                                                  QStringLiteral("own")),
                 QStringLiteral("h1"));
        QCOMPARE(OverviewPageService::hostNameFor(std::nullopt, QStringLiteral("own")), QStringLiteral("own"));
    }

    void agentServesThePageWithItsPolicy()
    {
        OverviewPageService::Options pageOptions;
        // The lambda is a coroutine. It captures nothing, so its body does not depend on how long
        // the lambda object lives.
        pageOptions.loadOverviewProjects = []() -> QCoro::Task<QList<WorkspaceAgentOverviewProject>> {
            co_return QList<WorkspaceAgentOverviewProject>{project("p1", "web", "Web")};
        };
        pageOptions.hostName = [] { return QStringLiteral("devbox"); };
        auto page = std::make_shared<OverviewPageService>(pageOptions);
        remote::WorkspaceAgentService::Options options;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The request
        // below asks the agent for the actual one.
        options.port = 0;
        // Passes a plain pointer, so the page must outlive the agent. Declaring it first ensures
        // this, as locals are destroyed in reverse order.
        options.overview = page.get();
        remote::WorkspaceAgentService agent(options);
        agent.startServer(false);
        platform::http::ClientRequest request{"GET", "/", {{"Host", "127.0.0.1"}}, {}};
        const platform::http::ClientResponse response =
            awaitTask(platform::http::exchange(QHostAddress::LocalHost, agent.port(), request));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.headers.value("content-type").value_or(QByteArray()), QByteArray("text/html; charset=utf-8"));
        const QByteArray policy = response.headers.value("content-security-policy").value_or(QByteArray());
        // 24 base64 characters hold 16 to 18 bytes. The capture keeps the nonce for the comparison
        // with the page.
        const QRegularExpression nonce(QStringLiteral("script-src 'nonce-([A-Za-z0-9+/=]{24})'"));
        const QRegularExpressionMatch match = nonce.match(QString::fromLatin1(policy));
        QVERIFY2(match.hasMatch(), policy.constData());
        QVERIFY(policy.contains("default-src 'none'"));
        QVERIFY(policy.contains("connect-src 'self'"));
        QVERIFY(!policy.contains("unsafe-inline"));
        QVERIFY(policy.contains("frame-ancestors 'none'"));
        // Repeats the framing ban of the policy for browsers that do not know frame-ancestors.
        QCOMPARE(response.headers.value("x-frame-options").value_or(QByteArray()), QByteArray("DENY"));
        const QString html = QString::fromUtf8(response.body);
        // Header and tag must carry the same nonce, otherwise the browser refuses to run the
        // script.
        QVERIFY(html.contains(QStringLiteral("<script nonce=\"") + match.captured(1) + u'"'));
        QVERIFY(html.contains(QStringLiteral("data-project-slug=\"web\"")));
        QVERIFY(html.contains(QStringLiteral("devbox")));
    }

    void aConfigurationValueOfTheWrongTypeAnswers500()
    {
        OverviewPageService::Options options;
        options.fetchWorkspaceConfig = []() -> QCoro::Task<std::optional<OrderedJson>> {
            // The text is valid JSON and only the type is wrong, so the error arises when the
            // value is read and not while parsing.
            co_return OrderedJson::parse(R"({"userName":42})");
        };
        OverviewPageService page(options);
        // Calls the service directly, without an agent or a socket.
        const platform::http::Response response = awaitTask(page.serve({}));
        QCOMPARE(response.status, 500);
        // The answer names the key at fault, so that the wrong entry can be found in the
        // configuration.
        QVERIFY(response.body.contains("userName"));
    }

    void scriptIsValidJavaScript()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            QSKIP("node is not installed");
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("page.js")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scriptOf(build({project("p", "p", "P")})).toUtf8());
        // Closing writes out buffered data, so that node reads the complete script.
        file.close();
        QProcess check;
        // With --check node only parses the file and does not run it, so the script needs no
        // browser objects here.
        check.start(node, {QStringLiteral("--check"), file.fileName()});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file has
// no header for it to include. Without it the meta object through which Qt Test finds the slots
// would be missing at link time.
QTEST_MAIN(TestWorkspaceAgentOverviewPage)
#include "tst_workspace_agent_overview_page.moc"
