// In the app library's place: writes the entry-point arguments it received, one per line, to
// the file named by CORVANE_TEST_APP_RECORD, and closes its window once it has been painted on
// screen; its teardown writes "teardown". CORVANE_TEST_APP_MODE=no-view makes it give no view,
// =exit makes it end itself at once through the engine's exit with exit code 3.

#include "app/app_entry.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

void record(const QByteArray &line)
{
    QFile file(qEnvironmentVariable("CORVANE_TEST_APP_RECORD"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

class ClosingView : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        if (!window()->isVisible() || m_closing)
            return;
        m_closing = true;
        record(QStringLiteral("shown %1 %2 %3")
                   .arg(window()->windowTitle())
                   .arg(window()->width())
                   .arg(window()->height())
                   .toUtf8());
        QTimer::singleShot(0, window(), &QWidget::close);
    }

private:
    bool m_closing = false;
};

} // namespace

extern "C" CORVANE_APP_EXPORT void *corvane_app_main(int argumentCount, const char *const *arguments,
                                                     CorvaneAppLifecycle *lifecycle)
{
    QFile argumentsFile(qEnvironmentVariable("CORVANE_TEST_APP_RECORD"));
    if (argumentsFile.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < argumentCount; ++i) {
            argumentsFile.write("arg ");
            argumentsFile.write(arguments[i]);
            argumentsFile.write("\n");
        }
    }
    argumentsFile.close();
    static int argc = 1;
    static char name[] = "test-app";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    const QString mode = qEnvironmentVariable("CORVANE_TEST_APP_MODE");
    if (mode == QLatin1String("no-view"))
        return nullptr;
    lifecycle->tearDown = [] { record("teardown"); };
    if (mode == QLatin1String("exit"))
        lifecycle->exitApp(3);
    return new ClosingView;
}
