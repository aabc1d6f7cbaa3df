#pragma once

#include "core/tray/tray_icon_service.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

// The main window's reaction to navigation requests of the tray service: it takes each
// request (setting the holder back to none) and shows the requested section; "show" changes
// nothing. `window` owns the handler.
class TrayNavigationHandler : public QObject
{
    Q_OBJECT
public:
    using ShowSection = std::function<void(core::TrayNavigationTarget target)>;

    // The tray service must outlive the handler (it lives for the whole process).
    TrayNavigationHandler(QWidget *window, core::TrayIconService *tray, ShowSection showSection);

private:
    void take();

    QPointer<QWidget> m_window;
    core::TrayIconService *m_tray;
    ShowSection m_showSection;
};

} // namespace ui
