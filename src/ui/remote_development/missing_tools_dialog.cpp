/*
 * Builds the dialog that lists the tools still lacking and asks whether to open the developer
 * setup. The widget only emits answered(); it does not close itself. The coroutine at the end
 * shows it on a dialog host, turns the answer into the dialog's result and waits for that result.
 * A dialog that ends without a result counts as a no.
 */
#include "ui/remote_development/missing_tools_dialog.h"

#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/pictures/material_icons.h"
#include "ui/shell/dialog_column.h"
#include "ui/theme/app_colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Taken off twice, once for each side, when the width of the content is worked out.
constexpr int kCardPadding = 24;

// One bordered row: the warning icon at the top left, the bold name and the smaller text to its
// right. The row belongs to the given parent, and its labels belong to the row.
QWidget *toolRow(const QString &title, const QString &text, const QColor &warning, QWidget *parent)
{
    auto *row = new QFrame(parent);
    row->setProperty("corvaneBox", QStringLiteral("panel"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto *icon = new QLabel(row);
    icon->setPixmap(paintMaterialIcon(QStringLiteral("warning_amber"), 20, warning, 2.0));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(title, row);
    // Plain text, because QLabel would otherwise guess the format and could read a string with
    // tags in it as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    // font() gives a const reference, so the font is copied, changed and set again.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    auto *hint = new QLabel(text, row);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setProperty("corvaneRole", QStringLiteral("secondary"));
    QFont small = hint->font();
    small.setPixelSize(12);
    hint->setFont(small);
    texts->addWidget(hint);
    // The stretch gives the texts the width the icon leaves, which is what their word wrap works
    // against.
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

RemoteMissingToolsDialog::RemoteMissingToolsDialog(const AppLocalizations &t,
                                                   const QList<core::DeveloperToolStatus> &tools, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-remote-dev-missing-tools"));
    // 480 less 24 on each side gives the column 432.
    auto *column = new DialogColumn(maxWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    // The widgets made without a parent here get one when their layout is installed on, or added
    // to, the column.
    auto *title = new QLabel(t.local_missing_tools_title());
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::ExtraBold);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    // The close icon answers no through the same signal as the button, so the caller has one place
    // to listen.
    auto *close = new DialogCloseIconButton([this] { Q_EMIT answered(false); });
    close->setObjectName(QStringLiteral("local-remote-dev-missing-tools-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(8);
    auto *body = new QLabel(t.local_missing_tools_body());
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setProperty("corvaneRole", QStringLiteral("secondary"));
    layout->addWidget(body);
    layout->addSpacing(14);

    // Read once while building: rows that are already painted keep this colour if the theme
    // changes later.
    const QColor warning = AppColors::current().warning;
    for (const core::DeveloperToolStatus &tool : tools) {
        // A tool that can be installed from here shows how to install it; for one that cannot, the
        // informational text takes its place.
        const QString text = tool.installEnabled ? LocalClientMessages::localizedToolInstallHint(t, tool)
                                                 : LocalClientMessages::localizedToolInfoText(t, tool);
        QWidget *row = toolRow(tool.name, text, warning, column);
        // The executable makes the name distinct per tool: git gives
        // local-remote-dev-missing-tool-git.
        row->setObjectName(QStringLiteral("local-remote-dev-missing-tool-") + tool.executable);
        layout->addWidget(row);
        layout->addSpacing(10);
    }
    // Each row already ends in 10, so the buttons stand 20 below the last row.
    layout->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *open = new QPushButton(t.local_missing_tools_open_dev_setup());
    open->setObjectName(QStringLiteral("local-remote-dev-missing-tools-open-dev-setup"));
    open->setAccessibleName(open->text());
    open->setProperty("corvaneButton", QStringLiteral("filled"));
    open->setIcon(QIcon(paintMaterialIcon(QStringLiteral("build_circle"), 18, Qt::white, 2.0)));
    open->setIconSize(QSize(18, 18));
    open->setCursor(Qt::PointingHandCursor);
    // Only reports the choice; the dialog is closed by whoever listens to answered().
    connect(open, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    buttons->addWidget(open);
    layout->addLayout(buttons);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

QCoro::Task<bool> askToOpenDevSetupForMissingTools(QPointer<DialogHost> host, QList<core::DeveloperToolStatus> tools)
{
    // The host is a guarded pointer and may have gone before the coroutine runs; then nothing is
    // shown and the answer is no.
    if (!host)
        co_return false;
    auto *content = new RemoteMissingToolsDialog(AppLocalizations::of(host->parent()), tools);
    DialogOptions options;
    options.identifier = QStringLiteral("local-remote-dev-missing-tools-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    // The handle is the context object, so the connection ends with it and the raw pointer in the
    // lambda is not used after its destruction.
    QObject::connect(content, &RemoteMissingToolsDialog::answered, handle,
                     [handle](bool openDevSetup) { handle->close(openDevSetup); });
    QCoro::Task<QVariant> answering = dialogResult(QPointer<DialogHandle>(handle));
    const QVariant result = co_await std::move(answering);
    // An invalid result means the dialog ended without an answer; that must not open the developer
    // setup.
    co_return result.isValid() && result.toBool();
}

} // namespace ui
