/*
 * Asks whether an operation shall really be cancelled and returns the answer as a bool to the
 * awaiting caller. The widget turns its buttons into the answered signal, the coroutine passes
 * that value to the handle's close, and it comes back as the dialog's result. A dialog that ends
 * without such a value counts as a no.
 */
#include "ui/dev_setup/dialog_parts/install_cancel_confirm_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/dev_setup/dialog_parts/palette_button.h"
#include "ui/dev_setup/dialog_parts/tinted_box.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMaxWidth = 440;
constexpr int kCardPadding = 24;
constexpr int kBadgeSize = 56;
constexpr int kBadgeIconSize = 30;

// The stop sign: a rounded square tinted danger with a danger outline around the icon.
class StopBadge : public QWidget
{
public:
    explicit StopBadge(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("local-install-cancel-confirm-badge"));
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor danger = AppColors::of(this).danger;
        paintTintedBox(painter, rect(), danger, 0.14, 0.28, 16);
        // (56 - 30) / 2 = 13 pixels on each side centre the icon in the badge.
        const int offset = (kBadgeSize - kBadgeIconSize) / 2;
        painter.drawPixmap(
            offset, offset,
            paintMaterialIcon(QStringLiteral("stop_circle"), kBadgeIconSize, danger, devicePixelRatioF()));
    }
};

// Plain text matters here because the title contains the caller's label: characters such as <
// appear as typed and are not read as markup. The label is made without a parent and gets one from
// the layout it is added to.
QLabel *centredLabel(const QString &objectName, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// The title further down is built from m_label, because the label parameter has already been moved
// from by then.
InstallCancelConfirmDialog::InstallCancelConfirmDialog(QString label, const AppLocalizations &t, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
{
    setObjectName(QStringLiteral("local-install-cancel-confirm"));
    // The column is the card width less the padding on both sides, 440 - 2 * 24 = 392. The padding
    // is only subtracted here; the outer layout below has no margins and does not add it.
    auto *column = new DialogColumn(kMaxWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new DialogCloseIconButton([this] { Q_EMIT answered(false); });
    close->setObjectName(QStringLiteral("local-install-cancel-confirm-close"));
    top->addWidget(close);
    layout->addLayout(top);

    auto *badgeRow = new QHBoxLayout;
    badgeRow->addStretch(1);
    badgeRow->addWidget(new StopBadge);
    badgeRow->addStretch(1);
    layout->addLayout(badgeRow);
    layout->addSpacing(16);

    QLabel *title = centredLabel(QStringLiteral("local-install-cancel-confirm-title"),
                                 t.local_install_cancel_confirm_title(m_label));
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addSpacing(8);
    QLabel *body =
        centredLabel(QStringLiteral("local-install-cancel-confirm-body"), t.local_install_cancel_confirm_body());
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(24);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *back = new QPushButton(t.corvane_action_back());
    back->setObjectName(QStringLiteral("local-install-cancel-confirm-back"));
    back->setAccessibleName(t.corvane_action_back());
    back->setCursor(Qt::PointingHandCursor);
    back->setMinimumHeight(36);
    // The colour goes in as a pointer to a palette member, not as a value, so the button finds the
    // current theme's danger each time it paints.
    auto *confirm = new PaletteButton(t.local_install_cancel_confirm_action(), PaletteButton::Look::filled,
                                      &AppColorPalette::danger);
    confirm->setObjectName(QStringLiteral("local-install-cancel-confirm-action"));
    confirm->setAccessibleName(t.local_install_cancel_confirm_action());
    // Equal widths side by side.
    buttons->addWidget(back, 1);
    buttons->addWidget(confirm, 1);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, [this] { Q_EMIT answered(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

QCoro::Task<bool> confirmInstallCancel(QPointer<DialogHost> host, QString label)
{
    // Without a host the question cannot be asked, and an unasked question must not cancel
    // anything.
    if (!host)
        co_return false;
    auto *content = new InstallCancelConfirmDialog(std::move(label), AppLocalizations::of(host->parent()));
    DialogOptions options;
    options.identifier = QStringLiteral("local-install-cancel-confirm-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    // The bool given to close() is what the co_await below receives. The handle is the context
    // object, so the connection does not outlive it.
    QObject::connect(content, &InstallCancelConfirmDialog::answered, handle,
                     [handle](bool confirmed) { handle->close(confirmed); });
    const QVariant result = co_await dialogResult(QPointer<DialogHandle>(handle));
    // The type is tested first because toBool() also converts other types: a variant holding the
    // int 1 would give true. An empty variant fails the type test and gives false.
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}

} // namespace ui
