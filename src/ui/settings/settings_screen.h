#pragma once

#include "ui/settings/settings_content.h"

#include <QCoroTask>
#include <QWidget>

class QScrollArea;

namespace ui {

// The stand-alone settings at "/settings": an app bar with the section's title over the
// settings content, which gets only this screen's sign-out; a new workspace root reloads
// nothing here and the organization row opens the switcher itself.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsScreen(QWidget *parent = nullptr);
    SettingsScreen(SettingsContentOptions options, QWidget *parent = nullptr);

    SettingsContent *content() const { return m_content; }
    QCoro::Task<void> logout();

private:
    core::AuthSessionService &m_session;
    SettingsContent *m_content = nullptr;
};

} // namespace ui
