#pragma once

#include "ui/theme/app_colors.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ui {

// Where the shell learns the operating system's brightness; tests hand the shell their own.
class BrightnessProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual Brightness brightness() const = 0;

    // The process's provider of the operating system's brightness, created on first use.
    static BrightnessProvider &system();

Q_SIGNALS:
    void changed();
};

struct PlatformBrightnessProviderOptions
{
    QString overrideVariable = QStringLiteral("CORVANE_BRIGHTNESS");
};

// On Windows: the "AppsUseLightTheme" value, re-read on the system's setting-change message.
// Elsewhere: the override variable when it says "light" or "dark", else the lightness of the
// platform's own window colour, read before the app applies its palette.
class PlatformBrightnessProvider : public BrightnessProvider
{
    Q_OBJECT

public:
    using Options = PlatformBrightnessProviderOptions;

    explicit PlatformBrightnessProvider(Options options = {}, QObject *parent = nullptr);
    ~PlatformBrightnessProvider() override;

    Brightness brightness() const override;

    // Re-reads the system and reports a change; the Windows message filter calls it.
    void refresh();

private:
    Brightness read() const;

    Options m_options;
    Brightness m_platformPaletteBrightness = Brightness::light;
    Brightness m_current = Brightness::light;
    std::unique_ptr<QObject> m_systemWatcher;
};

// The brightness of a palette's window colour.
Brightness brightnessOfWindowColor(const QColor &window);

// The platform side: the Windows setting when there is one; a watcher that calls
// provider->refresh() when the system reports a change (null where there is none).
std::optional<Brightness> readSystemAppsBrightness();
std::unique_ptr<QObject> watchSystemBrightness(PlatformBrightnessProvider *provider);

} // namespace ui
