// The Qt engine behind the host's C interface: it loads the app library, runs its entry point
// (which creates the application object and the root view) and drives the view and the loop.

#include "engine/corvane_engine.h"

#include "app/app_entry.h"
#include "engine/engine_native.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

struct CorvaneEnginePluginRegistrar
{
    std::string name;
};

namespace {

// Tells the engine when a frame of the view has been drawn.
class FrameWatcher : public QObject
{
public:
    explicit FrameWatcher(CorvaneEngine *engine)
        : m_engine(engine)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CorvaneEngine *m_engine;
};

} // namespace

struct CorvaneEngine
{
    QPointer<QWidget> view;
    std::vector<std::unique_ptr<CorvaneEnginePluginRegistrar>> registrars;
    CorvaneEngineFrameCallback frameCallback = nullptr;
    void *frameCallbackData = nullptr;
    std::unique_ptr<FrameWatcher> frameWatcher;

    // Runs the waiting callback once, from the event loop rather than from inside a paint.
    void frameDrawn()
    {
        if (!frameCallback)
            return;
        const CorvaneEngineFrameCallback callback = frameCallback;
        void *data = frameCallbackData;
        frameCallback = nullptr;
        frameCallbackData = nullptr;
        QTimer::singleShot(0, qApp, [callback, data] { callback(data); });
    }
};

struct CorvaneEngineController
{
    std::unique_ptr<CorvaneEngine> engine;
    QPointer<QWidget> hostWindow;
    bool exitOnClose = false;
};

bool FrameWatcher::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        m_engine->frameDrawn();
    return false;
}

namespace {

// The app's life, shared with the app library for the whole process: the engine's exit, the
// app's teardown.
CorvaneAppLifecycle g_lifecycle{};

// The controller whose view is the app's; the exit ends its host window.
CorvaneEngineController *g_appController = nullptr;

void tearDownApp()
{
    if (g_lifecycle.tearDown)
        g_lifecycle.tearDown();
}

void exitApp(int exitCode)
{
    // Never from inside the caller: the teardown that follows destroys the services, and the
    // caller may be one of them, halfway through a task.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QTimer::singleShot(0, application, [exitCode] {
        CorvaneEngineController *controller = g_appController;
        QWidget *view = controller && controller->engine ? controller->engine->view.data() : nullptr;
        engine::endHostLoop(view, exitCode, tearDownApp);
    });
}

void logEngineError(const std::string &text)
{
    std::fprintf(stderr, "[engine] %s\n", text.c_str());
}

std::unique_ptr<CorvaneEngine> startEngine(const CorvaneEngineProject &project)
{
    std::string error;
    void *library = engine::loadLibraryByAbsolutePath(project.appLibraryPath ? project.appLibraryPath : "", error);
    if (!library) {
        logEngineError(error);
        return nullptr;
    }
    // The library stays loaded for the whole process: its statics and Qt's plug-ins outlive
    // any one controller.
    const auto entryPoint =
        reinterpret_cast<CorvaneAppEntryPoint>(engine::librarySymbol(library, CORVANE_APP_ENTRY_POINT_NAME));
    if (!entryPoint) {
        logEngineError(std::string("the app library has no entry point ") + CORVANE_APP_ENTRY_POINT_NAME);
        return nullptr;
    }
    auto engine = std::make_unique<CorvaneEngine>();
    g_lifecycle.exitApp = exitApp;
    void *view = entryPoint(project.argumentCount, project.arguments, &g_lifecycle);
    if (view && QApplication::instance())
        engine->view = static_cast<QWidget *>(view);
    else
        logEngineError("the app library gave no view");
    return engine;
}

} // namespace

extern "C" {

CorvaneEngineController *corvane_engine_create_view_controller(int width, int height,
                                                               const CorvaneEngineProject *project)
{
    auto *controller = new CorvaneEngineController;
    if (!project)
        return controller;
    controller->engine = startEngine(*project);
    if (controller->engine && controller->engine->view) {
        QWidget *view = controller->engine->view;
        view->resize(width, height);
        controller->engine->frameWatcher = std::make_unique<FrameWatcher>(controller->engine.get());
        view->installEventFilter(controller->engine->frameWatcher.get());
        g_appController = controller;
    }
    return controller;
}

CorvaneEngine *corvane_engine_controller_engine(CorvaneEngineController *controller)
{
    return controller ? controller->engine.get() : nullptr;
}

CorvaneEngineView *corvane_engine_controller_view(CorvaneEngineController *controller)
{
    if (!controller || !controller->engine || !controller->engine->view)
        return nullptr;
    return reinterpret_cast<CorvaneEngineView *>(controller->engine->view.data());
}

uintptr_t corvane_engine_view_window(CorvaneEngineView *view)
{
    return view ? engine::nativeWindowOf(reinterpret_cast<QWidget *>(view)) : 0;
}

CorvaneEnginePluginRegistrar *corvane_engine_plugin_registrar(CorvaneEngine *engine, const char *registrarName)
{
    if (!engine || !registrarName)
        return nullptr;
    engine->registrars.push_back(
        std::make_unique<CorvaneEnginePluginRegistrar>(CorvaneEnginePluginRegistrar{registrarName}));
    return engine->registrars.back().get();
}

void corvane_engine_set_next_frame_callback(CorvaneEngine *engine, CorvaneEngineFrameCallback callback, void *userData)
{
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameCallbackData = userData;
}

void corvane_engine_reload_system_fonts(CorvaneEngine *)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

int corvane_engine_handle_top_level_message(CorvaneEngineController *controller, uintptr_t window, unsigned message,
                                            uintptr_t wparam, intptr_t lparam, intptr_t *)
{
    // Qt sees its own windows' messages, but the system's broadcasts of a changed setting or
    // colour reach top-level windows only, and the only one is the host's. The app learns of
    // them as if Qt had; the host still handles them (title bar, fonts).
    if (controller && controller->engine)
        engine::forwardTopLevelMessage(window, message, wparam, lparam);
    return 0;
}

void corvane_engine_force_redraw(CorvaneEngineController *controller)
{
    if (!controller || !controller->engine || !controller->engine->view)
        return;
    engine::showEmbeddedView(controller->engine->view);
    // A hidden view is never painted on screen; drawing it once off screen is its first frame.
    controller->engine->view->grab();
    controller->engine->frameDrawn();
}

unsigned corvane_engine_monitor_dpi(uintptr_t monitor)
{
    return engine::monitorDpi(monitor);
}

void corvane_engine_release_controller(CorvaneEngineController *controller)
{
    if (!controller)
        return;
    if (controller == g_appController) {
        g_appController = nullptr;
        // The view goes with the app's teardown, which runs as the Linux program's does once
        // Qt's loop has ended: here the host's loop is still running and Qt's never did.
        tearDownApp();
        engine::afterAppTeardown();
    }
    if (controller->hostWindow)
        delete controller->hostWindow.data();
    else if (controller->engine && controller->engine->view)
        delete controller->engine->view.data();
    delete controller;
}

void corvane_engine_resync_output_streams(void)
{
    std::ios::sync_with_stdio(true);
}

namespace {

void notePlugin(CorvaneEnginePluginRegistrar *registrar)
{
    // The app asks the application object which native channels the host brought along.
    QCoreApplication *application = QCoreApplication::instance();
    if (!registrar || !application)
        return;
    QStringList plugins = application->property("corvaneNativePlugins").toStringList();
    plugins.append(QString::fromStdString(registrar->name));
    application->setProperty("corvaneNativePlugins", plugins);
}

} // namespace

void corvane_deep_link_plugin_register(CorvaneEnginePluginRegistrar *registrar)
{
    notePlugin(registrar);
}

void corvane_url_opener_plugin_register(CorvaneEnginePluginRegistrar *registrar)
{
    notePlugin(registrar);
}

int corvane_engine_open_host_window(CorvaneEngineController *controller, const char *title, int x, int y, int width,
                                    int height)
{
    if (!controller || !controller->engine || !controller->engine->view)
        return 0;
    if (controller->hostWindow)
        delete controller->hostWindow.data();
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromUtf8(title ? title : ""));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->engine->view);
    window->setGeometry(x, y, width, height);
    controller->hostWindow = window;
    QObject::connect(window, &QObject::destroyed, qApp, [controller] {
        if (controller->exitOnClose)
            QCoreApplication::exit(0);
    });
    return 1;
}

int corvane_engine_reveal_host_window(CorvaneEngineController *controller)
{
    if (!controller || !controller->hostWindow)
        return 0;
    const bool wasVisible = controller->hostWindow->isVisible();
    controller->hostWindow->show();
    return wasVisible ? 1 : 0;
}

void corvane_engine_set_exit_on_close(CorvaneEngineController *controller, int exitOnClose)
{
    if (controller)
        controller->exitOnClose = exitOnClose != 0;
}

int corvane_engine_run_event_loop(void)
{
    if (!QCoreApplication::instance())
        return 1;
    return QCoreApplication::exec();
}

} // extern "C"
