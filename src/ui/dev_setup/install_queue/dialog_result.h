#pragma once

#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QVariant>

namespace ui {

// The result of an open dialog, for a task that awaits it: what it closed with, or none when it
// closed without one or went away with its window. The wait does not hang on the handle itself,
// which deletes itself right after telling its result.
QCoro::Task<QVariant> dialogResult(DialogHandle *handle);

} // namespace ui
