#pragma once

#include "ui/shell/dialog_host.h"

#include <QString>

#include <QCoroTask>

#include <functional>

namespace ui {

// How the confirming button looks: the primary filled button, or filled in the palette's
// warning colour for a step that removes something.
enum class ConfirmTone { primary, warning };

struct ConfirmDialogOptions
{
    QString title;
    QString body;
    // The texts come from the caller's text table ("Cancel", "Open", "Uninstall", …).
    QString cancelLabel;
    QString confirmLabel;
    ConfirmTone tone = ConfirmTone::primary;
    // The card's identifier; the buttons carry it with "-cancel" and "-confirm" appended.
    QString identifier = QStringLiteral("corvane-confirm-dialog");
    int maxWidth = 440;
};

// A confirmation over the window: title, body, a text button that refuses and a filled button
// that confirms. onResult runs exactly once: true only for the confirming button; Cancel, a tap
// outside and Esc give false on a later turn, after the dialog has left the screen; a window
// destroyed with the dialog open gives false at once. It is not called when the context is
// gone by then.
DialogHandle *showConfirmDialog(DialogHost &host, ConfirmDialogOptions options, QObject *context,
                                std::function<void(bool)> onResult);

// The same as a task for screens that await it (re-check the screen after the co_await).
QCoro::Task<bool> confirmDialog(QPointer<DialogHost> host, ConfirmDialogOptions options);

} // namespace ui
