#pragma once

#include <QApplication>

namespace app {

// The app's application object. Slots and event handlers catch their own errors; whatever still
// escapes one ends here: it is logged as an error with the error object (which reaches the
// crash reporting) and the app keeps running, the event counting as not handled.
class CorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    CorvaneApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace app
