#pragma once

#include <QColor>

#include <optional>

class QWidget;

namespace ui {

enum class Brightness { light, dark };

// The app's fixed named colours; one light and one dark instance, all opaque.
struct AppColorPalette
{
    QColor background;
    QColor surface;
    QColor shellSurface;
    QColor surfaceMuted;
    QColor panel;
    QColor primary;
    QColor accent;
    QColor tertiary;
    QColor primarySoft;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor border;
    QColor borderStrong;
    QColor success;
    QColor warning;
    QColor danger;

    static const AppColorPalette &light();
    static const AppColorPalette &dark();
    static const AppColorPalette &forBrightness(Brightness brightness);
};

// The brightness the shell last applied; unset until the first route is built.
std::optional<Brightness> lastKnownBrightness();
void setLastKnownBrightness(std::optional<Brightness> brightness);

class AppColors
{
public:
    // The palette of the theme in effect for that widget (the shell's brightness property).
    static const AppColorPalette &of(const QWidget *widget);
    // The palette of lastKnownBrightness or, while that is unset, of the operating system.
    static const AppColorPalette &current();

    static QColor background() { return current().background; }
    static QColor surface() { return current().surface; }
    static QColor surfaceMuted() { return current().surfaceMuted; }
    static QColor panel() { return current().panel; }
    static QColor primary() { return current().primary; }
    static QColor accent() { return current().accent; }
    static QColor primarySoft() { return current().primarySoft; }
    static QColor textPrimary() { return current().textPrimary; }
    static QColor textSecondary() { return current().textSecondary; }
    static QColor border() { return current().border; }
    static QColor success() { return current().success; }
    static QColor warning() { return current().warning; }
    static QColor danger() { return current().danger; }
};

// The widget property through which a view finds the brightness of the theme above it.
inline constexpr char kBrightnessProperty[] = "corvaneBrightness";

} // namespace ui
