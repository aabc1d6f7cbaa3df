#pragma once

#include <cstdint>
#include <optional>

namespace host {

struct Point
{
    int x = 0;
    int y = 0;
};

struct Size
{
    int width = 0;
    int height = 0;
};

struct Bounds
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

constexpr unsigned kDefaultDpi = 96;

// The window's position and size in physical pixels for a monitor's DPI: each logical value
// times DPI / 96, cut towards zero.
Bounds scaledWindowBounds(Point origin, Size size, unsigned dpi);

// The dark-title-bar decision from the user's "AppsUseLightTheme" value: dark (true) for 0,
// light (false) for any other value, and no decision when the value could not be read.
std::optional<bool> titleBarUsesDarkMode(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace host
