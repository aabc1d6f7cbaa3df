#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <QLabel>
class QStackedLayout;

namespace core {
class AuthSessionService;
}

namespace ui {

// The sign-in button: icon and label, or, while busy, a small spinner in place of the icon.
// Its accessible name is its identifier; the label is its description.
class SignInButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SignInButton(const QString &label, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QString label() const;
    void setLabelFont(const QFont &font);
    QWidget *icon() const { return m_icon; }
    QWidget *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_busy = false;
    QLabel *m_icon;
    QWidget *m_spinner;
    QLabel *m_label;
};

// The error under the subtitle: the message centred on a tinted box in the error colour.
class AuthErrorBanner : public QWidget
{
    Q_OBJECT

public:
    explicit AuthErrorBanner(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

// The sign-in screen ("/"): the brand, a welcome and the single sign-on button while nobody is
// signed in; a spinner and the way on to the main window as soon as a session exists. It
// follows the session's notifications and keeps no state of its own.
class AuthScreen : public QWidget
{
    Q_OBJECT

public:
    // The session from the registry.
    explicit AuthScreen(QWidget *parent = nullptr);
    AuthScreen(core::AuthSessionService &session, QWidget *parent = nullptr);

private:
    void build();
    void rebuild();
    // After the frame: on to the main window when this is still the topmost route.
    void leaveWhenTopmost();

    core::AuthSessionService &m_session;
    QStackedLayout *m_pages = nullptr;
    AuthErrorBanner *m_banner = nullptr;
    QWidget *m_bannerGap = nullptr;
    SignInButton *m_button = nullptr;
    bool m_leaving = false;
};

} // namespace ui
