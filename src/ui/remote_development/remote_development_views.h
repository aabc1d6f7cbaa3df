#pragma once

#include "remote/config/network_access.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace ui {

class AppLocalizations;

// The colour role of the section's state: the tunnel connecting, interrupted, or remote
// development on.
enum class RemoteDevelopmentTone { primary, warning, success };
QColor remoteDevelopmentToneColor(const QWidget *widget, RemoteDevelopmentTone tone);

// A rounded square with an icon in a colour on a tint of it.
class TintedIconTile : public QWidget
{
    Q_OBJECT

public:
    TintedIconTile(QString icon, RemoteDevelopmentTone tone, int size, QWidget *parent = nullptr);
    RemoteDevelopmentTone tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    RemoteDevelopmentTone m_tone;
    int m_size;
};

// What the control card shows while remote development is on.
struct RemoteDevelopmentControlInputs
{
    bool busy = false;
    QString title;
    // The server label, or the reason it cannot be given.
    QString subtitle;
    bool subtitleIsError = false;
    RemoteDevelopmentTone tone = RemoteDevelopmentTone::success;
    bool overviewAvailable = false;
    // Why the start page cannot be opened (the address could not be made); empty otherwise.
    QString overviewError;
    std::function<void()> disable;
    std::function<void()> openOverview;
};

// The card over the project list: the state of remote development and the tunnel, the start
// page and the switch that turns it off. Its buttons sit beside the text when the card has
// room for them, else under it.
class RemoteDevelopmentControlCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int sideBySideMinimumInnerWidth = 760;
    static constexpr int horizontalPadding = 20;

    RemoteDevelopmentControlCard(const RemoteDevelopmentControlInputs &inputs, QWidget *parent = nullptr);
    bool buttonsStacked() const { return m_stacked; }
    static bool stackedForInnerWidth(int innerWidth) { return innerWidth < sideBySideMinimumInnerWidth; }
    TintedIconTile *statusTile() const { return m_tile; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut(bool stacked);

    TintedIconTile *m_tile;
    QBoxLayout *m_main;
    QBoxLayout *m_buttons;
    QPushButton *m_open;
    QPushButton *m_disable;
    bool m_stacked = false;
};

// One choice of the network access: icon, label, hint and a radio mark.
class NetworkAccessOption : public QAbstractButton
{
    Q_OBJECT

public:
    NetworkAccessOption(remote::RemoteDevelopmentNetworkAccess access, bool selected, bool tappable,
                        QWidget *parent = nullptr);
    remote::RemoteDevelopmentNetworkAccess access() const { return m_access; }
    bool isSelectedOption() const { return m_selected; }
    QSize sizeHint() const override;
    static QString identifierFor(remote::RemoteDevelopmentNetworkAccess access);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    remote::RemoteDevelopmentNetworkAccess m_access;
    bool m_selected;
    QString m_label;
    QString m_hint;
};

// The caption and the three choices, or, locked, the current one alone with the hint that it
// is fixed while remote development runs. No change action means locked.
class NetworkAccessSelector : public QWidget
{
    Q_OBJECT

public:
    NetworkAccessSelector(remote::RemoteDevelopmentNetworkAccess current,
                          std::function<void(remote::RemoteDevelopmentNetworkAccess)> change,
                          QWidget *parent = nullptr);
    bool isLocked() const { return m_locked; }

private:
    bool m_locked;
};

struct RemoteDevelopmentDisabledInputs
{
    remote::RemoteDevelopmentNetworkAccess access = remote::RemoteDevelopmentNetworkAccess::cloud;
    bool changeable = true;
    bool localMode = true;
    bool busy = false;
    std::function<void(remote::RemoteDevelopmentNetworkAccess)> changeAccess;
    std::function<void()> start;
};

// The card shown while remote development is off: what it is, the network access (local mode
// only) and the start button.
class RemoteDevelopmentDisabledCard : public QFrame
{
    Q_OBJECT

public:
    static constexpr int maxWidth = 520;
    explicit RemoteDevelopmentDisabledCard(const RemoteDevelopmentDisabledInputs &inputs, QWidget *parent = nullptr);
    NetworkAccessSelector *selector() const { return m_selector; }

private:
    NetworkAccessSelector *m_selector = nullptr;
};

// The content of the dialog that stays up while remote development is switched on or off:
// the title with a close icon (which cancels), the subtitle and a spinner.
class RemoteDevelopmentLoadingDialog : public QWidget
{
    Q_OBJECT

public:
    RemoteDevelopmentLoadingDialog(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

Q_SIGNALS:
    void cancelRequested();
};

// The question before the agent listens on every interface: true only for its "Enable".
class LocalNetworkActivationConfirmDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxWidth = 440;
    explicit LocalNetworkActivationConfirmDialog(const AppLocalizations &t, QWidget *parent = nullptr);

Q_SIGNALS:
    void answered(bool confirmed);
};

} // namespace ui
