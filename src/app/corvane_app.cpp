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

QWidget *startCorvaneApp(std::vector<std::string> entryPointArguments)
{
    // One application object per process: a second start would pull the arguments away from
    // under the first.
    if (QCoreApplication::instance())
        return nullptr;
    // QApplication keeps argc and argv for its whole life, so they live as long as the process.
    static std::vector<std::string> storedArguments;
    static std::vector<char *> argv;
    static int argc = 0;
    storedArguments.clear();
    storedArguments.emplace_back("seldway_toolbox");
    for (std::string &argument : entryPointArguments)
        storedArguments.push_back(std::move(argument));
    argv.clear();
    for (std::string &argument : storedArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(storedArguments.size());

    // Created once and never freed, like every service the start-up sequence registers.
    auto *app = new CorvaneApplication(argc, argv.data());
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("Corvane App"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The process's real stores and runner, created once here and never freed, like every
    // service the start-up sequence registers.
    static platform::KeyValueStore keyValueStore(platform::KeyValueStore::defaultFilePath());
    static platform::KeychainProtectedStore protectedStore;
    platform::installProcessDefaults(
        {&keyValueStore, &protectedStore, std::make_shared<platform::SystemProcessRunner>()});

    ui::l10n::installQtTranslations(app, ui::l10n::systemLanguage());
    ui::loadMaterialIconFont();

    return createMainWindow().release();
}

} // namespace app
