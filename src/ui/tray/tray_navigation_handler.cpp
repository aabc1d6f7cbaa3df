/*
 * Hands each tray request to the section callback exactly once, whether it came before or after
 * construction.
 */
#include "ui/tray/tray_navigation_handler.h"

namespace ui {

TrayNavigationHandler::TrayNavigationHandler(QWidget *window, core::TrayIconService *tray, ShowSection showSection)
    : QObject(window)
    , m_window(window)
    , m_tray(tray)
    , m_showSection(std::move(showSection))
{
    connect(&m_tray->navigationTarget(), &core::TrayNavigationNotifier::changed, this, &TrayNavigationHandler::take);
    // A request made before the window existed is still there.
    take();
}

void TrayNavigationHandler::take()
{
    const std::optional<core::TrayNavigationTarget> target = m_tray->navigationTarget().value();
    if (!target || !m_window)
        return;
    // Cleared before the callback runs, so that a request made inside the callback is not wiped
    // out afterwards.
    m_tray->navigationTarget().setValue(std::nullopt);
    if (*target != core::TrayNavigationTarget::show && m_showSection)
        m_showSection(*target);
}

} // namespace ui
