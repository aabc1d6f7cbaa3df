#include "app/corvane_app.h"

#include "app/corvane_application.h"

#include <QStyleFactory>

namespace app {

std::unique_ptr<QMainWindow> createMainWindow()
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Corvane App"));
    window->setGeometry(10, 10, 1280, 720);
    return window;
}

int runCorvaneApp(int argc, char **argv)
{
    CorvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    auto window = createMainWindow();
    window->show();
    return app.exec();
}

} // namespace app
