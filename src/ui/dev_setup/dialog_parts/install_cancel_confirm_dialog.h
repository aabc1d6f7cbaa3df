#pragma once

#include "ui/shell/dialog_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace ui {

class AppLocalizations;

// The question before an installation (or another long operation) is cancelled: a stop sign,
// "Cancel installation of <label>?", what cancelling means, Back and the red confirm.
class InstallCancelConfirmDialog : public QWidget
{
    Q_OBJECT

public:
    InstallCancelConfirmDialog(QString label, const AppLocalizations &t, QWidget *parent = nullptr);

    QString label() const { return m_label; }

Q_SIGNALS:
    // True only for the red confirm; Back and the close icon give false.
    void answered(bool confirmed);

private:
    QString m_label;
};

// Shows the question over the window (a tap outside dismisses it) and completes with true only
// when the user pressed the confirm button; Back, the close icon, a tap outside, Esc and a
// window that goes away give false. Re-check the caller after the co_await.
QCoro::Task<bool> confirmInstallCancel(QPointer<DialogHost> host, QString label);

} // namespace ui
