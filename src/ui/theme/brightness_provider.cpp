/*
 * Determines the operating system's brightness and signals when it changes. The result is cached:
 * construction and refresh() work it out through read(), while brightness() merely returns the
 * cached value. The first use of system() should come before the app sets its own palette, because
 * the constructor samples the palette then in effect as its last resort.
 */
#include "ui/theme/brightness_provider.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {

Brightness brightnessOfWindowColor(const QColor &window)
{
    // Lightness runs from 0 to 255 and is split in the middle: 127 counts as dark, 128 as light.
    return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

BrightnessProvider &BrightnessProvider::system()
{
    // Lives for the whole process, like the services; never freed.
    static auto *provider = new PlatformBrightnessProvider();
    return *provider;
}

PlatformBrightnessProvider::PlatformBrightnessProvider(Options options, QObject *parent)
    : BrightnessProvider(parent)
    , m_options(std::move(options))
{
    // Sampled before read(), which may fall back on it, and not sampled again by refresh().
    // Without a QGuiApplication the default, light, stays.
    if (qGuiApp)
        m_platformPaletteBrightness = brightnessOfWindowColor(QGuiApplication::palette().color(QPalette::Window));
    m_current = read();
    m_systemWatcher = watchSystemBrightness(this);
}

PlatformBrightnessProvider::~PlatformBrightnessProvider() = default;

Brightness PlatformBrightnessProvider::brightness() const
{
    return m_current;
}

void PlatformBrightnessProvider::refresh()
{
    const Brightness next = read();
    if (next == m_current)
        return;
    // Stored before the signal, so slots that call brightness() already get the new value.
    m_current = next;
    Q_EMIT changed();
}

Brightness PlatformBrightnessProvider::read() const
{
    // A system setting outranks the override variable. The variable is trimmed and lower-cased, so
    // " Dark " counts as dark; other text falls through to the sampled palette.
    if (const std::optional<Brightness> windows = readSystemAppsBrightness())
        return *windows;
    const QString value =
        qEnvironmentVariable(m_options.overrideVariable.toLocal8Bit().constData()).trimmed().toLower();
    if (value == QLatin1String("dark"))
        return Brightness::dark;
    if (value == QLatin1String("light"))
        return Brightness::light;
    return m_platformPaletteBrightness;
}

} // namespace ui
