/*
 * Builds the card that lists a project's missing tools and turns the user's choice into a value
 * that a coroutine can wait for. The widget doesn't close itself: its buttons emit closeRequested,
 * and showMissingDevToolsDialog connects that signal to the handle of the dialog host. The choice
 * travels as an int through the handle and comes back as a QVariant, which is invalid when the
 * dialog closed without a choice.
 */
#include "ui/projects/missing_dev_tools_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/dialog_card_layout.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/pictures/material_icons.h"
#include "ui/projects/projects_dialog_parts.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"
#include "ui/theme/app_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMaxWidth = 480;
constexpr int kRowRadius = 8;

} // namespace

MissingDevToolRow::MissingDevToolRow(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("local-missing-tool-icon"));
    icon->setFixedSize(20, 20);
    icon->setPixmap(paintMaterialIcon(QStringLiteral("warning_amber"), 20, AppColors::current().warning, 2.0));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("local-missing-tool-title"));
    // Plain text keeps a name such as "a<b>c" literal; a QLabel left to detect the format could
    // render it as markup.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    texts->addWidget(name);
    auto *detail = new QLabel(text);
    detail->setObjectName(QStringLiteral("local-missing-tool-text"));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont small = detail->font();
    small.setPixelSize(12);
    detail->setFont(small);
    texts->addWidget(detail);
    // The stretch of 1 gives the text column the spare width, so long texts wrap there while the
    // icon keeps its 20 pixels.
    row->addLayout(texts, 1);
}

void MissingDevToolRow::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.panel);
    // A 1 pixel pen is centred on the outline, so the half pixel inset keeps the border inside the
    // widget and sharp. For a width of 100 the outline runs from 0.5 to 99.5 and the stroke covers
    // exactly the first and the last pixel column.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRowRadius, kRowRadius);
}

MissingDevToolsDialog::MissingDevToolsDialog(MissingDevToolsDialogInputs inputs, const AppLocalizations &t,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-missing-tools"));
    DialogCardLayout card(this, kMaxWidth);
    // The close button reports dismissed, which is a real answer, unlike a tap outside, which
    // gives none.
    auto *close = new DialogCloseIconButton([this] { Q_EMIT closeRequested(MissingDevToolsDialogResult::dismissed); });
    close->setObjectName(QStringLiteral("local-missing-tools-close"));
    card.addHeader({.title = t.local_missing_tools_title(),
                    .titleIdentifier = QStringLiteral("local-missing-tools-title"),
                    .close = close});
    // Guards the dereference of projectName below: a clone without a name falls back to the
    // general body text.
    const bool namedClone = inputs.forClone && inputs.projectName;
    card.addBody(namedClone ? t.local_missing_tools_clone_body(*inputs.projectName) : t.local_missing_tools_body(),
                 QStringLiteral("local-missing-tools-body"), 8);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    for (const core::DeveloperToolStatus &tool : inputs.tools) {
        const QString text = tool.installEnabled ? LocalClientMessages::localizedToolInstallHint(t, tool)
                                                 : LocalClientMessages::localizedToolInfoText(t, tool);
        auto *row = new MissingDevToolRow(tool.name, text);
        row->setObjectName(QStringLiteral("local-missing-tool-") + tool.executable);
        rows->addWidget(row);
    }
    // The launch tool is known here by its label alone, as it may have no status in the snapshot,
    // so its hint is built from the label. Its row comes after the required tools.
    if (inputs.launchToolLabel) {
        auto *row = new MissingDevToolRow(*inputs.launchToolLabel,
                                          t.local_missing_tools_launch_tool_hint(*inputs.launchToolLabel));
        row->setObjectName(QStringLiteral("local-missing-tool-launch"));
        rows->addWidget(row);
    }
    card.addLayout(rows, 14);

    FlowLayout *buttons = card.addButtons(20);
    if (inputs.allowProceedAnyway) {
        auto *proceed =
            makeTextButton(inputs.forClone ? t.local_missing_tools_clone_anyway() : t.local_missing_tools_open_anyway(),
                           QStringLiteral("local-missing-tools-proceed"));
        connect(proceed, &QPushButton::clicked, this,
                [this] { Q_EMIT closeRequested(MissingDevToolsDialogResult::proceedAnyway); });
        buttons->addWidget(proceed);
    }
    // The wording depends on forClone, but both variants report openDevSetup.
    auto *setup = makeFilledButton(
        inputs.forClone ? t.local_missing_tools_install_action() : t.local_missing_tools_open_dev_setup(),
        QStringLiteral("local-missing-tools-open-dev-setup"), QStringLiteral("build_circle"));
    connect(setup, &QPushButton::clicked, this,
            [this] { Q_EMIT closeRequested(MissingDevToolsDialogResult::openDevSetup); });
    buttons->addWidget(setup);
}

QCoro::Task<std::optional<MissingDevToolsDialogResult>> showMissingDevToolsDialog(MissingDevToolsDialogInputs inputs,
                                                                                  QPointer<DialogHost> host)
{
    // The host is looked up when none was given. The second check covers both a missing navigator
    // and a navigator without a dialog host.
    if (!host) {
        if (Navigator *navigator = rootNavigatorKey.currentState())
            host = navigator->dialogHost();
    }
    if (!host)
        co_return std::nullopt;
    auto *content = new MissingDevToolsDialog(std::move(inputs), AppLocalizations::of(host->parent()));
    DialogOptions options;
    options.identifier = QStringLiteral("local-missing-tools-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    const QPointer<DialogHandle> guard(handle);
    // With the handle as context object the connection ends with it, and the guard covers a handle
    // that is already gone. The enum is sent as its number: dismissed 0, openDevSetup 1,
    // proceedAnyway 2.
    QObject::connect(content, &MissingDevToolsDialog::closeRequested, handle, [guard](MissingDevToolsDialogResult r) {
        if (guard)
            guard->close(int(r));
    });
    const QVariant result = co_await dialogResult(guard);
    // This test must come before toInt(): an invalid QVariant converts to 0, which would read as
    // dismissed instead of no answer.
    if (!result.isValid())
        co_return std::nullopt;
    co_return MissingDevToolsDialogResult(result.toInt());
}

} // namespace ui
