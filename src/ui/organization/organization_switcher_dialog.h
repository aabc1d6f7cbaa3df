#pragma once

#include "core/models/auth_models.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;
class QScrollArea;

namespace core {
class AuthSessionService;
}

namespace ui {

class NetworkImageLoader;

// The organizations a search keeps: the query trimmed and lower-cased; an organization stays
// when its name, slug or raw role contains it; the list's order stays.
QList<core::UserOrganization> filterOrganizations(const QList<core::UserOrganization> &organizations,
                                                  const QString &query);

// The switcher's content: a search over the organizations as they were when it opened, one
// row each, the selected one marked. A tap on a row chooses it.
class OrganizationSwitcherDialog : public QWidget
{
    Q_OBJECT

public:
    OrganizationSwitcherDialog(const core::AuthSessionService &session, QList<core::UserOrganization> organizations,
                               std::optional<QString> selectedId, QWidget *parent = nullptr,
                               NetworkImageLoader *loader = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The ids of the rows shown, in order.
    QStringList shownIds() const;

Q_SIGNALS:
    void chosen(const QString &organizationId);
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend QCoro::Task<std::optional<QString>>
    showOrganizationSwitcherDialog(QPointer<QWidget>, core::AuthSessionService *, NetworkImageLoader *);
    void rebuildRows();

    const core::AuthSessionService &m_session;
    QList<core::UserOrganization> m_organizations;
    std::optional<QString> m_selectedId;
    NetworkImageLoader *m_loader;
    QLineEdit *m_search;
    QScrollArea *m_scroll;
    QWidget *m_rows = nullptr;
    QWidget *m_empty;
};

// Refreshes the organizations, then lets the developer pick one: the chosen id, or none when
// the dialog was dismissed, nobody has organizations, `context` went away or the refresh
// failed (its message then shows as a snack bar). Never throws.
QCoro::Task<std::optional<QString>> showOrganizationSwitcherDialog(QPointer<QWidget> context,
                                                                   core::AuthSessionService *session,
                                                                   NetworkImageLoader *loader = nullptr);

} // namespace ui
