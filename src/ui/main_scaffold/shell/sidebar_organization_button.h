#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace core {
class AuthSessionService;
}

namespace ui {

// The sidebar's organization entry: the selected organization (logo, and in the full form the
// caption and its name) that opens the switcher, or the "No organization selected." entry.
// It follows the session: a new organization rebuilds it, a running sign-in or refresh only
// holds the tap back.
class SidebarOrganizationButton : public QWidget
{
    Q_OBJECT

public:
    SidebarOrganizationButton(core::AuthSessionService &session, bool compact, std::function<void()> onTap,
                              QWidget *parent = nullptr);

    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The tappable part: "sidebar-organization-name" or "sidebar-no-org".
    QAbstractButton *tapTarget() const { return m_target; }

private:
    struct Shown
    {
        std::optional<QString> id;
        QString name;
        std::optional<QString> logoUrl;
        bool compact = false;
        bool operator==(const Shown &) const = default;
    };

    void refresh();
    QAbstractButton *buildNoOrganization();
    QAbstractButton *buildOrganization();

    core::AuthSessionService &m_session;
    bool m_compact;
    std::function<void()> m_onTap;
    std::optional<Shown> m_shown;
    QAbstractButton *m_target = nullptr;
};

} // namespace ui
