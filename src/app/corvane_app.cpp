#include "app/corvane_app.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyleFactory>

int runCorvaneApp(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvane App"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return app.exec();
}
