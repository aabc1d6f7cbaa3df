#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace core {

// What the main window is asked to show when it is brought to the front.
enum class TrayNavigationTarget { show, devSetup, settings, projects };

// A change-notifying holder of an optional navigation request.
class TrayNavigationNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<TrayNavigationTarget> &value() const { return m_value; }
    // Listeners are told only when the value changes.
    void setValue(std::optional<TrayNavigationTarget> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<TrayNavigationTarget> m_value;
};

// Brings the main window to the front and carries navigation requests to it. It shows no tray
// icon and no tray menu, so nothing in the app produces a request yet.
class TrayIconService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Shows the application's main window and brings it to the front; nothing happens when
        // there is none (empty).
        std::function<void()> showMainWindow;
    };

    explicit TrayIconService(Options options = {}, QObject *parent = nullptr);

    // Nothing to set up: there is no tray icon.
    QCoro::Task<void> initialize();
    void showMainWindow();

    TrayNavigationNotifier &navigationTarget() { return m_navigationTarget; }

private:
    Options m_options;
    TrayNavigationNotifier m_navigationTarget;
};

} // namespace core
