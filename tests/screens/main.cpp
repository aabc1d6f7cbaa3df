// Writes a PNG of every screen and dialog of the app (see scenes.h) and one contact sheet.
// Usage: corvane_screens <output folder> [name filter]

#include "scenes.h"
#include "screen_shots.h"

#include "ui/pictures/material_icons.h"
#include "ui/shell/corvane_app.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // Fusion is drawn by Qt itself, so the pictures don't take on the look of the desktop they are
    // made on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ui::loadMaterialIconFont();
    const QStringList arguments = QCoreApplication::arguments();
    // Without arguments the pictures go to `screens` under the current directory and the filter is
    // empty, which lets each scene through.
    const QString output = arguments.value(1, QStringLiteral("screens"));
    const QString filter = arguments.value(2);
    QDir().mkpath(output);
    QTextStream out(stdout);

    QList<ScreenShot> shots;
    const QList<Scene> scenes = allScenes();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        for (const ui::Brightness brightness : {ui::Brightness::light, ui::Brightness::dark}) {
            const QString brightnessName =
                brightness == ui::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const Scene &scene : scenes) {
                const QString name = scene.name + QLatin1Char('-') + brightnessName + QLatin1Char('-') + language;
                // The filter is a case-sensitive part of the full name, suffixes included:
                // `dark-de` takes each scene once, in dark and German, while `dev-setup` takes its
                // scenes in all four variants.
                if (!filter.isEmpty() && !name.contains(filter))
                    continue;
                // Made after the filter, so a skipped scene costs no setup. The rig lives until
                // the end of this round, hence `finish` still finds it and the app alive.
                UiRig rig(scene.rig);
                if (!rig.isReady()) {
                    out << "not ready: " << name << Qt::endl;
                    return 1;
                }
                // Left unset when the scene replaces nothing. Otherwise the app's whole table is
                // copied and the scene's entries overwrite those with the same key, so the other
                // routes stay reachable.
                std::optional<QMap<QString, ui::RouteBuilder>> routes;
                if (!scene.routes.isEmpty()) {
                    QMap<QString, ui::RouteBuilder> table = ui::AppRoutes::builders();
                    for (auto it = scene.routes.cbegin(); it != scene.routes.cend(); ++it)
                        table.insert(it.key(), it.value());
                    routes = table;
                }
                ui::CorvaneApp &app = rig.open(scene.route, brightness, language, scene.size, routes);
                if (scene.prepare)
                    scene.prepare(rig, app);
                // Has to come after `prepare`: what it opened or typed needs the event loop before
                // the window is grabbed.
                UiRig::settle(150);
                const QImage image = app.grab().toImage();
                const QString file = QDir(output).filePath(name + QStringLiteral(".png"));
                // A failed write ends the run with 1 at once; the pictures saved so far stay, but
                // no contact sheet is made.
                if (!image.save(file)) {
                    out << "could not write " << file << Qt::endl;
                    return 1;
                }
                out << file << Qt::endl;
                shots.append({name, image});
                if (scene.finish)
                    scene.finish(rig, app);
            }
        }
    }
    const QImage sheet = composeContactSheet(shots);
    const QString sheetFile = QDir(output).filePath(QStringLiteral("contact-sheet.png"));
    // The sheet is null when the filter matched no scene, and that alone is not treated as a
    // failed write.
    if (!sheet.isNull() && !sheet.save(sheetFile)) {
        out << "could not write " << sheetFile << Qt::endl;
        return 1;
    }
    out << sheetFile << Qt::endl;
    return 0;
}
