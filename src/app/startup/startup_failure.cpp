/*
 * Builds a label from the localized failure text and gives it to the root's navigator as a dialog.
 */
#include "app/startup/startup_failure.h"

#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"

#include <QLabel>

namespace app {

void showStartupFailure(ui::CorvaneApp &root)
{
    auto *label = new QLabel(root.localizations().local_startup_failed());
    // QLabel otherwise guesses the format, and a translation containing tags would render as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("startup-failed-message"));
    ui::DialogOptions options;
    options.barrierDismissible = false;
    options.identifier = QStringLiteral("startup-failed");
    root.navigator().showDialog(label, options);
}

} // namespace app
