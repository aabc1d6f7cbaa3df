#pragma once

#include "ui/main_scaffold/desktop_section.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace ui {

class SearchResultList;

// One place the search can take the developer to: a section, a project, an organization or
// the documentation.
struct SearchTarget
{
    QString title;
    QString subtitle;
    DesktopSection section = DesktopSection::projects;
    std::optional<QString> projectId;
    std::optional<QString> organizationId;
    bool documentation = false;

    bool operator==(const SearchTarget &) const = default;
};

// The targets a query keeps: the query trimmed and lower-cased; an empty one keeps all, else a
// target stays when its title or subtitle contains it. The list's order stays, with no limit.
QList<SearchTarget> matchSearchTargets(const QList<SearchTarget> &targets, const QString &query);

// The search's card content: the title, the field and either the matching tiles or the
// no-results box. A tap on a tile chooses it; the field has no submit action, so Enter chooses
// nothing. Build it below a localization scope (its texts are read when it is made).
class SearchDialog : public QWidget
{
    Q_OBJECT

public:
    explicit SearchDialog(QList<SearchTarget> targets, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_field; }
    // The titles of the matching targets, in order (those scrolled out of view as well).
    QStringList shownTitles() const;
    bool showsNoResults() const;

Q_SIGNALS:
    // The index in the target list the dialog was given.
    void chosen(int targetIndex);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refilter();

    QList<SearchTarget> m_targets;
    // Lower-cased once, so a keystroke over many targets only compares.
    QStringList m_foldedTitles;
    QStringList m_foldedSubtitles;
    QList<int> m_shown;
    QLineEdit *m_field;
    SearchResultList *m_list;
    QWidget *m_noResults;
};

// Shows the search over the window and gives the chosen target; none when it was dismissed
// (a tap outside or Esc), or when the window or the shell went away.
QCoro::Task<std::optional<SearchTarget>> showSearchDialog(QPointer<QWidget> window, QList<SearchTarget> targets);

} // namespace ui
