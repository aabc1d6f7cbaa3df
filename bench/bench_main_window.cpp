// The main window against a bare window: time to the first painted frame, resident memory
// after it, one rebuild of the projects section after a snapshot notification, and the
// search's filtering per keystroke over 1,000 targets. Each window is measured in a process of
// its own, so neither inherits the other's memory.
#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/ui_rig/ui_rig.h"
#include "tooling/developer_workspace_service.h"
#include "tooling/install_queue/tool_install_queue_service.h"
#include "tooling/progress/tool_install_session.h"
#include "ui/dev_setup/install_dialog/install_tool_dialog.h"
#include "ui/dev_setup/tab/dev_setup_tab.h"
#include "ui/l10n/app_localizations.h"
#include "ui/main_scaffold/main_scaffold.h"
#include "ui/main_scaffold/search/search_dialog.h"
#include "ui/projects/projects_tab.h"
#include "ui/shell/corvane_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

// Takes the list by value, so the caller keeps its order of measurement. Five values give index 2;
// an even count gives the upper of the two middle ones, so 100 values give index 50. An empty list
// gives 0, which is what a figure no child reported is printed as.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Reads this process's resident set from the kernel's status text. For "VmRSS: 204800 kB" the six
// characters of the label are cut, the first word left is 204800, and dividing by 1024 gives 200
// MB. Without that file or line the result is 0.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Notes the moment the first paint of a window's widget happens.
class FirstPaint : public QObject
{
public:
    // A filter on the application object sees the events of all widgets of the GUI thread, so a
    // paint that reaches a child of the window before the window itself is noticed too.
    explicit FirstPaint(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the event is delivered, so the time noted is the start of the
        // first paint, not its end. Later paints are ignored once a value is held.
        if (!m_elapsed && event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == m_window)
                m_elapsed = timer.nsecsElapsed() / 1e6;
        }
        // False lets the event go on to its widget; true would swallow the paint.
        return false;
    }
    bool painted() const { return m_elapsed.has_value(); }
    // Gives 0 when no paint was seen, so painted() is needed to tell that case apart.
    double elapsed() const { return m_elapsed.value_or(0); }
    // Public so that a caller can assign a timer it started before the window existed; the copy
    // keeps the original starting point. It must be running before events are processed.
    QElapsedTimer timer;

private:
    QWidget *m_window;
    std::optional<double> m_elapsed;
};

// Gives up after 5000 rounds, so a window that never paints cannot hang the run. A round ends
// early when no events are pending, so the limit counts rounds rather than milliseconds.
void waitForPaint(FirstPaint &paint)
{
    for (int i = 0; i < 5000 && !paint.painted(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A bare window that stays open, for measuring a whole program from outside.
int holdBare()
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setCentralWidget(new QLabel(QStringLiteral("Corvane App")));
    window.resize(1280, 720);
    window.show();
    QTest::qWait(5000);
    return 0;
}

// The timer starts before the window is constructed, as in runMain, so both first-frame figures
// include construction.
int runBare()
{
    QElapsedTimer timer;
    timer.start();
    QMainWindow window;
    FirstPaint paint(&window);
    paint.timer = timer;
    window.setCentralWidget(new QLabel(QStringLiteral("Corvane App")));
    window.resize(1280, 720);
    window.show();
    waitForPaint(paint);
    // Lets late start-up work settle before memory is read. runMain waits the same time before its
    // own reading, which keeps the two comparable.
    QTest::qWait(200);
    // runChild parses this output: one name and one value per line, separated by a single space.
    QTextStream(stdout) << "first_frame_ms " << paint.elapsed() << "\nrss_mb " << residentMb() << "\n";
    return 0;
}

// Makes a distinct filler tool from its number. Even numbers are installed: 4 gives "Tool 4" with
// version 1.4.0, while 5 gives a tool that is not installed.
core::DeveloperToolStatus extraTool(int i)
{
    core::DeveloperToolStatus status;
    status.name = QStringLiteral("Tool %1").arg(i);
    status.executable = QStringLiteral("tool-%1").arg(i);
    status.category = core::DeveloperToolCategory::system;
    status.installed = i % 2 == 0;
    status.versionLabel = status.installed ? QStringLiteral("1.%1.0").arg(i) : QStringLiteral("Nicht installiert");
    return status;
}

// Runs all phases in one process on one window, so their order matters: the first frame and memory
// are taken before the later phases add dialogs, tabs and data.
int runMain()
{
    UiRig rig;
    if (!rig.isReady())
        qFatal("the rig could not be built");
    // Scaled up: 200 projects in the selected organization and 19 tools.
    QJsonArray projects;
    for (int i = 0; i < 200; ++i)
        projects.append(FakeBackend::project(QStringLiteral("bp%1").arg(i), QStringLiteral("Project-%1").arg(i)));
    QHash<QString, QJsonArray> byOrganization = UiRig::sampleProjects();
    // Replaces the sample projects of organization o1 and leaves the other organizations as they
    // are.
    byOrganization.insert(QStringLiteral("o1"), projects);
    rig.backend.serveAccount(rig.sampleOrganizations(), byOrganization);
    // Finished before the window is built, so the session already knows the 200 projects when the
    // timing starts.
    awaitTask(core::di.get<core::AuthSessionService>().refreshProjectsForSelectedOrganization());
    QList<core::DeveloperToolStatus> tools = UiRig::sampleToolStatuses();
    // Fills the sample list up to 19. The loop tests the size of the list and not `i`, so the
    // number of sample tools can change without touching it.
    for (int i = 0; tools.size() < 19; ++i)
        tools << extraTool(i);
    core::di.get<tooling::DeveloperWorkspaceService>().persistToolStatuses(tools);

    const bool shellOnly = qEnvironmentVariableIsSet("CORVANE_BENCH_SHELL_ONLY");
    QElapsedTimer timer;
    timer.start();
    ui::CorvaneApp::Options options;
    // With the variable set, a plain label takes the place of the home page, which leaves the cost
    // of the application shell alone. The run then ends after the first frame, as the later phases
    // need a MainScaffold.
    if (shellOnly)
        options.routes.insert(ui::AppRoutes::home,
                              [](QWidget *parent) { return new QLabel(QStringLiteral("x"), parent); });
    options.initialRoute = ui::AppRoutes::home;
    options.localizations = ui::lookupAppLocalizations(QLocale(QStringLiteral("en")));
    // The window is handed a pointer into the rig, so the rig must outlive it. Being declared
    // first, it is destroyed last.
    options.brightnessProvider = &rig.brightness;
    options.reducedMotion = true;
    ui::CorvaneApp window(std::move(options));
    const double built = timer.nsecsElapsed() / 1e6;
    FirstPaint paint(&window);
    paint.timer = timer;
    window.resize(1280, 720);
    window.show();
    const double shown = timer.nsecsElapsed() / 1e6;
    waitForPaint(paint);
    // Goes to stderr, because stdout is parsed for figures.
    if (qEnvironmentVariableIsSet("CORVANE_BENCH_STEPS"))
        QTextStream(stderr) << "built " << built << " shown " << shown << " painted " << paint.elapsed() << "\n";
    if (shellOnly) {
        QTextStream(stdout) << "first_frame_ms " << paint.elapsed() << "\n";
        return 0;
    }
    auto *scaffold = window.findChild<ui::MainScaffold *>();
    if (!scaffold)
        qFatal("no main window");
    // The snapshot arrives through the event loop some time after the first frame. Up to 2000
    // waits of 10 ms allow it about 20 seconds.
    for (int i = 0; i < 2000 && !scaffold->snapshotHolder().snapshot(); ++i)
        QTest::qWait(10);
    if (!scaffold->snapshotHolder().snapshot())
        qFatal("no snapshot arrived");
    QTest::qWait(200);
    // Read here, before the search, tab and dialog phases allocate anything of their own.
    const double rss = residentMb();
    // The rebuild loops below index projects modulo 200, so a smaller snapshot would be read out
    // of range.
    if (scaffold->snapshotHolder().snapshot()->projects.size() != 200)
        qFatal("the snapshot holds %d projects, the session %d, not 200",
               int(scaffold->snapshotHolder().snapshot()->projects.size()),
               int(core::di.get<core::AuthSessionService>().projects().size()));

    // A notification with a changed snapshot, handled and painted.
    QList<double> rebuilds;
    // A copy, since applySnapshot replaces what the holder shows. Every round starts from this
    // base, so names do not pile up: round 1 renames project 1 and gives project 0 its old name
    // back.
    const core::DeveloperWorkspaceSnapshot base = *scaffold->snapshotHolder().snapshot();
    for (int i = 0; i < 41; ++i) {
        core::DeveloperWorkspaceSnapshot next = base;
        next.projects[i % 200].name += QStringLiteral(" (renamed)");
        QElapsedTimer rebuild;
        rebuild.start();
        scaffold->snapshotHolder().applySnapshot(next);
        // Layout changes are posted, not done at once. Delivering them here and then calling
        // repaint(), which paints synchronously, puts layout and painting inside the measured
        // time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
        rebuilds << rebuild.nsecsElapsed() / 1e6;
    }

    // The search over 1,000 targets, one keystroke at a time.
    QList<ui::SearchTarget> targets;
    for (int i = 0; i < 1000; ++i)
        targets << ui::SearchTarget{
            QStringLiteral("Project %1").arg(i),
            QStringLiteral("C:\\Users\\dev\\Documents\\application-corvane\\acme\\project-%1").arg(i),
            ui::DesktopSection::projects,
            QStringLiteral("p%1").arg(i),
            std::nullopt,
            false};
    auto *search = new ui::SearchDialog(targets, scaffold);
    search->resize(560, 420);
    search->show();
    QCoreApplication::processEvents();
    QList<double> keystrokes;
    // Ten characters give the prefixes of length 0 to 10, so a round has 11 steps and five rounds
    // give 55 samples. From the second round on, length 0 clears the text left by the round
    // before.
    const QString typed = QStringLiteral("project 12");
    for (int round = 0; round < 5; ++round) {
        for (int n = 0; n <= typed.size(); ++n) {
            QElapsedTimer key;
            key.start();
            search->searchField()->setText(typed.left(n));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            search->repaint();
            keystrokes << key.nsecsElapsed() / 1e6;
        }
    }
    // The scaffold is the parent and would keep the dialog until the window goes; deleting it
    // keeps it out of the later phases.
    delete search;

    // The developer-setup tab: 19 tools, 200 project chips and 20 queued tasks, rebuilt after a
    // queue notification.
    auto &queue = core::di.get<tooling::ToolInstallQueueService>();
    QList<tooling::ToolInstallSessionProducer> producers;
    for (int i = 0; i < 20; ++i) {
        producers << tooling::ToolInstallSessionProducer();
        // The lambda captures its own copy of the producer, so it does not depend on an element of
        // `producers`, which may move as the list grows.
        const tooling::ToolInstallSessionProducer producer = producers.last();
        // There are 20 tasks for 19 tools, so task 19 wraps round to the name of tool 0 and takes
        // its status from extraTool(119).
        queue.enqueue(
            tools.at(i % tools.size()).name, [producer] { return producer.session(); },
            i < tools.size() ? tools.at(i) : extraTool(100 + i));
    }
    // Lives on the stack although the scaffold is its parent. This works because it is declared
    // after the window: it is destroyed first and leaves the parent's list of children, so it is
    // not deleted twice.
    ui::DevSetupTab tab({}, &queue, scaffold);
    tab.resize(1000, 700);
    ui::DevSetupTabInputs inputs;
    inputs.snapshot = *scaffold->snapshotHolder().snapshot();
    tab.setInputs(inputs);
    tab.show();
    QCoreApplication::processEvents();
    QList<double> tabRebuilds;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer rebuild;
        rebuild.start();
        // Emits the signal without changing the queue, so the time covers the reaction to a
        // notification and no queue work.
        Q_EMIT queue.changed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        tab.repaint();
        tabRebuilds << rebuild.nsecsElapsed() / 1e6;
    }
    tab.hide();

    // The window's projects tab: 200 projects with descriptions and three repositories each,
    // rebuilt after a snapshot notification, painted where the window shows the tab.
    scaffold->selectDesktopSection(ui::DesktopSection::projects);
    QCoreApplication::processEvents();
    auto *projectsTabInWindow = scaffold->findChild<ui::ProjectsTab *>();
    if (!projectsTabInWindow)
        qFatal("no projects tab");
    ui::ProjectsTab &projectsTab = *projectsTabInWindow;
    ui::ProjectsTabInputs projectInputs = projectsTab.inputs();
    // Widens the data the tab already has, so that every card has a description and three
    // repository rows. The last field alternates, true for even projects and false for odd ones.
    for (int i = 0; i < projectInputs.snapshot.projects.size(); ++i) {
        core::WorkspaceProject &project = projectInputs.snapshot.projects[i];
        project.description = QStringLiteral("Services and screens of project %1 for the customers' portal.").arg(i);
        for (const char *name : {"app", "api", "local-configuration"})
            project.repositories << core::WorkspaceRepository{QString::fromLatin1(name), project.localPath, i % 2 == 0};
    }
    // Applied and painted before the loop, so the first timed round does not pay for the added
    // repositories.
    projectsTab.setInputs(projectInputs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.repaint();
    QList<double> projectRebuilds;
    for (int i = 0; i < 41; ++i) {
        ui::ProjectsTabInputs next = projectInputs;
        // Steps of 7 spread the renamed project over the list: round 28 takes index 196 and round
        // 29 wraps to 3. As 7 and 200 share no factor, the 41 rounds hit 41 different projects.
        next.snapshot.projects[(i * 7) % 200].name += QStringLiteral(" (renamed)");
        QElapsedTimer rebuild;
        rebuild.start();
        projectsTab.setInputs(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        projectsTab.repaint();
        projectRebuilds << rebuild.nsecsElapsed() / 1e6;
    }

    // 1,000 progress events of one install into its open dialog.
    tooling::ToolInstallSessionProducer install;
    ui::InstallToolDialog dialog(QStringLiteral("Docker Desktop"), install.session(),
                                 ui::AppLocalizations::of(scaffold), {}, scaffold);
    dialog.resize(560, 600);
    dialog.show();
    QCoreApplication::processEvents();
    QList<double> events;
    int applied = 0;
    // The count in the signal is taken as a running total, which the loop below compares with the
    // number of events sent.
    QObject::connect(&dialog, &ui::InstallToolDialog::eventApplied, [&applied](int count) { applied = count; });
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer event;
        event.start();
        install.running(QStringLiteral("Lade Docker Desktop herunter … %1 MB").arg(i));
        // Processes events until the dialog reports event i + 1 as applied, so delivery is part of
        // the time. The limit of 1000 rounds keeps a lost event from hanging the run.
        for (int spin = 0; spin < 1000 && applied < i + 1; ++spin)
            QCoreApplication::processEvents();
        // Painting follows at most once a frame, whatever the number of events in it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        events << event.nsecsElapsed() / 1e6;
    }

    // The first and last hundred are reported apart, so a cost that grows with the messages
    // already shown appears as a gap between them. The names must match those main looks up.
    QTextStream(stdout) << "first_frame_ms " << paint.elapsed() << "\nrss_mb " << rss << "\nrebuild_ms "
                        << median(rebuilds) << "\nsearch_key_ms " << median(keystrokes) << "\ntab_rebuild_ms "
                        << median(tabRebuilds) << "\ninstall_event_ms " << median(events)
                        << "\ninstall_event_first100_ms " << median(events.mid(0, 100)) << "\ninstall_event_last100_ms "
                        << median(events.mid(900, 100)) << "\nprojects_tab_rebuild_ms " << median(projectRebuilds)
                        << "\n";
    return 0;
}

// Starts this same program again with --child and the mode, and collects the figures it prints by
// name.
QHash<QString, double> runChild(const QString &mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set after copying the environment, so it overrides any platform the caller chose and the run
    // needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    child.waitForFinished(120000);
    QHash<QString, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // "rss_mb 180.5" splits into two parts and is kept; blank lines and other text are
        // skipped.
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toDouble());
    }
    if (figures.isEmpty())
        qFatal("the %s run gave no figures: %s", qPrintable(mode), child.readAllStandardError().constData());
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    // A child needs QApplication for its widgets, while the parent only starts processes and gets
    // by with QCoreApplication. A mode other than hold-bare and bare runs the main window.
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        QApplication app(argc, argv);
        if (QByteArray(argv[2]) == "hold-bare")
            return holdBare();
        return QByteArray(argv[2]) == "bare" ? runBare() : runMain();
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    constexpr int kRuns = 5;
    QHash<QString, QList<double>> bare;
    QHash<QString, QList<double>> main;
    // Bare and main runs alternate, so a spell of load on the machine tends to touch both sides of
    // the comparison.
    for (int i = 0; i < kRuns; ++i) {
        const QHash<QString, double> b = runChild(QStringLiteral("bare"));
        const QHash<QString, double> m = runChild(QStringLiteral("main"));
        // Gathers the values of the runs under each figure's name, so that every figure gets a
        // median of its own.
        for (auto it = b.begin(); it != b.end(); ++it)
            bare[it.key()] << it.value();
        for (auto it = m.begin(); it != m.end(); ++it)
            main[it.key()] << it.value();
    }
    const double bareFrame = median(bare.value(QStringLiteral("first_frame_ms")));
    const double mainFrame = median(main.value(QStringLiteral("first_frame_ms")));
    const double bareRss = median(bare.value(QStringLiteral("rss_mb")));
    const double mainRss = median(main.value(QStringLiteral("rss_mb")));
    const double rebuild = median(main.value(QStringLiteral("rebuild_ms")));
    const double key = median(main.value(QStringLiteral("search_key_ms")));
    out << "medians of " << kRuns << " runs each, offscreen\n";
    out << "first frame: bare " << bareFrame << " ms, main window " << mainFrame << " ms, ratio "
        << (bareFrame > 0 ? mainFrame / bareFrame : 0) << " (target <= 2.0)\n";
    out << "resident memory: bare " << bareRss << " MB, main window " << mainRss << " MB, difference "
        << mainRss - bareRss << " MB (target <= 30)\n";
    out << "projects section rebuild after a notification: " << rebuild << " ms (target <= 8)\n";
    out << "search filtering per keystroke over 1,000 targets: " << key << " ms (target <= 4)\n";
    out << "developer-setup tab rebuild after a queue notification (19 tools, 200 chips, 20 tasks): "
        << median(main.value(QStringLiteral("tab_rebuild_ms"))) << " ms (target <= 8)\n";
    out << "projects tab rebuild after a notification (200 projects): "
        << median(main.value(QStringLiteral("projects_tab_rebuild_ms"))) << " ms (target <= 8)\n";
    out << "install dialog, per progress event of 1,000: " << median(main.value(QStringLiteral("install_event_ms")))
        << " ms (target <= 1); first 100: " << median(main.value(QStringLiteral("install_event_first100_ms")))
        << " ms, last 100: " << median(main.value(QStringLiteral("install_event_last100_ms"))) << " ms\n";
    return 0;
}
