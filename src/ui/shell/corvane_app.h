#pragma once

#include "ui/kit/reduced_motion.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/brightness_provider.h"

#include <QMainWindow>

#include <chrono>
#include <memory>

namespace ui {

struct CorvaneAppOptions
{
    QMap<QString, RouteBuilder> routes = AppRoutes::builders();
    QString initialRoute = AppRoutes::startup;
    // Null: the table of the system's language.
    std::shared_ptr<const AppLocalizations> localizations;
    // Null: the process's provider of the system's brightness. Not owned.
    BrightnessProvider *brightnessProvider = nullptr;
    ScaffoldMessenger::Options messenger;
    // How long a change of brightness fades; zero with reduced motion.
    std::chrono::milliseconds themeChangeDuration{200};
    bool reducedMotion = systemPrefersReducedMotion();
};

// The root of the user interface: the route host with its routes, the dialogs and snack bars
// over it, the text table of everything below it and the theme of the system's brightness.
class CorvaneApp : public QMainWindow, public l10n::LocalizationScope
{
    Q_OBJECT

public:
    using Options = CorvaneAppOptions;

    explicit CorvaneApp(Options options = {}, QWidget *parent = nullptr);
    ~CorvaneApp() override;

    const AppLocalizations &localizations() const override { return *m_localizations; }
    QString applicationTitle() const { return m_localizations->local_app_window_title(); }

    Navigator &navigator() const { return *m_navigator; }
    ScaffoldMessenger &messenger() const { return *m_messenger; }
    RouteHost &routeHost() const { return *m_routeHost; }
    Brightness brightness() const { return m_brightness; }

Q_SIGNALS:
    void brightnessChanged(ui::Brightness brightness);

private:
    void applyBrightness(Brightness brightness, bool animate);

    Options m_options;
    std::shared_ptr<const AppLocalizations> m_localizations;
    BrightnessProvider *m_brightnessProvider;
    Brightness m_brightness = Brightness::light;
    RouteHost *m_routeHost;
    Navigator *m_navigator;
    ScaffoldMessenger *m_messenger;
};

// The shell while it exists, for code without a screen of its own.
CorvaneApp *rootCorvaneApp();

} // namespace ui
