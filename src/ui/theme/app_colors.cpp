/*
 * Holds the two fixed palettes and decides which one applies. A widget's palette comes from the
 * nearest brightness property on its parent chain; callers without a widget get the one for the
 * recorded brightness, or for the operating system's while nothing is recorded. That record is a
 * plain global without locking, so reads and writes belong on one thread.
 */
#include "ui/theme/app_colors.h"

#include "ui/theme/brightness_provider.h"

#include <QWidget>

namespace ui {

namespace {

std::optional<Brightness> g_lastKnownBrightness;

// fromRgb ignores the alpha byte and yields an opaque colour, which is why 0xF5F7FB can be written
// without a leading FF.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

} // namespace

const AppColorPalette &AppColorPalette::light()
{
    // The values are matched to the fields of AppColorPalette by position alone: the sixth,
    // 0x6366F1, is primary. Reordering the fields still compiles but shifts the colours, so change
    // the struct and both palettes together.
    static const AppColorPalette palette{
        rgb(0xF5F7FB), rgb(0xFFFFFF), rgb(0xF7F9FC), rgb(0xF0F4FA), rgb(0xFBFCFE), rgb(0x6366F1),
        rgb(0x059669), rgb(0x64748B), rgb(0xE6E9FF), rgb(0x171923), rgb(0x5F6578), rgb(0x858CA0),
        rgb(0xD8DEEA), rgb(0xBFC7D9), rgb(0x059669), rgb(0xD97706), rgb(0xDC2626),
    };
    return palette;
}

const AppColorPalette &AppColorPalette::dark()
{
    static const AppColorPalette palette{
        rgb(0x050508), rgb(0x0A0A10), rgb(0x0D0D14), rgb(0x12121C), rgb(0x101018), rgb(0x818CF8),
        rgb(0x10B981), rgb(0x6E7691), rgb(0x181C34), rgb(0xF2F1FB), rgb(0x9B98B0), rgb(0x65647A),
        rgb(0x1E1E28), rgb(0x2E2E3C), rgb(0x10B981), rgb(0xF59E0B), rgb(0xF87171),
    };
    return palette;
}

const AppColorPalette &AppColorPalette::forBrightness(Brightness brightness)
{
    return brightness == Brightness::dark ? dark() : light();
}

std::optional<Brightness> lastKnownBrightness()
{
    return g_lastKnownBrightness;
}

void setLastKnownBrightness(std::optional<Brightness> brightness)
{
    g_lastKnownBrightness = brightness;
}

const AppColorPalette &AppColors::of(const QWidget *widget)
{
    // Starts at the widget itself, so its own property wins over an ancestor's. A null widget, or
    // a chain without the property, ends at the light palette and does not consult the recorded
    // brightness.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kBrightnessProperty);
        if (value.isValid())
            return AppColorPalette::forBrightness(static_cast<Brightness>(value.toInt()));
    }
    return AppColorPalette::light();
}

const AppColorPalette &AppColors::current()
{
    if (g_lastKnownBrightness)
        return AppColorPalette::forBrightness(*g_lastKnownBrightness);
    return AppColorPalette::forBrightness(BrightnessProvider::system().brightness());
}

} // namespace ui
