/*
 * Runs the host's start-up against a platform that does no real work but notes each call, and
 * compares the notes with the expected order. A test sets the platform's answers first, then calls
 * runHostStartup, and afterwards reads the steps, the exit code and the engine project that was
 * handed over. The window writes into the same list as the platform, so its destruction has a
 * place in the order too. Separate tests check the project's paths, the scaling of the window and
 * the choice of a dark title bar directly, without a platform.
 */
#include "host/core/engine_project.h"
#include "host/core/host_startup.h"
#include "host/core/window_geometry.h"

#include <QTest>

#include <string>
#include <vector>

using namespace host;

namespace {

// Writes down every step the start-up takes, so the order itself is what is checked.
class RecordingPlatform : public HostPlatform
{
public:
    // The answers the platform gives; they have to be set before the start-up runs, which asks for
    // them on the way.
    bool parentConsole = true;
    bool debugger = false;
    bool windowOpens = true;
    int loopExitCode = 0;
    std::vector<std::string> steps;
    // A copy, so that it can still be compared after the start-up has returned.
    EngineProject project;

    // Notes its calls in the platform's list through a reference, so the platform must outlive
    // every window it creates.
    class Window : public HostWindow
    {
    public:
        Window(RecordingPlatform &platform)
            : m_platform(platform)
        {
        }
        // Recorded in the destructor, which shows when the start-up lets go of the window relative
        // to the COM steps.
        ~Window() override { m_platform.steps.push_back("destroy-window"); }
        bool openWindow(std::string_view title, Point origin, Size size) override
        {
            m_platform.steps.push_back("open " + std::string(title) + " " + std::to_string(origin.x) + "," +
                                       std::to_string(origin.y) + " " + std::to_string(size.width) + "x" +
                                       std::to_string(size.height));
            return m_platform.windowOpens;
        }
        void setExitOnClose(bool exitOnClose) override
        {
            m_platform.steps.push_back(exitOnClose ? "exit-on-close" : "no-exit-on-close");
        }

    private:
        RecordingPlatform &m_platform;
    };

    bool attachToParentConsole() override
    {
        steps.push_back("attach-console");
        return parentConsole;
    }
    bool debuggerPresent() override
    {
        steps.push_back("debugger?");
        return debugger;
    }
    void openDebugConsole() override { steps.push_back("open-debug-console"); }
    void initializeCom() override { steps.push_back("com-init"); }
    void registerForRestart() override { steps.push_back("register-restart"); }
    // Leaves no step, so the expected lists say nothing about when the folder is asked for.
    std::string executableFolder() override { return "/opt/corvane"; }
    std::vector<std::string> entryPointArguments() override
    {
        steps.push_back("arguments");
        // The second argument is "ä" as its two UTF-8 bytes; the test expects them unchanged in
        // the project.
        return {"--workspace-mode", "\xc3\xa4"};
    }
    void setAppUserModelId(std::string_view id) override { steps.push_back("app-id " + std::string(id)); }
    std::unique_ptr<HostWindow> createEngineWindow(const EngineProject &engineProject) override
    {
        steps.push_back("create-window");
        project = engineProject;
        return std::make_unique<Window>(*this);
    }
    int runMessageLoop() override
    {
        steps.push_back("loop");
        // Returns at once, standing for a loop that has already ended with this code.
        return loopExitCode;
    }
    void uninitializeCom() override { steps.push_back("com-uninit"); }
};

using Steps = std::vector<std::string>;

} // namespace

class TestHostStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepsRunInOrder_data()
    {
        QTest::addColumn<bool>("parentConsole");
        QTest::addColumn<bool>("debugger");
        QTest::addColumn<bool>("windowOpens");
        QTest::addColumn<int>("loopExitCode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("steps");

        // The part every row shares, from COM to the opened window. Origin and size are passed
        // unscaled, as 10,10 and 1280x720.
        const QStringList preparation{"com-init",      "register-restart",
                                      "arguments",     "app-id brisvale.CorvaneApp",
                                      "create-window", "open Corvane App 10,10 1280x720"};
        // A debugger is present here, yet "debugger?" is missing from the steps: with a parent
        // console attached, the question is not asked.
        QTest::newRow("from a console") << true << true << true << 0 << 0
                                        << QStringList{"attach-console"} + preparation +
                QStringList{"exit-on-close", "loop", "com-uninit", "destroy-window"};
        QTest::newRow("desktop, debugger") << false << true << true << 0 << 0
                                           << QStringList{"attach-console", "debugger?", "open-debug-console"} +
                preparation + QStringList{"exit-on-close", "loop", "com-uninit", "destroy-window"};
        // The debugger is asked about because no parent console was attached, but without one no
        // debug console is opened.
        QTest::newRow("desktop, no debugger") << false << false << true << 0 << 0
                                              << QStringList{"attach-console", "debugger?"} + preparation +
                QStringList{"exit-on-close", "loop", "com-uninit", "destroy-window"};
        // The app ended itself through the engine: the loop's code is the program's.
        QTest::newRow("the app's own exit") << true << false << true << 3 << 3
                                            << QStringList{"attach-console"} + preparation +
                QStringList{"exit-on-close", "loop", "com-uninit", "destroy-window"};
        // No loop, and COM is left as it is.
        QTest::newRow("window fails") << true << false << false << 0 << 1
                                      << QStringList{"attach-console"} + preparation + QStringList{"destroy-window"};
    }

    void stepsRunInOrder()
    {
        QFETCH(bool, parentConsole);
        QFETCH(bool, debugger);
        QFETCH(bool, windowOpens);
        QFETCH(int, loopExitCode);
        QFETCH(int, exitCode);
        QFETCH(QStringList, steps);

        RecordingPlatform platform;
        platform.parentConsole = parentConsole;
        platform.debugger = debugger;
        platform.windowOpens = windowOpens;
        platform.loopExitCode = loopExitCode;
        // The window must be gone by the time this returns, as "destroy-window" is the last step
        // in every row.
        QCOMPARE(runHostStartup(platform), exitCode);
        QStringList recorded;
        // As a QStringList the steps can be compared with the row's column, and a mismatch is
        // reported by its index and values.
        for (const std::string &step : platform.steps)
            recorded << QString::fromStdString(step);
        QCOMPARE(recorded, steps);
        // Holds for the row whose window fails to open as well, since the project is handed over
        // when the window is created.
        QCOMPARE(platform.project.appLibraryPath, std::string("/opt/corvane/data/app.so"));
        QCOMPARE(platform.project.entryPointArguments, (std::vector<std::string>{"--workspace-mode", "\xc3\xa4"}));
    }

    void projectPathsComeFromTheExecutableFolder()
    {
        // The trailing slash must not be doubled in the paths; the recording platform gives its
        // folder without one, and both lead to the same library path.
        const EngineProject project = EngineProject::inExecutableFolder("/opt/corvane/", {});
        QCOMPARE(project.appLibraryPath, std::string("/opt/corvane/data/app.so"));
        QCOMPARE(project.icuDataPath, std::string("/opt/corvane/data/icudtl.dat"));
        QCOMPARE(project.assetsPath, std::string("/opt/corvane/data/engine_assets"));
        // Without the program's own folder nothing is loaded, not even from the current folder.
        const EngineProject unknown = EngineProject::inExecutableFolder("", {"a"});
        QVERIFY(unknown.appLibraryPath.empty());
        // The arguments are kept even when the folder is unknown.
        QCOMPARE(unknown.entryPointArguments, std::vector<std::string>{"a"});
    }

    void windowScalesWithTheMonitor_data()
    {
        // The column type has to match the values exactly, hence the u suffix in the rows.
        QTest::addColumn<unsigned>("dpi");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("100 %") << 96u << QRect(10, 10, 1280, 720);
        QTest::newRow("150 %") << 144u << QRect(15, 15, 1920, 1080);
        // 120 / 96 is 1.25, so the origin 10 becomes 12.5 and is cut to 12.
        QTest::newRow("125 %") << 120u << QRect(12, 12, 1600, 900);
        // 10 x 1.75 = 17.5 and 720 x 1.75 = 1260: cut towards zero, never rounded.
        QTest::newRow("175 %") << 168u << QRect(17, 17, 2240, 1260);
        // 1280 x 100 / 96 is 1333.3 and is cut to 1333, while 720 gives exactly 750.
        QTest::newRow("odd DPI") << 100u << QRect(10, 10, 1333, 750);
    }

    void windowScalesWithTheMonitor()
    {
        QFETCH(unsigned, dpi);
        QFETCH(QRect, bounds);
        const Bounds scaled = scaledWindowBounds(kMainWindowOrigin, kMainWindowSize, dpi);
        QCOMPARE(QRect(scaled.x, scaled.y, scaled.width, scaled.height), bounds);
    }

    void titleBarFollowsTheAppTheme()
    {
        // Zero means dark and any other number light, which 7 stands for; without a value there is
        // no answer either, rather than a default.
        QCOMPARE(titleBarUsesDarkMode(0u), std::optional<bool>(true));
        QCOMPARE(titleBarUsesDarkMode(1u), std::optional<bool>(false));
        QCOMPARE(titleBarUsesDarkMode(7u), std::optional<bool>(false));
        QCOMPARE(titleBarUsesDarkMode(std::nullopt), std::optional<bool>());
    }
};

// No application object is created; these tests need neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestHostStartup)
#include "tst_host_startup.moc"
