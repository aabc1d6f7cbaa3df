#include "host/core/window_geometry.h"

namespace host {

Bounds scaledWindowBounds(Point origin, Size size, unsigned dpi)
{
    // Exact products cut towards zero: integer arithmetic, so no scale factor rounds its way
    // one pixel up or down (720 x 100 / 96 is 750, not 749.99...).
    const auto scaled = [dpi](int value) {
        return static_cast<int>(static_cast<long long>(value) * dpi / static_cast<long long>(kDefaultDpi));
    };
    return {scaled(origin.x), scaled(origin.y), scaled(size.width), scaled(size.height)};
}

std::optional<bool> titleBarUsesDarkMode(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace host
