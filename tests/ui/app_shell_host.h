#pragma once

#include "support/ui_rig/fixed_brightness.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/corvane_app.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"

#include <QLocale>
#include <QSize>
#include <QString>

#include <memory>

namespace kit_test {

// The app window the dialog and view tests open their parts in: one empty home route, the
// English texts, a light palette and no motion, shown at `size`.
struct AppShellHost
{
    explicit AppShellHost(QSize size = QSize(1280, 720))
    {
        ui::CorvaneApp::Options options;
        options.routes.insert(ui::AppRoutes::home, [](QWidget *parent) { return new QWidget(parent); });
        options.initialRoute = ui::AppRoutes::home;
        options.localizations = ui::lookupAppLocalizations(QLocale(QStringLiteral("en")));
        options.brightnessProvider = &provider;
        options.reducedMotion = true;
        app = std::make_unique<ui::CorvaneApp>(std::move(options));
        app->resize(size);
        app->show();
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return app->findChild<T *>(name);
    }
    int openDialogs() const { return app->navigator().dialogHost()->openDialogCount(); }

    FixedBrightness provider;
    std::unique_ptr<ui::CorvaneApp> app;
};

} // namespace kit_test
