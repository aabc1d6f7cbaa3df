/*
 * Builds the main window and makes its navigator and messenger reachable from the whole
 * application. The constructor creates the hosts, attaches the global keys, applies the theme and
 * only then opens the first route, so that screen can use all of them. Later changes from the
 * brightness provider pass through applyBrightness(), which restyles the application and can fade
 * the old look out.
 */
#include "ui/shell/corvane_app.h"

#include "ui/kit/enter_presses_buttons.h"
#include "ui/l10n/localization_runtime.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>

namespace ui {

namespace {
// Turns null by itself when the window is destroyed, so the destructor need not reset it.
QPointer<CorvaneApp> g_rootApp;
}

CorvaneApp *rootCorvaneApp()
{
    return g_rootApp.data();
}

CorvaneApp::CorvaneApp(Options options, QWidget *parent)
    : QMainWindow(parent)
    , m_options(std::move(options))
    , m_localizations(m_options.localizations)
    , m_brightnessProvider(m_options.brightnessProvider ? m_options.brightnessProvider : &BrightnessProvider::system())
{
    if (!m_localizations)
        m_localizations = lookupAppLocalizations(QLocale(l10n::systemLanguage()));
    setObjectName(QStringLiteral("corvaneApp"));
    // The host window's own title; the table's title names the app inside it.
    setWindowTitle(QStringLiteral("Corvane App"));
    new EnterPressesButtons(this);

    m_routeHost = new RouteHost(m_options.routes, this);
    setCentralWidget(m_routeHost);
    auto *dialogs = new DialogHost(m_routeHost);
    m_navigator = new Navigator(m_routeHost, dialogs, this);
    m_messenger = new ScaffoldMessenger(m_routeHost, m_options.messenger);
    rootNavigatorKey.attach(m_navigator);
    rootScaffoldMessengerKey.attach(m_messenger);
    g_rootApp = this;

    // Applied without a fade, as there is no earlier look to fade from.
    applyBrightness(m_brightnessProvider->brightness(), false);
    connect(m_brightnessProvider, &BrightnessProvider::changed, this,
            [this] { applyBrightness(m_brightnessProvider->brightness(), true); });
    // Every route build records the brightness it was built under.
    connect(m_routeHost, &RouteHost::routeChanged, this, [this] { setLastKnownBrightness(m_brightness); });
    // Comes last because the connection above must already exist to record the brightness for this
    // first route.
    m_routeHost->replaceRoute(m_options.initialRoute);
}

CorvaneApp::~CorvaneApp()
{
    // The navigator and messenger still exist here: child objects are deleted by the base class
    // after this body.
    rootNavigatorKey.detach(m_navigator);
    rootScaffoldMessengerKey.detach(m_messenger);
}

void CorvaneApp::applyBrightness(Brightness brightness, bool animate)
{
    // Compared before m_brightness is overwritten. The theme is applied even when nothing changed,
    // since the first call may bring the value the member already has.
    const bool changed = brightness != m_brightness;
    const int fade = m_options.reducedMotion ? 0 : static_cast<int>(m_options.themeChangeDuration.count());
    QLabel *snapshot = nullptr;
    if (animate && changed && fade > 0 && isVisible()) {
        // Cross-fade: the old look lies over the new one and fades out.
        snapshot = new QLabel(this);
        // Must be taken before the new theme is applied. The label is still hidden, so it does not
        // appear in its own picture.
        snapshot->setPixmap(grab());
        snapshot->setGeometry(rect());
        snapshot->show();
        snapshot->raise();
    }
    m_brightness = brightness;
    setProperty(kBrightnessProperty, static_cast<int>(brightness));
    applyCorvaneTheme(qApp, brightness);
    if (snapshot) {
        auto *effect = new QGraphicsOpacityEffect(snapshot);
        snapshot->setGraphicsEffect(effect);
        auto *animation = new QPropertyAnimation(effect, "opacity", snapshot);
        animation->setDuration(fade);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        // The effect and the animation belong to the label, so deleting it removes all three.
        connect(animation, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
        animation->start();
    }
    // Sent after the theme is in place, so receivers already find the new look.
    if (changed)
        Q_EMIT brightnessChanged(brightness);
}

} // namespace ui
