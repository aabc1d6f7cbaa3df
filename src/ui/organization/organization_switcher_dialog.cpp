/*
 * Lets the developer pick an organization from a searchable list and hands the chosen id back to a
 * waiting coroutine. The coroutine refreshes the session's organizations, builds the content
 * around a copy of them, shows it through the navigator and then waits for the dialog's result.
 * Each change of the search text filters that copy again and replaces the rows. A click on a row
 * travels as the chosen signal to the dialog handle, which closes with the id. The rows are filled
 * only after the dialog is shown, because they take texts and colours from their ancestors.
 */
#include "ui/organization/organization_switcher_dialog.h"

#include "core/logger.h"
#include "core/session/auth_session_service.h"
#include "platform/app_error.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/organization/organization_logo.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kDialogWidth = 560;
constexpr int kCardPadding = 24;
constexpr int kListMaxHeight = 360;
constexpr int kRowGap = 8;
constexpr int kLogoSize = 40;

const QString kSwitcherFailedLog = QStringLiteral("[Organizations] switcher could not refresh the organizations");

// Plain text is forced because a label otherwise guesses the format, and text that looks like
// markup would be rendered instead of shown as written. The label has no parent until a layout
// takes it.
QLabel *plainLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One organization: logo, name, role and project count, and the check of the selected one.
class OrganizationRow : public QAbstractButton
{
public:
    OrganizationRow(const core::AuthSessionService &session, const core::UserOrganization &organization, bool selected,
                    NetworkImageLoader *loader, QWidget *parent)
        : QAbstractButton(parent)
        , m_selected(selected)
    {
        // The id rides in the object name: shownIds() cuts this prefix off to get it back, so both
        // places must keep the same text.
        setObjectName(QStringLiteral("organizationSwitcherRow-") + organization.id);
        setAccessibleName(organization.name);
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(12);
        layout->addWidget(new OrganizationLogo(session, organization, kLogoSize, this, loader));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // One line: a long name ends with an ellipsis (and shows whole as the tooltip).
        auto *name = new ElidingLabel(organization.name, 1);
        name->setObjectName(QStringLiteral("organizationSwitcherName"));
        name->setTextStyle(14, QFont::Bold);
        // The child widgets let the mouse through, so that a press on the text or the check lands
        // on the row, which is the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        const AppLocalizations &t = AppLocalizations::of(this);
        QLabel *line =
            plainLabel(QStringLiteral("organizationSwitcherProjectLine"),
                       LocalClientMessages::organizationProjectLine(t, organization.role, organization.projectCount));
        line->setProperty("corvaneRole", QStringLiteral("secondary"));
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(line);
        layout->addLayout(texts, 1);
        if (selected) {
            auto *check = new QLabel;
            check->setObjectName(QStringLiteral("organizationSwitcherSelected"));
            check->setTextFormat(Qt::PlainText);
            check->setPixmap(paintMaterialIcon(QStringLiteral("check_circle"), 22, AppColors::of(this).primary,
                                               devicePixelRatioF()));
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(check);
        }
    }

    // rebuildRows() adds up these heights to size the list, so the hint has to cover the whole
    // layout with its margins.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool isSelectedRow() const { return m_selected; }

protected:
    // QAbstractButton draws nothing itself, so the row paints its own background and outline, and
    // the child widgets appear on top. Selection outranks hover: a selected row keeps the primary
    // outline under the mouse.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorPalette &colors = AppColors::of(this);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(box, m_selected ? colors.primarySoft : colors.panel);
        const QColor outline = m_selected ? colors.primary : (underMouse() ? colors.borderStrong : colors.border);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(box);
    }
    // The outline depends on underMouse(), so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    bool m_selected;
};

} // namespace

QList<core::UserOrganization> filterOrganizations(const QList<core::UserOrganization> &organizations,
                                                  const QString &query)
{
    const QString needle = query.trimmed().toLower();
    // A query of nothing but spaces counts as no query and keeps the whole list.
    if (needle.isEmpty())
        return organizations;
    QList<core::UserOrganization> kept;
    for (const core::UserOrganization &organization : organizations) {
        // Both sides are lower-cased, so " Adm " becomes "adm" and keeps an organization whose
        // role is "ADMIN" even when its name and slug don't match.
        if (organization.name.toLower().contains(needle) || organization.slug.toLower().contains(needle) ||
            organization.role.toLower().contains(needle))
            kept.append(organization);
    }
    return kept;
}

// The session is held by reference and must outlive the widget, as each rebuild passes it to the
// rows. The search field, scroll area and empty notice are created without a parent; they get one
// when showOrganizationSwitcherDialog() lays them out.
OrganizationSwitcherDialog::OrganizationSwitcherDialog(const core::AuthSessionService &session,
                                                       QList<core::UserOrganization> organizations,
                                                       std::optional<QString> selectedId, QWidget *parent,
                                                       NetworkImageLoader *loader)
    : QWidget(parent)
    , m_session(session)
    , m_organizations(std::move(organizations))
    , m_selectedId(std::move(selectedId))
    , m_loader(loader)
    , m_search(new QLineEdit)
    , m_scroll(new QScrollArea)
    , m_empty(new QWidget)
{
    setObjectName(QStringLiteral("organizationSwitcherContent"));
}

QStringList OrganizationSwitcherDialog::shownIds() const
{
    QStringList ids;
    // Nothing counts as shown before the first rebuildRows() or while the empty notice stands in
    // for the list. isHidden() asks for the explicit hide only, so the answer doesn't depend on
    // the dialog itself being on screen.
    if (!m_rows || m_scroll->isHidden())
        return ids;
    // The rows are the only buttons below this widget, and they are found in the order they were
    // added, which is the order of the filtered list.
    const QList<QAbstractButton *> rows = m_rows->findChildren<QAbstractButton *>();
    for (const QAbstractButton *row : rows)
        ids << row->objectName().mid(QStringLiteral("organizationSwitcherRow-").size());
    return ids;
}

void OrganizationSwitcherDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
}

// Builds a fresh container for the current search text instead of updating the old rows. It runs
// once after the dialog is shown and then on each text change; those calls come from the search
// field and not from a row, so no row is deleted during its own click.
void OrganizationSwitcherDialog::rebuildRows()
{
    const QList<core::UserOrganization> shown = filterOrganizations(m_organizations, m_search->text());
    m_empty->setVisible(shown.isEmpty());
    m_scroll->setVisible(!shown.isEmpty());
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("organizationSwitcherRows"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowGap);
    // Parented before the rows are made: they read the table and palette from above.
    m_scroll->setWidget(rows);
    // setWidget() has just deleted the previous container with its rows, so the pointer must move
    // on to the new one here.
    m_rows = rows;
    int height = 0;
    for (const core::UserOrganization &organization : shown) {
        // With no selected id the comparison is false for each organization, and no row is marked.
        auto *row = new OrganizationRow(m_session, organization, organization.id == m_selectedId, m_loader, rows);
        rows->layout()->addWidget(row);
        // The click handler needs its own copy of the id, because the filtered list ends with this
        // function.
        const QString id = organization.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { Q_EMIT chosen(id); });
        // The gap is added from the second row on: three rows of 60 give 60 + 68 + 68 = 196.
        height += row->sizeHint().height() + (height > 0 ? kRowGap : 0);
    }
    // Takes up spare height, so that the rows stay at the top instead of spreading out when the
    // container is stretched.
    layout->addStretch(1);
    // The list is as tall as its rows up to the limit and scrolls beyond it: six rows of 60 need
    // 400 and get 360. The lower bound of 1 covers an empty result, where the scroll area is
    // hidden anyway.
    m_scroll->setFixedHeight(qMin(kListMaxHeight, qMax(height, 1)));
    updateGeometry();
}

// The context is a QPointer because the widget may be destroyed while the coroutine is suspended;
// it is checked again after the refresh.
QCoro::Task<std::optional<QString>>
showOrganizationSwitcherDialog(QPointer<QWidget> context, core::AuthSessionService *session, NetworkImageLoader *loader)
{
    try {
        co_await session->refreshOrganizations();
    } catch (...) {
        QString message;
        // Throwing again inside the handler sorts the exception by type, so that the text can be
        // read from a std::exception.
        try {
            throw;
        } catch (const std::exception &error) {
            message = platform::errorText(error);
        } catch (...) {
            // A thrown non-exception has no text to show; the snack bar comes up empty and
            // the log line below still records it.
        }
        // The inner handlers have ended but the outer one is still active, so current_exception()
        // yields the original failure. The log is written even when no messenger or context is
        // left for the snack bar.
        core::BvLogger::error(kSwitcherFailedLog, std::current_exception());
        if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState(); messenger && context) {
            SnackBarRequest request;
            request.text = message;
            messenger->showSnackBar(request);
        }
        co_return std::nullopt;
    }
    // Looked up after the wait, so it reflects the state once the refresh is done.
    Navigator *navigator = rootNavigatorKey.currentState();
    if (!context || !navigator || session->organizations().isEmpty())
        co_return std::nullopt;

    // The content has no parent yet, so translations and icon colours are taken from the host it
    // will be shown in.
    const AppLocalizations &t = AppLocalizations::of(navigator->routeHost());
    auto *content = new OrganizationSwitcherDialog(*session, session->organizations(),
                                                   session->selectedOrganizationId(), nullptr, loader);
    // The column gets the dialog width less the padding on both sides: 560 - 48 = 512.
    auto *column = new DialogColumn(kDialogWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    QLabel *title = plainLabel(QStringLiteral("organizationSwitcherTitle"), t.local_organization_switcher_title());
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("organizationSwitcherClose"));
    close->setAccessibleName(t.corvane_action_close());
    close->setToolTip(t.corvane_action_close());
    close->setAutoRaise(true);
    close->setIcon(
        QIcon(paintMaterialIcon(QStringLiteral("close"), 20, AppColors::of(navigator->routeHost()).textSecondary)));
    close->setIconSize(QSize(20, 20));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(14);

    // The content creates its parts but leaves naming and layout to this function, which reaches
    // them as a friend.
    QLineEdit *search = content->m_search;
    search->setObjectName(QStringLiteral("organizationSwitcherSearch"));
    search->setAccessibleName(t.local_search_hint());
    search->setPlaceholderText(t.local_search_hint());
    search->setClearButtonEnabled(true);
    search->setMinimumHeight(40);
    search->addAction(
        QIcon(paintMaterialIcon(QStringLiteral("search"), 18, AppColors::of(navigator->routeHost()).textSecondary)),
        QLineEdit::LeadingPosition);
    layout->addWidget(search);
    layout->addSpacing(14);

    content->m_empty->setObjectName(QStringLiteral("organizationSwitcherNoResults"));
    auto *emptyLayout = new QVBoxLayout(content->m_empty);
    emptyLayout->setContentsMargins(16, 20, 16, 20);
    QLabel *empty = plainLabel(QStringLiteral("organizationSwitcherNoResultsText"), t.local_search_no_results());
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("corvaneRole", QStringLiteral("secondary"));
    emptyLayout->addWidget(empty);
    layout->addWidget(content->m_empty);

    content->m_scroll->setObjectName(QStringLiteral("organizationSwitcherList"));
    content->m_scroll->setFrameShape(QFrame::NoFrame);
    content->m_scroll->setWidgetResizable(true);
    content->m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(content->m_scroll);

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);

    DialogOptions options;
    options.identifier = QStringLiteral("organizationSwitcherDialog");
    // The order matters: showing the content comes first and rebuildRows() second, so the rows
    // find their texts and palette through their ancestors.
    DialogHandle *handle = navigator->showDialog(content, options);
    content->rebuildRows();
    QObject::connect(search, &QLineEdit::textChanged, content, [content] { content->rebuildRows(); });
    // The handle can be gone before a late click arrives, so both handlers go through a guarded
    // pointer and then do nothing.
    const QPointer<DialogHandle> guard(handle);
    QObject::connect(close, &QToolButton::clicked, handle, [guard] {
        if (guard)
            guard->close();
    });
    QObject::connect(content, &OrganizationSwitcherDialog::chosen, handle, [guard](const QString &id) {
        if (guard)
            guard->close(id);
    });
    search->setFocus(Qt::OtherFocusReason);

    // Through a relay of its own: the handle deletes itself right after it reports.
    const QVariant result = co_await dialogResult(guard);
    // The close button ends the dialog without a value, which arrives as an invalid variant and
    // becomes "none"; a chosen row arrives as a valid one holding the id.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace ui
