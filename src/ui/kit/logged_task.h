#pragma once

#include <QCoroTask>
#include <QString>

namespace ui {

// Runs a task of a screen to its end without anyone awaiting it. What it throws is logged with
// the given text and never reaches the event loop, so no failure leaves the slot that started
// it. A QCoro task that is still running finishes by itself once its handle is dropped.
void runLogged(QCoro::Task<void> task, QString logText);

} // namespace ui
