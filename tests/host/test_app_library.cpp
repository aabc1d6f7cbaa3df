// In the app library's place: writes the entry-point arguments it received, one per line, to
// the file named by CORVANE_TEST_APP_RECORD, and closes its window once it has been painted on
// screen. CORVANE_TEST_APP_MODE=no-view makes it give no view.

#include "app/app_entry.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class ClosingView : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        if (!window()->isVisible() || m_closing)
            return;
        m_closing = true;
        QFile record(qEnvironmentVariable("CORVANE_TEST_APP_RECORD"));
        if (record.open(QIODevice::Append))
            record.write(QStringLiteral("shown %1 %2 %3\n")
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

extern "C" CORVANE_APP_EXPORT void *corvane_app_main(int argumentCount, const char *const *arguments)
{
    QFile record(qEnvironmentVariable("CORVANE_TEST_APP_RECORD"));
    if (record.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < argumentCount; ++i) {
            record.write("arg ");
            record.write(arguments[i]);
            record.write("\n");
        }
    }
    record.close();
    static int argc = 1;
    static char name[] = "test-app";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    if (qEnvironmentVariable("CORVANE_TEST_APP_MODE") == QLatin1String("no-view"))
        return nullptr;
    return new ClosingView;
}
