#pragma once

#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>

namespace ui {

// The result a dialog closes with; an invalid value when it closed without one, or when the
// window and its dialogs went first (so an awaiting screen never hangs on a dialog that is gone).
QCoro::Task<QVariant> dialogResult(QPointer<DialogHandle> handle);

} // namespace ui
