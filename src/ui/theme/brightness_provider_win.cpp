#include "ui/theme/brightness_provider.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QSettings>

#include <windows.h>

namespace ui {

namespace {

const char kPersonalizeKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// WM_SETTINGCHANGE with "ImmersiveColorSet" is how Windows announces a change of the app mode.
// It is broadcast to top-level windows: the host's, whose messages the engine hands to the
// filters here.
class SettingChangeFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit SettingChangeFilter(PlatformBrightnessProvider *provider)
        : m_provider(provider)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SettingChangeFilter() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG" || !m_provider)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        const bool appModeSet = msg->message == WM_SETTINGCHANGE && msg->lParam &&
            lstrcmpW(reinterpret_cast<LPCWSTR>(msg->lParam), L"ImmersiveColorSet") == 0;
        // Some switches of the mode announce themselves only as a change of the colours; the
        // refresh reads the setting again and reports only a real change.
        if (appModeSet || msg->message == WM_DWMCOLORIZATIONCOLORCHANGED || msg->message == WM_THEMECHANGED)
            m_provider->refresh();
        return false;
    }

private:
    QPointer<PlatformBrightnessProvider> m_provider;
};

} // namespace

std::optional<Brightness> readSystemAppsBrightness()
{
    const QSettings settings(QString::fromLatin1(kPersonalizeKey), QSettings::NativeFormat);
    const QVariant value = settings.value(QStringLiteral("AppsUseLightTheme"));
    if (!value.isValid())
        return std::nullopt;
    return value.toInt() == 0 ? Brightness::dark : Brightness::light;
}

std::unique_ptr<QObject> watchSystemBrightness(PlatformBrightnessProvider *provider)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<SettingChangeFilter>(provider);
}

} // namespace ui
