/*
 * Runs the engine on POSIX systems: the platform answers the start-up's questions from argv and
 * /proc, and its window object owns the engine controller until destruction. openWindow turns the
 * project into C strings, checks the app library, creates the controller, registers the plug-ins,
 * opens the window and has it revealed by the next-frame callback. setExitOnClose and the event
 * loop come after a successful openWindow.
 */
#include "host/posix/host_platform_posix.h"

#include "engine/corvane_engine.h"
#include "host/core/app_library_image.h"
#include "host/engine_plugins.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace host {

namespace {

class PosixEngineWindow : public HostWindow
{
public:
    explicit PosixEngineWindow(EngineProject project)
        : m_project(std::move(project))
    {
    }

    ~PosixEngineWindow() override
    {
        // Still null if openWindow never created a controller, for instance after refusing the
        // library.
        if (m_controller)
            corvane_engine_release_controller(m_controller);
    }

    bool openWindow(std::string_view title, Point origin, Size size) override
    {
        // The project struct below borrows these pointers: the characters belong to m_project and
        // live as long as this window, but the array ends with this call.
        std::vector<const char *> arguments;
        arguments.reserve(m_project.entryPointArguments.size());
        for (const std::string &argument : m_project.entryPointArguments)
            arguments.push_back(argument.c_str());
        const CorvaneEngineProject project{m_project.assetsPath.c_str(), m_project.icuDataPath.c_str(),
                                           m_project.appLibraryPath.c_str(), static_cast<int>(arguments.size()),
                                           arguments.data()};

        // A cut-off library would not fail to load: it would kill the process on first use.
        if (const std::optional<std::string> problem = elfSharedLibraryProblem(m_project.appLibraryPath)) {
            std::fprintf(stderr, "%.*s%s\n", static_cast<int>(kAppLibraryRefusedLog.size()),
                         kAppLibraryRefusedLog.data(), problem->c_str());
            return false;
        }

        // Qt scales logical pixels itself, so the controller is sized in logical pixels here.
        m_controller = corvane_engine_create_view_controller(size.width, size.height, &project);
        CorvaneEngine *engine = corvane_engine_controller_engine(m_controller);
        // Returning false from here on leaves the controller in m_controller, and the destructor
        // releases it.
        if (!engine || !corvane_engine_controller_view(m_controller))
            return false;

        registerPlugins(engine);
        // A string_view need not end in a zero byte, and the C call gets no length.
        const std::string titleText(title);
        if (!corvane_engine_open_host_window(m_controller, titleText.c_str(), origin.x, origin.y, size.width,
                                             size.height))
            return false;
        // The lambda captures nothing, so it converts to a plain function pointer and receives the
        // controller as its argument. It is set before the forced redraw so that the resulting
        // frame finds it in place.
        corvane_engine_set_next_frame_callback(
            engine,
            [](void *controller) {
                corvane_engine_reveal_host_window(static_cast<CorvaneEngineController *>(controller));
            },
            m_controller);
        corvane_engine_force_redraw(m_controller);
        return true;
    }

    void setExitOnClose(bool exitOnClose) override
    {
        corvane_engine_set_exit_on_close(m_controller, exitOnClose ? 1 : 0);
    }

private:
    EngineProject m_project;
    CorvaneEngineController *m_controller = nullptr;
};

} // namespace

PosixHostPlatform::PosixHostPlatform(int argc, char **argv)
{
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; ++i)
        m_arguments.emplace_back(argv[i]);
}

// True makes runHostStartup skip both the debugger question and the debug console.
bool PosixHostPlatform::attachToParentConsole()
{
    // A POSIX process keeps the terminal of whoever started it.
    return true;
}

bool PosixHostPlatform::debuggerPresent()
{
    return false;
}

void PosixHostPlatform::openDebugConsole()
{
}

void PosixHostPlatform::initializeCom()
{
}

void PosixHostPlatform::registerForRestart()
{
}

std::string PosixHostPlatform::executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the returned length sets the end of the string.
    std::string executable(path, static_cast<size_t>(length));
    const auto slash = executable.rfind('/');
    // /opt/app/host gives /opt/app; /host gives / because a slash at position 0 is kept.
    return slash == std::string::npos ? std::string() : executable.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::string> PosixHostPlatform::entryPointArguments()
{
    return m_arguments;
}

void PosixHostPlatform::setAppUserModelId(std::string_view)
{
}

std::unique_ptr<HostWindow> PosixHostPlatform::createEngineWindow(const EngineProject &project)
{
    return std::make_unique<PosixEngineWindow>(project);
}

int PosixHostPlatform::runMessageLoop()
{
    return corvane_engine_run_event_loop();
}

void PosixHostPlatform::uninitializeCom()
{
}

} // namespace host
