/*
 * Holds the latest navigation request and forwards window activation to a callback supplied by the
 * owner.
 */
#include "core/tray/tray_icon_service.h"

namespace core {

void TrayNavigationNotifier::setValue(std::optional<TrayNavigationTarget> value)
{
    if (value == m_value)
        return;
    // Stored before the signal, so a slot that reads value() sees the new request.
    m_value = value;
    Q_EMIT changed();
}

TrayIconService::TrayIconService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

QCoro::Task<void> TrayIconService::initialize()
{
    co_return;
}

void TrayIconService::showMainWindow()
{
    if (m_options.showMainWindow)
        m_options.showMainWindow();
}

} // namespace core
