/*
 * Keeps the two hosts the navigator's calls are forwarded to.
 */
#include "ui/shell/navigator.h"

namespace ui {

Navigator::Navigator(RouteHost *routes, DialogHost *dialogs, QObject *parent)
    : QObject(parent)
    , m_routes(routes)
    , m_dialogs(dialogs)
{
}

} // namespace ui
