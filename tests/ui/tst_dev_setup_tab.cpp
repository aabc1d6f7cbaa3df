// The developer-setup tab: the grid rule, the card's bottom line, the sections and the project
// filter.
#include "tooling/install_queue/tool_install_queue_service.h"
#include "ui/dev_setup/tab/dev_setup_model.h"
#include "ui/dev_setup/tab/dev_setup_project_chips.h"
#include "ui/dev_setup/tab/dev_setup_tab.h"
#include "ui/dev_setup/tab/setup_tool_card.h"
#include "ui/kit/enter_presses_buttons.h"
#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"
#include "ui/theme/app_theme.h"

#include "tooling/requirements/project_tool_requirements.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace ui;
using core::DeveloperToolCategory;
using core::DeveloperToolStatus;

// Checks the developer-setup tab from the outside: the tests feed it hand-made snapshots and
// inputs, then read back cards, chips, labels, icons and recorded callbacks. Tests that build
// widgets start with a Scope as parent, which supplies the English texts, and fill it from the
// helpers for tools, projects and never-ending install tasks. Widgets are found by object name, so
// those identifiers are part of what is tested. Both setInputs and setSnapshot act at once, and
// most checks follow without an event loop; those on focus, page geometry and repainted icons wait
// for the window or for pending events first.
Q_DECLARE_METATYPE(ui::SetupToolActionState)

namespace {

// Every tool of the sample snapshot in the order the tab shows them.
const QStringList all{
    QStringLiteral("git"),         QStringLiteral("docker"), QStringLiteral("nvm"),
    QStringLiteral("fvm"),         QStringLiteral("claude"), QStringLiteral("application-corvane-extension"),
    QStringLiteral("antigravity"), QStringLiteral("cursor"), QStringLiteral("code")};

// Stands in for the app window as the parent of the widgets under test and as their source of
// texts. The locale is fixed, so literal expectations such as "Installed" do not depend on the
// machine's language.
class Scope : public QWidget, public l10n::LocalizationScope
{
public:
    Scope()
        : m_table(lookupAppLocalizations(QLocale(QStringLiteral("en"))))
    {
        resize(1000, 900);
    }
    // The reference points into the table this object owns, so it is valid only while the Scope
    // lives.
    const AppLocalizations &localizations() const override { return *m_table; }
    std::unique_ptr<AppLocalizations> m_table;
};

// The id goes into executable, which toolByExecutable, cardFor and the object names of the cards
// all use. Flags not set here, such as needsAttention, keep the defaults of the struct; a test
// that needs them sets them on the result.
DeveloperToolStatus tool(const QString &id, const QString &name, DeveloperToolCategory category, bool installed = true)
{
    DeveloperToolStatus status;
    status.executable = id;
    status.name = name;
    status.category = category;
    status.installed = installed;
    status.versionLabel = installed ? QStringLiteral("1.0.0") : QStringLiteral("Nicht installiert");
    // The ending matters: " installieren" reads as an installation, while
    // startLabelsUseThePlayIcon swaps in a label ending in "starten" to get the start action.
    status.installLabel = name + QStringLiteral(" installieren");
    return status;
}

// One component is enough, because the tech stack is what decides which tools the project
// requires; "node", for example, makes the filter keep the nvm card.
core::WorkspaceProject project(const QString &id, const QString &name, const QString &techStack)
{
    core::WorkspaceProject p;
    p.id = id;
    p.name = name;
    p.slug = id;
    p.components << core::ProjectComponentDescriptor{QStringLiteral("web"), QStringLiteral("frontend"), techStack};
    return p;
}

// The order differs on purpose from the one the tab shows: the IDE tools stand here as cursor,
// code, extension, antigravity and come out as extension, antigravity, cursor, code. There are no
// projects, so tests of the filter append their own.
core::DeveloperWorkspaceSnapshot sampleSnapshot()
{
    using C = DeveloperToolCategory;
    core::DeveloperWorkspaceSnapshot snapshot;
    snapshot.tools << tool(QStringLiteral("git"), QStringLiteral("Git"), C::system)
                   << tool(QStringLiteral("docker"), QStringLiteral("Docker Desktop"), C::system)
                   << tool(QStringLiteral("nvm"), QStringLiteral("Node.js (nvm)"), C::versionManager, false)
                   << tool(QStringLiteral("fvm"), QStringLiteral("Flutter (fvm)"), C::versionManager, false)
                   << tool(QStringLiteral("cursor"), QStringLiteral("Cursor"), C::ide, false)
                   << tool(QStringLiteral("code"), QStringLiteral("VS Code"), C::ide)
                   << tool(QStringLiteral("application-corvane-extension"), QStringLiteral("Extension"), C::ide)
                   << tool(QStringLiteral("antigravity"), QStringLiteral("Antigravity"), C::ide, false)
                   << tool(QStringLiteral("claude"), QStringLiteral("Claude Code"), C::aiTerminal);
    return snapshot;
}

// How many of an icon's opaque pixels have about this colour.
int inkedPixels(const QIcon &icon, const QColor &ink)
{
    // An 18 by 18 icon at a pixel ratio of 2 gives an image of up to 36 by 36 pixels, so thin
    // strokes still have fully covered pixels to count.
    const QImage image = icon.pixmap(QSize(18, 18), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Half-transparent edge pixels are left out by the alpha limit, and a difference of up
            // to 8 per channel absorbs rounding. A red of 100 therefore matches 92 to 108.
            if (pixel.alpha() > 200 && qAbs(pixel.red() - ink.red()) <= 8 && qAbs(pixel.green() - ink.green()) <= 8 &&
                qAbs(pixel.blue() - ink.blue()) <= 8)
                ++count;
        }
    }
    return count;
}

// Gives a start function whose task stays running: nothing here ever writes to the stream or ends
// it. The lambda holds the stream, so it lives as long as the function does, and each call of
// endlessStart makes a separate one.
tooling::ToolInstallTask::StartFunction endlessStart()
{
    auto stream = tooling::ToolInstallProgressStream::create();
    return [stream] { return tooling::ToolInstallSession{stream, {}}; };
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data partner once for each row. A
// failed check returns from the slot at once, so later lines may rely on what earlier checks
// proved, such as a pointer not being null.
class TestDevSetupTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; if the font does not load, Qt Test runs none of them, since
    // icons drawn without it would make the pixel counts meaningless.
    void initTestCase() { QVERIFY(loadMaterialIconFont()); }

    void gridMetrics_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("cardWidth");
        // Five cards of 190.4 take 952, and the remaining 48 are four gaps of 12. The other rows
        // follow the same sum: at 700, three cards of 225.333 and two gaps of 12.
        QTest::newRow("1000: five") << 1000.0 << 5 << 190.4;
        QTest::newRow("700: three") << 700.0 << 3 << 225.333;
        // Three columns would leave (500 - 24) / 3, about 158.7 for a card, which is too narrow;
        // two leave (500 - 12) / 2 = 244.
        QTest::newRow("500: three too narrow, then two") << 500.0 << 2 << 244.0;
        // Two columns would give (340 - 12) / 2 = 164, still too narrow, so one card takes the
        // whole width.
        QTest::newRow("340: two too narrow, then one") << 340.0 << 1 << 340.0;
        QTest::newRow("240: one, however narrow") << 240.0 << 1 << 240.0;
        // The column count never drops to 0 here, which matters to code that divides by it or uses
        // it to place cards in rows.
        QTest::newRow("0: one column of nothing") << 0.0 << 1 << 0.0;
    }
    void gridMetrics()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, cardWidth);
        const DevSetupToolGridMetrics metrics = DevSetupToolGridMetrics::forWidth(width);
        QCOMPARE(metrics.columns, columns);
        // The expected widths are rounded, 225.333 for 225.3333..., so an exact comparison would
        // fail; the message prints the width that was computed.
        QVERIFY2(qAbs(metrics.cardWidth - cardWidth) < 0.01, qPrintable(QString::number(metrics.cardWidth)));
    }

    // The rows fix the order of precedence: an update comes first, then attention on an installed
    // tool, then plain installed, then installable, and locked is what remains. An empty label
    // means the text is not compared in that row.
    void actionBarState_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("attention");
        QTest::addColumn<bool>("installEnabled");
        QTest::addColumn<SetupToolActionState>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("tappable");
        using S = SetupToolActionState;
        QTest::newRow("update wins over attention") << true << true << true << true << S::update << "Update" << true;
        QTest::newRow("update of a missing tool") << false << true << false << false << S::update << "Update" << true;
        QTest::newRow("configure") << true << false << true << true << S::configureOrStart << "" << true;
        QTest::newRow("configure without install")
            << true << false << true << false << S::configureOrStart << "" << false;
        QTest::newRow("installed") << true << false << false << true << S::installed << "Installed" << false;
        QTest::newRow("install") << false << false << false << true << S::installOrStart << "" << true;
        // A locked tool still reacts to a click: the bar stays enabled and passes the tool to the
        // callback, although it cannot be installed directly.
        QTest::newRow("locked") << false << false << false << false << S::locked << "Not installed" << true;
    }
    void actionBarState()
    {
        QFETCH(bool, installed);
        QFETCH(bool, update);
        QFETCH(bool, attention);
        QFETCH(bool, installEnabled);
        QFETCH(SetupToolActionState, state);
        QFETCH(QString, label);
        QFETCH(bool, tappable);
        DeveloperToolStatus status =
            tool(QStringLiteral("cv"), QStringLiteral("cv CLI"), DeveloperToolCategory::system, installed);
        // Both flags are written in every row, so no row depends on the defaults of the struct.
        status.needsAttention = attention;
        status.installEnabled = installEnabled;
        if (update)
            status.metadata.insert(QStringLiteral("cv_update"), QStringLiteral("true"));
        // The rule is checked on its own first, so a failure further down points at the card and
        // not at the choice of state.
        QCOMPARE(setupToolActionState(status), state);

        Scope scope;
        QList<DeveloperToolStatus> tapped;
        // The card is on the stack and also a child of scope. Declared later, it is destroyed
        // first and leaves its parent; in the other order scope would delete an object it does not
        // own.
        SetupToolCard card({[&tapped](const DeveloperToolStatus &s) { tapped << s; }, {}}, &scope);
        card.setTool(status, nullptr);
        const QString prefix = QStringLiteral("local-dev-setup-tool-cv");
        QCOMPARE(card.objectName(), prefix);
        // An installed tool with nothing to do shows a badge in place of the button, so the button
        // checks and the click below do not apply and the row ends here.
        if (state == SetupToolActionState::installed) {
            QVERIFY(card.actionButton()->isHidden());
            QCOMPARE(card.installedBadge()->objectName(), prefix + QStringLiteral("-status-installed"));
            QCOMPARE(card.installedBadge()->text(), label);
            return;
        }
        // isHidden() reads the widget's own flag and not whether it is on screen, so this works
        // before the window is shown. Here it is the badge's container that must be hidden, not
        // just the badge.
        QVERIFY(card.installedBadge()->parentWidget()->isHidden());
        SetupToolActionButton *bar = card.actionButton();
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->state(), state);
        if (!label.isEmpty())
            QCOMPARE(bar->text(), label);
        QCOMPARE(bar->isEnabled(), tappable);
        // The "-install" name exists only while the bar can be pressed, so automation that looks
        // for it never finds a dead button.
        QCOMPARE(card.findChild<SetupToolActionButton *>(prefix + QStringLiteral("-install")) != nullptr, tappable);
        scope.show();
        QTest::mouseClick(bar, Qt::LeftButton);
        // A disabled button swallows the click, which is why "configure without install" must
        // leave the list empty.
        QCOMPARE(tapped.size(), tappable ? 1 : 0);
    }

    // Both labels lead to the same state, because the tool is installed and needs attention. Only
    // the wording of installLabel separates start from configure, and the second setTool on the
    // same card must replace the first icon.
    void startLabelsUseThePlayIcon()
    {
        Scope scope;
        SetupToolCard card({}, &scope);
        DeveloperToolStatus docker =
            tool(QStringLiteral("docker"), QStringLiteral("Docker Desktop"), DeveloperToolCategory::system, true);
        docker.needsAttention = true;
        docker.installLabel = QStringLiteral("Docker Desktop starten");
        card.setTool(docker, nullptr);
        // The card shows the translated word for start, not the German installLabel it was given.
        QCOMPARE(card.actionButton()->text(), scope.localizations().local_action_start());
        QCOMPARE(card.actionButton()->iconName(), QStringLiteral("play_arrow_rounded"));
        docker.installLabel = QStringLiteral("Docker konfigurieren");
        card.setTool(docker, nullptr);
        QCOMPARE(card.actionButton()->iconName(), QStringLiteral("link_rounded"));
    }

    // While a task waits or runs, the card has no action at all; when it ends the action is back.
    void queuedTaskHidesTheAction()
    {
        Scope scope;
        // The tab keeps using the queue it is given, so the queue is declared first and is
        // destroyed after the tab.
        tooling::ToolInstallQueueService queue;
        DevSetupTab tab({}, &queue, &scope);
        core::DeveloperWorkspaceSnapshot snapshot = sampleSnapshot();
        tab.setSnapshot(snapshot);
        // A copy, because the queue takes the status by itself; the pointer behind it belongs to
        // the snapshot.
        const DeveloperToolStatus cursor = *snapshot.toolByExecutable(QStringLiteral("cursor"));
        const DeveloperToolStatus fvm = *snapshot.toolByExecutable(QStringLiteral("fvm"));
        SetupToolCard *cursorCard = tab.cardFor(QStringLiteral("cursor"));
        SetupToolCard *fvmCard = tab.cardFor(QStringLiteral("fvm"));
        QVERIFY(cursorCard && fvmCard);
        QVERIFY(!cursorCard->actionButton()->isHidden());

        // The first task runs at once, the second waits; the queue's notification rebuilds.
        const tooling::ToolInstallTaskPtr running = queue.enqueue(QStringLiteral("Cursor"), endlessStart(), cursor);
        const tooling::ToolInstallTaskPtr waiting = queue.enqueue(QStringLiteral("fvm"), endlessStart(), fvm);
        // No event loop runs between enqueue and these checks, so the queue must start the task
        // and the tab must rebuild within the call.
        QCOMPARE(running->status(), tooling::ToolInstallTaskStatus::running);
        QVERIFY(cursorCard->actionButton()->isHidden());
        QVERIFY(!cursorCard->queueBadge()->isHidden());
        QCOMPARE(cursorCard->queueBadge()->label(), scope.localizations().local_install_queue_status_running());
        QCOMPARE(fvmCard->queueBadge()->label(), scope.localizations().local_install_queue_status_queued());
        QVERIFY(fvmCard->actionButton()->isHidden());
        // The same card widgets stay.
        QCOMPARE(tab.cardFor(QStringLiteral("cursor")), cursorCard);

        // Cancelling a task that has not started must bring the button back at once, while the
        // running one keeps its place.
        queue.cancel(waiting);
        QVERIFY(fvmCard->queueBadge()->isHidden());
        QVERIFY(!fvmCard->actionButton()->isHidden());
    }

    // A card whose tool is being removed does not claim it is being installed or started.
    void aRunningRemovalReadsUninstalling_data()
    {
        QTest::addColumn<QString>("installLabel");
        QTest::newRow("an installation action") << "Cursor installieren";
        QTest::newRow("a start action") << "Cursor starten";
    }

    // Two things could make the badge wrong: the task is running, which otherwise reads as
    // installing, and its label may speak of starting. The kind of the task has to win over both.
    void aRunningRemovalReadsUninstalling()
    {
        QFETCH(QString, installLabel);
        Scope scope;
        tooling::ToolInstallQueueService queue;
        DevSetupTab tab({}, &queue, &scope);
        core::DeveloperWorkspaceSnapshot snapshot = sampleSnapshot();
        DeveloperToolStatus cursor = *snapshot.toolByExecutable(QStringLiteral("cursor"));
        // Changes only the copy handed to the queue; the snapshot given to the tab keeps its own
        // label.
        cursor.installLabel = installLabel;
        tab.setSnapshot(snapshot);
        const tooling::ToolInstallTaskPtr task = queue.enqueue(QStringLiteral("Uninstall Cursor"), endlessStart(),
                                                               cursor, tooling::ToolInstallTaskKind::uninstall);
        QCOMPARE(task->status(), tooling::ToolInstallTaskStatus::running);
        SetupToolCard *card = tab.cardFor(QStringLiteral("cursor"));
        QVERIFY(!card->queueBadge()->isHidden());
        QCOMPARE(card->queueBadge()->label(), scope.localizations().local_install_queue_status_uninstalling());
    }

    // After the move docker stands before git, and nvm stands before fvm although "Flutter" sorts
    // before "Node.js". Both sections must keep that snapshot order, so sorting them by name would
    // fail here.
    void onlyTheIdeSectionIsSorted()
    {
        Scope scope;
        DevSetupTab tab({}, nullptr, &scope);
        core::DeveloperWorkspaceSnapshot snapshot = sampleSnapshot();
        // Out of name order in the snapshot, in two sections.
        snapshot.tools.move(0, 1);
        tab.setSnapshot(snapshot);
        QCOMPARE(tab.shownToolIds(QStringLiteral("local-dev-setup-category-system")),
                 (QStringList{QStringLiteral("docker"), QStringLiteral("git")}));
        QCOMPARE(tab.shownToolIds(QStringLiteral("local-dev-setup-category-dev-tools")),
                 (QStringList{QStringLiteral("nvm"), QStringLiteral("fvm")}));
        // The extension comes first although "Extension" sorts after "Cursor"; the rest goes by
        // name, not by id. "Cursor" precedes "VS Code", whereas the id "code" would come before
        // "cursor".
        QCOMPARE(tab.shownToolIds(QStringLiteral("local-dev-setup-category-ide")),
                 (QStringList{QStringLiteral("application-corvane-extension"), QStringLiteral("antigravity"),
                              QStringLiteral("cursor"), QStringLiteral("code")}));
        // The sample has no mobile tool. The section's widget must still exist, since the next
        // check uses the result of findChild without a null test, but it must not be seen.
        QVERIFY(tab.shownToolIds(QStringLiteral("local-dev-setup-category-mobile")).isEmpty());
        QVERIFY(tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-category-mobile"))->isHidden() ||
                !tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-category-mobile"))->isVisibleTo(&tab));
    }

    void sectionHeadingsAreAnnouncedAsHeadings()
    {
        Scope scope;
        DevSetupTab tab({}, nullptr, &scope);
        tab.setSnapshot(sampleSnapshot());
        tab.show();
        auto *heading = tab.findChild<QLabel *>(QStringLiteral("local-dev-setup-category-system"));
        QVERIFY(heading);
        QVERIFY(!heading->text().isEmpty());
        // Asks Qt for the same interface a screen reader would get; it is null if none can be made
        // for the widget.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(heading);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Heading);
        // What a screen reader says is the heading a user reads, not the automation identifier.
        QCOMPARE(accessible->text(QAccessible::Name), heading->text());
        QVERIFY(accessible->text(QAccessible::Description).isEmpty());
    }

    void projectFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("selectedChip");
        QTest::newRow("none") << QString() << all << QStringLiteral("all");
        QTest::newRow("unknown project: nothing selected, nothing hidden")
            << QStringLiteral("p-other") << all << QString();
        // A Node project needs Node.js, which the nvm card stands for.
        QTest::newRow("node project") << QStringLiteral("p1") << QStringList{QStringLiteral("nvm")}
                                      << QStringLiteral("p1");
    }
    void projectFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QString, selectedChip);
        Scope scope;
        // A start value the tab never sends. It tells "callback not called" apart from a call with
        // nullopt, which means all projects.
        std::optional<QString> chosen = QStringLiteral("unset");
        DevSetupTabActions actions;
        actions.setProjectFilter = [&chosen](std::optional<QString> id) { chosen = id; };
        DevSetupTab tab(actions, nullptr, &scope);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        inputs.snapshot.projects << project(QStringLiteral("p1"), QStringLiteral("Shop"), QStringLiteral("node"))
                                 << project(QStringLiteral("p2"), QStringLiteral("App"), QStringLiteral("flutter"));
        // An empty string in the row means that no filter is set at all, so the optional stays
        // empty rather than holding an empty id.
        if (!filter.isEmpty())
            inputs.projectFilter = filter;
        tab.setInputs(inputs);

        // Finds no project for "p-other", so that row behaves like no filter for the cards, yet no
        // chip is selected, not even the one for all.
        const std::optional<core::WorkspaceProject> selected =
            devSetupSelectedProject(inputs.snapshot, inputs.projectFilter);
        const QStringList required =
            selected ? tooling::ProjectToolRequirements::executablesForProject(*selected) : QStringList();
        QStringList ids;
        // Joining the sections in their own order checks two things in one comparison: which tools
        // are shown and the order of the sections.
        for (const DevSetupSection &section : devSetupSections())
            ids << tab.shownToolIds(section.identifier);
        QStringList expected = shown;
        if (filter == QLatin1String("p1")) {
            // Whatever else the Node stack asks for, only tools of the snapshot are shown.
            expected.clear();
            // Walking the full list keeps the display order and drops required tools that have no
            // card in the sample.
            for (const QString &id : all) {
                if (required.contains(id) || id == QLatin1String("nvm"))
                    expected << id;
            }
            QVERIFY(expected.contains(QStringLiteral("nvm")));
        }
        QCOMPARE(ids, expected);

        DevSetupProjectChips *chips = tab.projectChips();
        QCOMPARE(chips->allChip()->isSelected(), selectedChip == QLatin1String("all"));
        // Chip names end in the project id. With "p1" just the first one matches; with "all" or an
        // empty value no project chip does, since an empty value asks for a name ending in a bare
        // hyphen.
        for (DevSetupProjectChip *chip : chips->projectChips())
            QCOMPARE(chip->isSelected(), chip->objectName().endsWith(QLatin1Char('-') + selectedChip));
        auto *hint = tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-project-filter-hint"));
        // isVisibleTo tells whether the hint would show if the tab did, so it can be asked before
        // the window is shown.
        QCOMPARE(hint->isVisibleTo(&tab), selected.has_value());

        scope.show();
        // The second chip is p2, which no row has selected, so the click asks for a real change.
        // The callback only records the id; the tab keeps its inputs until setInputs is called
        // again.
        QTest::mouseClick(chips->projectChips().at(1), Qt::LeftButton);
        QCOMPARE(chosen, std::optional<QString>(QStringLiteral("p2")));
        QTest::mouseClick(chips->allChip(), Qt::LeftButton);
        // The value was "p2" just before, so an empty optional proves that this second click
        // arrived too.
        QCOMPARE(chosen, std::nullopt);
    }

    // Covers the two ways a part of the page vanishes: the filter row when there are no projects,
    // and a whole section when the filter leaves none of its tools.
    void noProjectsNoFilterAndSectionsOfFilteredToolsDisappear()
    {
        Scope scope;
        DevSetupTab tab({}, nullptr, &scope);
        tab.setSnapshot(sampleSnapshot());
        QVERIFY(!tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-project-filter"))->isVisibleTo(&tab));

        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        inputs.snapshot.projects << project(QStringLiteral("p1"), QStringLiteral("Shop"), QStringLiteral("node"));
        inputs.projectFilter = QStringLiteral("p1");
        tab.setInputs(inputs);
        QVERIFY(tab.shownToolIds(QStringLiteral("local-dev-setup-category-ai-terminal")).isEmpty());
        QVERIFY(!tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-category-ai-terminal"))->isVisibleTo(&tab));
        // Filtered-out cards wait for the filter to go and come back as the same widgets.
        SetupToolCard *claude = tab.cardFor(QStringLiteral("claude"));
        // cardFor still finds the card while it is filtered out: hidden, not deleted. The pointer
        // taken here is compared again after the filter is reset.
        QVERIFY(claude && !claude->isVisibleTo(&tab));
        inputs.projectFilter.reset();
        tab.setInputs(inputs);
        QCOMPARE(tab.cardFor(QStringLiteral("claude")), claude);
        QVERIFY(claude->isVisibleTo(&tab));
    }

    // A rebuild with the same projects keeps the chips; a new selection does not make them again.
    void chipsAreMadeOnceForTheSameProjects()
    {
        Scope scope;
        DevSetupTab tab({}, nullptr, &scope);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        for (int i = 0; i < 50; ++i)
            inputs.snapshot.projects << project(QStringLiteral("p%1").arg(i), QStringLiteral("Project %1").arg(i),
                                                QStringLiteral("node"));
        tab.setInputs(inputs);
        // The count is taken as a baseline after the first inputs, so the test does not depend on
        // how many builds the setup itself needs.
        const int builds = tab.projectChips()->buildCount();
        inputs.projectFilter = QStringLiteral("p3");
        tab.setInputs(inputs);
        tab.rebuild();
        QCOMPARE(tab.projectChips()->buildCount(), builds);
        // Fifty projects become 49. That is a real change of the list, so exactly one more build
        // is expected, not one per chip.
        inputs.snapshot.projects.removeLast();
        tab.setInputs(inputs);
        QCOMPARE(tab.projectChips()->buildCount(), builds + 1);
        QCOMPARE(tab.projectChips()->projectChips().size(), 49);
    }

    // In the window the tab is the content of a scroll area that gives it the larger of its
    // height for the width and its minimum height: the page ends with its last row of cards.
    void thePageEndsWithItsCards_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("five columns") << 1000;
        QTest::newRow("two columns") << 500;
    }

    void thePageEndsWithItsCards()
    {
        QFETCH(int, width);
        Scope scope;
        // Kept low so that the cards do not fit and the area has to scroll.
        scope.resize(width, 400);
        auto *area = new QScrollArea(&scope);
        // Lets the area size the tab; without it the tab would keep its own size and the heights
        // compared below would say nothing about the layout.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With the bar always there, the viewport's width does not change when the content grows,
        // so the number of columns cannot flip during layout.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setGeometry(scope.rect());
        auto *tab = new DevSetupTab({}, nullptr, area);
        area->setWidget(tab);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        // The project chips are part of the page too.
        inputs.snapshot.projects << project(QStringLiteral("p1"), QStringLiteral("Shop"), QStringLiteral("nextjs"));
        tab->setInputs(inputs);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        // Runs layout work that was posted while the window appeared, so the positions read next
        // are final.
        QApplication::processEvents();

        int lowest = 0;
        for (const QString &id : all) {
            SetupToolCard *card = tab->cardFor(id);
            QVERIFY2(card && card->isVisible(), qPrintable(id));
            // Cards may sit inside nested containers, so the bottom edge is mapped into the tab's
            // coordinates before the largest one is kept.
            lowest = qMax(lowest, card->mapTo(tab, QPoint(0, card->height())).y());
        }
        // Taller than the viewport, so only the page's own height decides where scrolling ends.
        QVERIFY(lowest > area->viewport()->height());
        QCOMPARE(tab->height(), lowest);
        // The scroll range is the content height minus the viewport height. If the last card ended
        // at 900 in a viewport of 400, the maximum would have to be 500; more would mean blank
        // space below the cards.
        QCOMPARE(area->verticalScrollBar()->maximum(), lowest - area->viewport()->height());
    }

    void lastCheckedAndRecheck()
    {
        Scope scope;
        int checks = 0;
        DevSetupTabActions actions;
        actions.requestToolCheck = [&checks] { ++checks; };
        DevSetupTab tab(actions, nullptr, &scope);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        inputs.toolStatusesSavedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
        tab.setInputs(inputs);
        auto *label = tab.findChild<QLabel *>(QStringLiteral("local-dev-setup-last-checked"));
        // The time is shown day first with leading zeros, even with English texts.
        QVERIFY(label->text().contains(QStringLiteral("07.03.2025 09:05")));
        auto *button = tab.findChild<QPushButton *>(QStringLiteral("local-dev-setup-recheck-tools"));
        scope.show();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(checks, 1);
        // The button locks itself on the click, before any new inputs arrive, so a second click
        // cannot ask for another check.
        QVERIFY(!button->isEnabled());
        inputs.toolCheckRequired = true;
        tab.setInputs(inputs);
        QVERIFY(!button->isEnabled());
        // The lock ends when inputs say that no check is required. Without a saved time the label
        // is emptied rather than left with the old one.
        inputs.toolCheckRequired = false;
        inputs.toolStatusesSavedAt.reset();
        tab.setInputs(inputs);
        QVERIFY(button->isEnabled());
        QVERIFY(label->text().isEmpty());
    }

    // A project chip and a card's action reached with Tab draw a ring in the primary colour,
    // and Return presses them; assistive tools read their labels.
    void keyboardFocusShowsARingAndReturnPresses()
    {
        Scope scope;
        scope.setProperty(kBrightnessProperty, int(Brightness::light));
        QStringList pressed;
        DevSetupTabActions actions;
        actions.setProjectFilter = [&pressed](std::optional<QString> id) {
            pressed << id.value_or(QStringLiteral("all"));
        };
        actions.installTool = [&pressed](const DeveloperToolStatus &status) { pressed << status.executable; };
        DevSetupTab tab(actions, nullptr, &scope);
        // What the app's window installs for all its buttons.
        new EnterPressesButtons(&scope);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        inputs.snapshot.projects << project(QStringLiteral("p1"), QStringLiteral("Shop"), QStringLiteral("node"));
        // The filter keeps the nvm card, whose button is tested, and takes cards that are not
        // required out of the Tab order.
        inputs.projectFilter = QStringLiteral("p1");
        tab.setInputs(inputs);
        scope.show();
        scope.activateWindow();
        // Keyboard focus is given only in an active window, so the Tab keys below would otherwise
        // reach nothing.
        QVERIFY(QTest::qWaitForWindowActive(&scope));
        auto *chip = tab.findChild<QWidget *>(QStringLiteral("local-dev-setup-project-filter-all"));
        auto *install = tab.findChild<SetupToolActionButton *>(QStringLiteral("local-dev-setup-tool-nvm-install"));
        QVERIFY(chip && install);
        QCOMPARE(install->accessibleName(), install->text());
        const QColor primary = AppColorPalette::forBrightness(Brightness::light).primary;
        // Counts pixels near the primary colour in a picture of the widget itself, so the ring
        // must be drawn inside the widget's own area to be seen.
        const auto ringPixels = [&primary](QWidget *widget) {
            const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() > 200 && qAbs(pixel.red() - primary.red()) <= 12 &&
                        qAbs(pixel.green() - primary.green()) <= 12 && qAbs(pixel.blue() - primary.blue()) <= 12)
                        ++count;
                }
            }
            return count;
        };
        for (QWidget *control : std::initializer_list<QWidget *>{chip, install}) {
            // A control may already use the primary colour, so the ring is measured as an increase
            // and not as a total.
            const int before = ringPixels(control);
            // Reached with Tab, as the keyboard does; a click would show no ring.
            for (int i = 0; i < 60 && (i == 0 || !control->hasFocus()); ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &scope, Qt::Key_Tab);
            // The loop above presses Tab at least once, even if the control already has focus, and
            // gives up after 60 presses; this check then reports a control that the keyboard
            // cannot reach.
            QVERIFY(control->hasFocus());
            // A ring runs along the top and the bottom, so it adds more pixels than one width. On
            // a control 100 wide, a single line one pixel thick adds 100 and does not pass.
            QVERIFY(ringPixels(control) > before + control->width());
            QTest::keyClick(control, Qt::Key_Return);
        }
        // Keeps handling events until the list matches or time runs out, because a press may be
        // completed after the key event. The order is that of the loop: the chip, then the install
        // button.
        QTRY_COMPARE(pressed, (QStringList{QStringLiteral("all"), QStringLiteral("nvm")}));
    }

    // The icons drawn into pixmaps, "Re-check tools" and the cards' gears, take the colours of
    // the new theme when the brightness changes.
    void iconsFollowTheBrightness()
    {
        Scope scope;
        // The brightness is set on the scope and the theme on the application. Both change
        // together here and again below, so that widgets reading either one agree.
        scope.setProperty(kBrightnessProperty, int(Brightness::light));
        applyCorvaneTheme(qApp, Brightness::light);
        DevSetupTab tab({}, nullptr, &scope);
        DevSetupTabInputs inputs;
        inputs.snapshot = sampleSnapshot();
        tab.setInputs(inputs);
        scope.show();
        auto *recheck = tab.findChild<QPushButton *>(QStringLiteral("local-dev-setup-recheck-tools"));
        auto *gear = tab.findChild<QToolButton *>(QStringLiteral("local-dev-setup-tool-git-settings"));
        QVERIFY(recheck && gear);
        const AppColorPalette &light = AppColorPalette::forBrightness(Brightness::light);
        const AppColorPalette &dark = AppColorPalette::forBrightness(Brightness::dark);
        // Confirms that the light colours are really drawn first; otherwise finding none of them
        // later would prove nothing.
        QVERIFY(inkedPixels(recheck->icon(), light.textPrimary) > 10);
        QVERIFY(inkedPixels(gear->icon(), light.textSecondary) > 10);

        scope.setProperty(kBrightnessProperty, int(Brightness::dark));
        applyCorvaneTheme(qApp, Brightness::dark);
        // Delivers change events still in the queue, so icons that are redrawn in response to them
        // are ready.
        QCoreApplication::processEvents();
        QVERIFY(inkedPixels(recheck->icon(), dark.textPrimary) > 10);
        // None of the old colour may remain: the pixmap has to be drawn anew, since an icon
        // already painted does not follow the palette by itself.
        QCOMPARE(inkedPixels(recheck->icon(), light.textPrimary), 0);
        QVERIFY(inkedPixels(gear->icon(), dark.textSecondary) > 10);
        QCOMPARE(inkedPixels(gear->icon(), light.textSecondary), 0);
        // The theme belongs to the whole application, so it is set back to light for whatever runs
        // later in the same process.
        applyCorvaneTheme(qApp, Brightness::light);
    }
};

// Makes the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file; without it its meta-object code
// would not be linked in.
QTEST_MAIN(TestDevSetupTab)
#include "tst_dev_setup_tab.moc"
