#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

// Asks whether the installation of `label` is to be cancelled: true only for the red confirm
// button; Back, the close icon and a tap outside refuse. False at once when there is no window
// to ask in or `context` is gone. Never throws.
QCoro::Task<bool> confirmInstallCancel(QPointer<QWidget> context, QString label);

} // namespace ui
