/*
 * Gives the settings content a screen of its own, with a fixed title above a scrolling column of
 * the same maximum width. The content's sign-out action leads back to this screen's logout(),
 * which ends the session and then replaces the route with the sign-in screen. A session passed in
 * the options serves both the screen and the content.
 */
#include "ui/settings/settings_screen.h"

#include "core/di.h"
#include "core/session/auth_session_service.h"
#include "ui/kit/centered_column.h"
#include "ui/l10n/app_localizations.h"
#include "ui/shell/app_routes.h"
#include "ui/shell/navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kContentMaxWidth = 760;

core::AuthSessionService &sessionOf(const SettingsContentOptions &options)
{
    return options.session ? *options.session : core::di.get<core::AuthSessionService>();
}

// A coroutine of its own, so nothing of the calling lambda is used after the wait.
QCoro::Task<void> logoutOf(QPointer<SettingsScreen> screen)
{
    // The screen may be gone by the time sign-out is requested; the task then ends without doing
    // anything.
    if (screen)
        co_await screen->logout();
}

} // namespace

SettingsScreen::SettingsScreen(QWidget *parent)
    : SettingsScreen(SettingsContentOptions{}, parent)
{
}

SettingsScreen::SettingsScreen(SettingsContentOptions options, QWidget *parent)
    : QWidget(parent)
    , m_session(sessionOf(options))
{
    setObjectName(QStringLiteral("settings-screen"));
    const AppLocalizations &t = AppLocalizations::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The title sits in the content's column (the scroll bar's width kept free on the right),
    // so both start at the same edge.
    auto *title = new QLabel(t.local_tab_settings(), this);
    title->setObjectName(QStringLiteral("settings-screen-title"));
    title->setTextFormat(Qt::PlainText);
    title->setProperty("corvaneRole", QStringLiteral("title"));
    // The right margin of 34 is the content's 24 plus 10 for the scroll bar.
    auto *appBar = new CenteredColumn(title, kContentMaxWidth, QMargins(24, 20, 34, 14), this);
    appBar->setObjectName(QStringLiteral("settings-screen-app-bar"));
    layout->addWidget(appBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settings_screen_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
    scroll->viewport()->setAutoFillBackground(false);

    const QPointer<SettingsScreen> self(this);
    SettingsContentActions actions;
    actions.signOut = [self] { return logoutOf(self); };
    auto *holder = new QWidget(scroll);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The options can be moved away here because m_session was already taken from them in the
    // initializer list.
    m_content = new SettingsContent(std::move(actions), std::move(options), holder);
    holderLayout->addWidget(new CenteredColumn(m_content, kContentMaxWidth, QMargins(24, 4, 24, 24), holder));
    // Takes up the spare height, so short content stays at the top.
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
}

QCoro::Task<void> SettingsScreen::logout()
{
    // Both locals outlive the screen: it can be destroyed during the wait, and no member may be
    // touched until the pointer has been checked. If the session's logout throws, the exception
    // leaves here and the route stays as it is.
    const QPointer<SettingsScreen> self(this);
    core::AuthSessionService *session = &m_session;
    co_await session->logout();
    if (!self)
        co_return;
    if (Navigator *navigator = rootNavigatorKey.currentState())
        navigator->pushReplacementNamed(AppRoutes::signIn);
}

} // namespace ui
