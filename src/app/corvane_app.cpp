#include "app/corvane_app.h"

#include "app/corvane_application.h"
#include "platform/key_value_store.h"
#include "platform/process_defaults.h"
#include "platform/process_runner.h"
#include "platform/protected_store.h"

#include "ui/l10n/localization_runtime.h"
#include "ui/l10n/qt_translations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/corvane_app.h"

#include <QStyleFactory>

namespace app {

std::unique_ptr<QMainWindow> createMainWindow()
{
    auto window = std::make_unique<ui::CorvaneApp>();
    window->setGeometry(10, 10, 1280, 720);
    return window;
}

int runCorvaneApp(int argc, char **argv)
{
    CorvaneApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The process's real stores and runner, created once here and never freed, like every
    // service the start-up sequence registers.
    static platform::KeyValueStore keyValueStore(platform::KeyValueStore::defaultFilePath());
    static platform::KeychainProtectedStore protectedStore;
    platform::installProcessDefaults(
        {&keyValueStore, &protectedStore, std::make_shared<platform::SystemProcessRunner>()});

    ui::l10n::installQtTranslations(&app, ui::l10n::systemLanguage());
    ui::loadMaterialIconFont();

    auto window = createMainWindow();
    window->show();
    return app.exec();
}

} // namespace app
