/*
 * Asks whether to open a project's user management before a clone, and hands the answer back from
 * a coroutine. The dialog only emits closeRequested with true or false;
 * showProjectMembershipDialog passes that value to the host's handle and awaits it as the dialog's
 * result. Three outcomes stay distinct: true to manage users, false for Cancel or the close icon,
 * and no value when nothing was answered.
 */
#include "ui/projects/project_membership_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/dialog_card_layout.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/projects/projects_dialog_parts.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"
#include "ui/theme/app_colors.h"

#include <QEvent>
#include <QLabel>

namespace ui {

namespace {

constexpr int kMaxWidth = 480;

// The close icon of this dialog says Cancel: it gives the same answer as the Cancel button.
class CancelIconButton : public DialogCloseIconButton
{
public:
    CancelIconButton(QString tooltip, std::function<void()> onPressed)
        : DialogCloseIconButton(std::move(onPressed))
        , m_tooltip(std::move(tooltip))
    {
        // Runs after the base constructor, so this tooltip replaces one set there.
        apply();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        DialogCloseIconButton::changeEvent(event);
        // The base class has handled the event first, so the Cancel text is what remains after the
        // button is moved into its dialog, whatever the base class does on such a move.
        if (event->type() == QEvent::ParentChange)
            apply();
    }

private:
    void apply()
    {
        setToolTip(m_tooltip);
        // Screen readers get the same word as the tooltip, as the button shows only an icon.
        setAccessibleName(m_tooltip);
    }
    QString m_tooltip;
};

} // namespace

// Both ways to cancel emit false and only the call-to-action button emits true. The widget stays
// open by itself; closing is up to whoever listens to closeRequested.
ProjectMembershipRequiredDialog::ProjectMembershipRequiredDialog(const QString &projectName, const AppLocalizations &t,
                                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-clone-membership-required"));
    DialogCardLayout card(this, kMaxWidth);
    auto *icon = new QLabel;
    icon->setFixedSize(24, 24);
    icon->setPixmap(paintMaterialIcon(QStringLiteral("person_off"), 24, AppColors::current().warning, 2.0));
    auto *close = new CancelIconButton(t.corvane_action_cancel(), [this] { Q_EMIT closeRequested(false); });
    close->setObjectName(QStringLiteral("local-clone-membership-required-close"));
    card.addHeader({.title = t.local_clone_membership_required_title(),
                    .titleIdentifier = QStringLiteral("local-clone-membership-required-title"),
                    .leading = icon,
                    .close = close,
                    .spacing = 10});
    card.addBody(t.local_clone_membership_required_body(projectName),
                 QStringLiteral("local-clone-membership-required-body"), 12);

    FlowLayout *buttons = card.addButtons(20);
    auto *cancel = makeTextButton(t.corvane_action_cancel(), QStringLiteral("local-clone-membership-required-cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    buttons->addWidget(cancel);
    auto *manage =
        makeFilledButton(t.local_clone_membership_required_cta(), QStringLiteral("local-clone-membership-required-cta"),
                         QStringLiteral("open_in_new"));
    connect(manage, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(true); });
    buttons->addWidget(manage);
}

// Takes its arguments by value because they must last across the suspension below.
QCoro::Task<std::optional<bool>> showProjectMembershipDialog(QString projectName, QPointer<DialogHost> host)
{
    if (!host) {
        if (Navigator *navigator = rootNavigatorKey.currentState())
            host = navigator->dialogHost();
    }
    // No host means no question could be asked, which is reported as no answer and not as Cancel.
    if (!host)
        co_return std::nullopt;
    auto *content = new ProjectMembershipRequiredDialog(projectName, AppLocalizations::of(host->parent()));
    DialogOptions options;
    options.identifier = QStringLiteral("local-clone-membership-required-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    // The answer travels as the handle's result. The guard turns the call into nothing if the
    // handle is already gone.
    QObject::connect(content, &ProjectMembershipRequiredDialog::closeRequested, handle, [guard](bool manage) {
        if (guard)
            guard->close(manage);
    });
    const QVariant result = co_await dialogResult(guard);
    // Closing without an answer leaves a result that is not a bool. toBool() would make false of
    // it, and callers could no longer tell it from Cancel.
    if (result.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace ui
