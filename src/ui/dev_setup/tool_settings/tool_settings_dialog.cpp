/*
 * Builds and opens the settings dialog of one tool. showToolSettingsDialog turns the tool's status
 * and the caller's actions into ToolSettingsDialogInputs, where a missing optional value or
 * callback means that its row is left out. buildColumn then makes the widgets from the inputs
 * stored in the dialog, and their clicks call back through those same inputs. The callbacks reach
 * the open dialog through a shared slot that is filled once the host has shown it. Uninstalling
 * and opening the path run as coroutines, which check that their targets still exist after
 * waiting.
 */
#include "ui/dev_setup/tool_settings/tool_settings_dialog.h"

#include "core/shell/native_platform_shell.h"
#include "ui/dev_setup/tool_settings/extension_editor_status.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/shell/dialog_host.h"
#include "ui/shell/navigator.h"
#include "ui/shell/scaffold_messenger.h"
#include "ui/theme/app_colors.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The text width left inside the widest box once the inset is taken from both sides.
constexpr int kColumnWidth = ToolSettingsDialog::kMaxWidth - 2 * ToolSettingsDialog::kInset;
constexpr int kRowIconSize = 20;

const QString kGitId = QStringLiteral("git");
const QString kGitlabTokenId = QStringLiteral("gitlab-token");
const QString kAsdfId = QStringLiteral("asdf");

// Makes a wrapping label without a parent; the layout that receives it gives it one. A line height
// above zero merely adds a small margin at the top and bottom.
QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color, qreal lineHeight = 0)
{
    auto *label = new QLabel;
    // Names, paths and notes come from outside the dialog, so characters such as '<' are shown as
    // they are and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The style sheet's label colour would win over the palette; the colour is the row's own.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    if (lineHeight > 0) {
        // QLabel has no line height: the wrapped text is given its spacing through a margin of
        // the leading between lines, close enough at these sizes.
        label->setContentsMargins(0, 1, 0, 1);
    }
    return label;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QLabel *sectionHeading(const QString &text, const QColor &color)
{
    QLabel *label = plainLabel(text, 12, QFont::ExtraBold, color);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    label->setFont(font);
    return label;
}

// A dense row: an icon, a bold title and a secondary line under it; tappable when it has an
// action.
class SettingsRow : public QAbstractButton
{
public:
    // The row takes the icon as its child. An empty subtitle adds no label, so such a row has no
    // gap under its title, and callers can append their own widgets through texts().
    SettingsRow(QWidget *icon, const QString &title, const QColor &titleColor, const QString &subtitle,
                const QColor &subtitleColor, bool tappable)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        icon->setParent(this);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        m_title = plainLabel(title, 14, QFont::Bold, titleColor);
        texts->addWidget(m_title);
        if (!subtitle.isEmpty()) {
            m_subtitle = plainLabel(subtitle, 13, QFont::Normal, subtitleColor, 1.35);
            texts->addWidget(m_subtitle);
        }
        row->addLayout(texts, 1);
        m_texts = texts;
        // A row without an action stays enabled: its children (the path, the open button)
        // must keep working.
        m_tappable = tappable;
        setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
        if (tappable)
            setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The labels of a tappable row let the mouse through, so a press on the text reaches the
        // button. This has to follow addLayout, which makes the labels children of the row; before
        // that findChildren would miss them. Labels added later through texts() are not touched.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents, tappable);
    }

    QVBoxLayout *texts() const { return m_texts; }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    // The height comes from the layout for the given width, so a subtitle that wraps onto more
    // lines makes the row taller instead of being cut off.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The fill marks hover, keyboard focus and, more strongly, a press. A row without an
        // action paints nothing, so it doesn't look clickable.
        if (!m_tappable || !(underMouse() || hasFocus()))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::of(this).textPrimary, isDown() ? 0.08 : 0.04));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // QAbstractButton asks this before it accepts a mouse press. Refusing it keeps a row without
    // an action from emitting clicked, although the row is enabled.
    bool hitButton(const QPoint &pos) const override { return m_tappable && QAbstractButton::hitButton(pos); }
    void enterEvent(QEnterEvent *event) override
    {
        // The fill depends on underMouse(), so the row is repainted when the pointer enters and
        // again when it leaves.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QVBoxLayout *m_texts = nullptr;
    bool m_tappable = false;
};

// The pixmap is painted at the context's pixel ratio to stay sharp on scaled screens, while the
// label keeps its size in logical pixels. Without a context the ratio is 1.
QLabel *iconLabel(const QString &icon, const QColor &color, QWidget *context)
{
    auto *label = new QLabel;
    label->setPixmap(paintMaterialIcon(icon, kRowIconSize, color, context ? context->devicePixelRatioF() : 1.0));
    label->setFixedSize(kRowIconSize, kRowIconSize);
    return label;
}

// The scroll area of the dialog's column: as tall as its content, up to the box's height.
class FittingScrollArea : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // Wrapped text has no fixed height, so content that supports it is asked for its height at
        // a given width. Whatever exceeds the cap below is reached by scrolling.
        const int width = kColumnWidth;
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return {width + 2 * ToolSettingsDialog::kInset,
                std::min(height, ToolSettingsDialog::kMaxHeight - 2 * ToolSettingsDialog::kInset)};
    }
};

} // namespace

// The first match wins. Git that is not installed fails the first test and the later ones too,
// because they also need an installed tool, and gets no configure row. The token entry is matched
// before the installed check and so can be configured in either state.
ToolSettingsConfigureKind toolSettingsConfigureKind(const core::DeveloperToolStatus &status)
{
    using C = core::DeveloperToolCategory;
    if (status.executable == kGitId && status.installed)
        return ToolSettingsConfigureKind::git;
    if (status.executable == kGitlabTokenId)
        return ToolSettingsConfigureKind::gitlabToken;
    if (status.installed &&
        (status.executable == kAsdfId || status.category == C::asdfPlugin || status.category == C::versionManager))
        return ToolSettingsConfigureKind::versions;
    return ToolSettingsConfigureKind::none;
}

bool toolSettingsCanUninstall(const core::DeveloperToolStatus &status, bool removalSupported)
{
    // A tool that is not reported as installed can still be removed when it needs attention or has
    // an update, since something of it may be present. Without removal support none of this
    // counts.
    return (status.installed || status.needsAttention || status.hasUpdateAvailable()) && removalSupported;
}

std::optional<QString> toolSettingsInfoText(const AppLocalizations &t, const core::DeveloperToolStatus &status)
{
    const QString info = status.infoText.value_or(QString()).trimmed();
    // A note that repeats the install hint would show the same text twice. This compares the
    // untranslated texts; buildColumn compares again after translation, where two different
    // sources can end up equal.
    if (info.isEmpty() || info == status.installHint.trimmed())
        return std::nullopt;
    return LocalClientMessages::localizedToolInfoText(t, status);
}

// Stores the inputs and creates no widgets; showToolSettingsDialog adds the content afterwards.
ToolSettingsDialog::ToolSettingsDialog(ToolSettingsDialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("local-tool-settings-dialog"));
}

namespace {

// Returns the column without a parent, to be adopted by the caller's layout. The dialog must
// already hold its inputs, because they are read here and once more on each click. Sections
// without content add neither a heading nor spacing.
QWidget *buildColumn(ToolSettingsDialog *dialog, const AppLocalizations &t, const AppColorPalette &colors)
{
    const ToolSettingsDialogInputs &in = dialog->inputs();
    const core::DeveloperToolStatus &status = in.status;
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("local-tool-settings-column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. The tool's picture and name with the close button.
    auto *title = new QHBoxLayout;
    title->setSpacing(12);
    title->addWidget(new AssetOrIcon(toolAssetPath(status), toolIcon(status), 28,
                                     status.installed ? colors.success : colors.textSecondary),
                     0, Qt::AlignVCenter);
    QLabel *name = plainLabel(status.name, 22, QFont::ExtraBold, colors.textPrimary);
    name->setObjectName(QStringLiteral("local-tool-settings-title"));
    title->addWidget(name, 1, Qt::AlignVCenter);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("local-tool-settings-close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(t.corvane_action_close());
    close->setAccessibleName(t.corvane_action_close());
    close->setIcon(QIcon(paintMaterialIcon(QStringLiteral("close_rounded"), 20, colors.textSecondary, 2.0)));
    close->setIconSize(QSize(20, 20));
    // The dialog is the context object of the connection, so the connection ends with the dialog
    // and the captured pointer is not used after that. The callback is looked up at the time of
    // the click.
    QObject::connect(close, &QToolButton::clicked, dialog, [dialog] {
        if (dialog->inputs().close)
            dialog->inputs().close();
    });
    title->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(title);

    // 2. The description.
    const QString hint = in.installHint.trimmed();
    if (!hint.isEmpty()) {
        layout->addSpacing(12);
        QLabel *label = plainLabel(in.installHint, 14, QFont::Normal, colors.textSecondary, 1.45);
        label->setObjectName(QStringLiteral("local-tool-settings-hint"));
        layout->addWidget(label);
    }

    // 3. The note.
    const QString info = in.infoText.value_or(QString()).trimmed();
    if (!info.isEmpty() && info != hint) {
        layout->addSpacing(12);
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("local-tool-settings-info"));
        // The selector names this one frame. QLabel derives from QFrame, so a plain QFrame rule
        // would draw the border and background around the label inside as well.
        box->setStyleSheet(QStringLiteral("QFrame#local-tool-settings-info { background: %1; border: 1px solid %2; "
                                          "border-radius: 12px; }")
                               .arg(withAlpha(colors.warning, 0.08).name(QColor::HexArgb),
                                    withAlpha(colors.warning, 0.25).name(QColor::HexArgb)));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 12, 12, 12);
        boxLayout->addWidget(plainLabel(*in.infoText, 13, QFont::Normal, colors.textPrimary, 1.45));
        layout->addWidget(box);
    }

    // 4.–6. The information.
    layout->addSpacing(8);
    layout->addWidget(sectionHeading(t.local_tool_settings_information_section(), colors.textSecondary));
    layout->addSpacing(4);
    // The version row is present for every tool; with an empty version label it is left with its
    // title alone.
    auto *version = new SettingsRow(iconLabel(QStringLiteral("info_outline_rounded"), colors.textSecondary, dialog),
                                    t.local_tool_settings_version(), colors.textPrimary, in.versionLabel,
                                    colors.textSecondary, false);
    version->setObjectName(QStringLiteral("local-tool-settings-version"));
    layout->addWidget(version);
    const QString path = in.installPath.value_or(QString()).trimmed();
    if (!path.isEmpty()) {
        // The subtitle is left empty because the path needs a label of its own, with a fixed-width
        // font and selectable text, which is appended to the row's texts below.
        auto *row = new SettingsRow(iconLabel(QStringLiteral("folder_outlined"), colors.textSecondary, dialog),
                                    t.local_tool_settings_install_path(), colors.textPrimary, QString(),
                                    colors.textSecondary, false);
        row->setObjectName(QStringLiteral("local-tool-settings-install-path"));
        QLabel *pathLabel = plainLabel(path, 12, QFont::Normal, colors.textSecondary);
        pathLabel->setObjectName(QStringLiteral("local-tool-settings-install-path-value"));
        // This replaces the whole font set by plainLabel, so the pixel size has to be set again.
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        pathLabel->setFont(mono);
        pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Selecting text with the mouse needs the events to reach the label. That works because
        // the row has no action of its own to compete for the click.
        pathLabel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        row->texts()->addWidget(pathLabel);
        if (in.openPath) {
            auto *open = new QPushButton(LocalClientMessages::openInFileManagerLabel(t));
            open->setObjectName(QStringLiteral("local-tool-settings-open-path"));
            open->setProperty("corvaneButton", QStringLiteral("text"));
            open->setCursor(Qt::PointingHandCursor);
            open->setIcon(QIcon(paintMaterialIcon(QStringLiteral("open_in_new_rounded"), 15, colors.primary, 2.0)));
            open->setIconSize(QSize(15, 15));
            QFont font = open->font();
            font.setPixelSize(12);
            font.setWeight(QFont::Bold);
            open->setFont(font);
            open->setStyleSheet(QStringLiteral("padding: 2px 0px;"));
            QObject::connect(open, &QPushButton::clicked, dialog, [dialog] {
                if (dialog->inputs().openPath)
                    dialog->inputs().openPath();
            });
            row->texts()->addWidget(open, 0, Qt::AlignLeft);
        }
        layout->addWidget(row);
    }

    // 7. The editor extension in each editor.
    const QList<ExtensionEditorStatus> editors = ExtensionEditorStatus::parseFromMetadata(status.metadata);
    if (!editors.isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(sectionHeading(t.local_tool_extension_editors_section(), colors.textSecondary));
        layout->addSpacing(4);
        for (const ExtensionEditorStatus &entry : editors) {
            // Green is kept for "installed" and the warning colour for "missing". Other words, an
            // empty status included, get the neutral colour, in line with the unavailable text
            // from extensionEditorStatusLabel.
            const QColor color = entry.status == QLatin1String("installed") ? colors.success
                : entry.status == QLatin1String("missing")                  ? colors.warning
                                                                            : colors.textSecondary;
            auto *picture = new AssetOrIcon(toolAssetPathForExecutable(entry.editor),
                                            toolIconForExecutable(entry.editor), 22, color);
            auto *row = new SettingsRow(picture, extensionEditorLabel(t, entry.editor), colors.textPrimary,
                                        extensionEditorStatusLabel(t, entry), colors.textSecondary, false);
            // The raw editor id makes the name distinct for each editor and independent of the
            // language.
            row->setObjectName(QStringLiteral("local-tool-settings-editor-") + entry.editor);
            layout->addWidget(row);
        }
    }

    // 8. The actions.
    if (in.configure || in.uninstall) {
        layout->addSpacing(4);
        layout->addWidget(sectionHeading(t.local_section_actions(), colors.textSecondary));
        layout->addSpacing(4);
        if (in.configure) {
            auto *row = new SettingsRow(iconLabel(QStringLiteral("settings_outlined"), colors.textSecondary, dialog),
                                        in.configureLabel.value_or(t.local_action_configure()), colors.textPrimary,
                                        in.configureSubtitle.value_or(QString()), colors.textSecondary, true);
            row->setObjectName(QStringLiteral("local-tool-settings-configure"));
            // The row was created as tappable, which is what lets it emit clicked on a mouse
            // press.
            QObject::connect(row, &QAbstractButton::clicked, dialog, [dialog] {
                if (dialog->inputs().configure)
                    dialog->inputs().configure();
            });
            layout->addWidget(row);
        }
        if (in.uninstall) {
            auto *row = new SettingsRow(iconLabel(QStringLiteral("delete_outline_rounded"), colors.warning, dialog),
                                        t.local_action_uninstall(), colors.warning,
                                        t.local_tool_uninstall_description(status.name), colors.textSecondary, true);
            row->setObjectName(QStringLiteral("local-tool-settings-uninstall"));
            QObject::connect(row, &QAbstractButton::clicked, dialog, [dialog] {
                if (dialog->inputs().uninstall)
                    dialog->inputs().uninstall();
            });
            layout->addWidget(row);
        }
    }
    return column;
}

// The parameters are taken by value, because the coroutine may outlive the callback that started
// it; references would dangle after the first wait. The handle is a QPointer, which turns null if
// the dialog is destroyed meanwhile.
QCoro::Task<void> runUninstall(QPointer<DialogHandle> handle, ToolSettingsActions actions,
                               core::DeveloperToolStatus status)
{
    bool confirmed = false;
    try {
        // Without a confirmation callback the answer stays false, so nothing is uninstalled
        // unasked. An exception from the callback counts as a refusal too.
        if (actions.confirmUninstall)
            confirmed = co_await actions.confirmUninstall(status);
    } catch (...) {
        confirmed = false;
    }
    // The settings dialog may have been closed while the question was open. The uninstall is then
    // dropped, even if it was confirmed.
    if (!confirmed || !handle || !handle->isOpen())
        co_return;
    handle->close();
    if (actions.uninstallTool)
        actions.uninstallTool(status);
}

// Shows the path through the caller's callback if there is one, or else through the platform
// shell. The failure text arrives already translated, so nothing has to be looked up after the
// wait.
QCoro::Task<void> runOpenPath(QPointer<QWidget> context, ToolSettingsActions actions, QString path, QString failure)
{
    bool opened = false;
    try {
        if (actions.revealPath) {
            opened = co_await actions.revealPath(path);
        } else {
            // The shell is a local of the coroutine and so stays alive until the awaited call has
            // finished.
            const core::NativePlatformShell shell;
            opened = co_await shell.revealPathInFileManager(path);
        }
    } catch (...) {
        opened = false;
    }
    // The context is the window and not the dialog, so a failure is still reported when the dialog
    // has been closed in the meantime. Without a window the failure stays silent.
    if (opened || !context)
        co_return;
    if (actions.showNotice) {
        actions.showNotice(failure);
    } else if (ScaffoldMessenger *messenger = rootScaffoldMessengerKey.currentState()) {
        SnackBarRequest request;
        request.text = failure;
        messenger->showSnackBar(request);
    }
}

} // namespace

// Gathers the inputs, shows the dialog and returns the host's handle. Texts and colours are
// resolved once here, so a dialog that is already open keeps them.
DialogHandle *showToolSettingsDialog(DialogHost &host, const core::DeveloperToolStatus &status,
                                     ToolSettingsActions actions)
{
    // The host's parent may be absent or not a widget. Translations are then looked up from the
    // host itself and the colours come from the current palette.
    QWidget *window = host.parent() ? qobject_cast<QWidget *>(host.parent()) : nullptr;
    const AppLocalizations &t = AppLocalizations::of(window ? static_cast<QObject *>(window) : &host);
    const AppColorPalette &colors = window ? AppColors::of(window) : AppColors::current();

    // The callbacks are built before the handle exists, so they share this slot and read it when
    // they run. The QPointer inside makes them do nothing to a dialog that is already gone.
    auto handleSlot = std::make_shared<QPointer<DialogHandle>>();
    ToolSettingsDialogInputs in;
    in.status = status;
    in.installHint = LocalClientMessages::localizedToolInstallHint(t, status);
    in.versionLabel = LocalClientMessages::localizedToolVersionLabel(t, status);
    // A blank path counts as no path: neither the row nor its open button appears.
    const QString path = status.executablePath.value_or(QString()).trimmed();
    if (!path.isEmpty())
        in.installPath = path;
    in.infoText = toolSettingsInfoText(t, status);
    in.close = [handleSlot] {
        if (*handleSlot)
            (*handleSlot)->close();
    };
    if (!path.isEmpty()) {
        const QString failure = t.local_tool_open_path_failed();
        in.openPath = [actions, path, failure, window] {
            runOpenPath(QPointer<QWidget>(window), actions, path, failure);
        };
    }
    switch (toolSettingsConfigureKind(status)) {
    case ToolSettingsConfigureKind::git:
        in.configureLabel = t.local_action_configure();
        in.configureSubtitle = t.local_git_configure_title();
        // The dialog closes first, so that whatever the action opens does not appear on top of it.
        // The git, token and versions cases keep this same order.
        in.configure = [handleSlot, actions] {
            if (*handleSlot)
                (*handleSlot)->close();
            if (actions.configureGit)
                actions.configureGit();
        };
        break;
    case ToolSettingsConfigureKind::gitlabToken:
        in.configureLabel = t.local_action_configure();
        in.configureSubtitle = t.local_gitlab_token_title();
        in.configure = [handleSlot, actions] {
            if (*handleSlot)
                (*handleSlot)->close();
            if (actions.showGitlabTokenInfo)
                actions.showGitlabTokenInfo();
        };
        break;
    case ToolSettingsConfigureKind::versions:
        in.configureLabel = t.local_action_configure();
        in.configureSubtitle = t.local_tool_versions_title(status.name);
        // The status is captured by value, because the caller's reference need not be valid any
        // more when the row is clicked.
        in.configure = [handleSlot, actions, status] {
            if (*handleSlot)
                (*handleSlot)->close();
            if (actions.showManagedVersions)
                actions.showManagedVersions(status);
        };
        break;
    case ToolSettingsConfigureKind::none:
        break;
    }
    // A missing supportsUninstall callback means that removal is not supported, which hides the
    // uninstall row.
    const bool supported = actions.supportsUninstall && actions.supportsUninstall(status.executable);
    if (toolSettingsCanUninstall(status, supported)) {
        // Unlike the configure callbacks, this one leaves the dialog open: runUninstall closes it
        // once the user has confirmed, so a refusal returns to the settings.
        in.uninstall = [handleSlot, actions, status] { runUninstall(*handleSlot, actions, status); };
    }

    // The inputs move into the dialog here, before buildColumn reads them back from it. The local
    // copy must not be used after this.
    auto *dialog = new ToolSettingsDialog(std::move(in));
    auto *scroll = new FittingScrollArea;
    scroll->setObjectName(QStringLiteral("local-tool-settings-scroll"));
    // The content follows the width of the viewport, so long texts wrap. The horizontal scroll bar
    // can therefore stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
    scroll->viewport()->setAutoFillBackground(false);
    QWidget *column = buildColumn(dialog, t, colors);
    // The column's inset lives inside the scroll area, so a scrolled column keeps its edges.
    auto *inset = new QWidget;
    auto *insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(ToolSettingsDialog::kInset, ToolSettingsDialog::kInset, ToolSettingsDialog::kInset,
                                    ToolSettingsDialog::kInset);
    insetLayout->addWidget(column);
    scroll->setWidget(inset);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    dialog->setMaximumSize(ToolSettingsDialog::kMaxWidth, ToolSettingsDialog::kMaxHeight);

    DialogOptions options;
    options.identifier = QStringLiteral("local-tool-settings-dialog-card");
    // The slot is filled right after this call. Until then it is empty, and a close requested
    // through it has no effect.
    DialogHandle *handle = host.showDialog(dialog, options);
    *handleSlot = handle;
    if (QWidget *card = handle->card()) {
        // The box has its own inset and a larger corner than other dialogs.
        if (card->layout())
            card->layout()->setContentsMargins(0, 0, 0, 0);
        // The property selector limits the rounder corner to the card frame, so other frames
        // inside the dialog keep their own look.
        card->setStyleSheet(QStringLiteral("QFrame[corvaneDialogCard=\"true\"] { border-radius: 24px; }"));
    }
    return handle;
}

} // namespace ui
