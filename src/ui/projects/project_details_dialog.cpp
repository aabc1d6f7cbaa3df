/*
 * Builds the card that lists a project's details and actions, and runs it as a coroutine that ends
 * once the card is closed. showProjectDetailsDialog finds a host, works out how high the scrolling
 * middle part may be and shows a ProjectDetailsDialog, whose constructor lays out the header, the
 * texts and the groups of buttons. A press goes from the button's stored function to the wrapper
 * made by action(), which emits closeRequested and then runs the caller's callback. An empty
 * callback means a disabled button, so emptiness has to survive each wrapping step. The dialog
 * does not close itself: closeRequested is connected to the host's handle.
 */
#include "ui/projects/project_details_dialog.h"

#include "core/shell/native_platform_shell.h"
#include "ui/dev_setup/dialog_parts/dialog_close_icon_button.h"
#include "ui/dev_setup/dialog_parts/dialog_result.h"
#include "ui/kit/flow_layout.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/local_client_messages.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/project_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/shell/dialog_column.h"
#include "ui/shell/navigator.h"
#include "ui/shell/route_host.h"
#include "ui/theme/app_colors.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 720;
constexpr int kCardPadding = 24;
constexpr int kWindowInset = 24;
constexpr int kIconSize = 16;
constexpr int kButtonHeight = 34;
constexpr int kButtonPadding = 12;
constexpr qreal kDisabledOpacity = 0.45;
// The group title of the launchers: the same German text in every screen language.
const QString kOpenWithTitle = QStringLiteral("Öffnen mit");

// As high as its content wants at its width, at most the given height.
class BoundedScrollArea : public QScrollArea
{
public:
    explicit BoundedScrollArea(int maxHeight)
        : m_maxHeight(maxHeight)
    {
    }
    // Follows the content instead of QScrollArea's own hint, so a short project gives a short card
    // and only a long one scrolls.
    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content)
            return {};
        const int width = content->sizeHint().width();
        // Wrapped labels and flowing buttons get higher as they get narrower, so the height is
        // asked for at the viewport's present width, not at the hinted one.
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(viewport()->width()) : content->sizeHint().height();
        // With a limit of 548, content of 300 px asks for 302, while content of 900 px asks for
        // 548 and scrolls.
        return {width, std::min(height + 2, m_maxHeight)};
    }
    // Lets the surrounding layout shrink the area below its content's height; the scroll bar then
    // makes up for the missing room.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    int m_maxHeight;
};

// The label's font, independent of when the style sheet reaches the button, so the width it
// asks for is the width it paints with.
QFont labelFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Returns a label without a parent; the layout it is added to takes it over. Group titles find
// their object name in the caller, not here.
QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

} // namespace

// The function decides the state: an empty one leaves the button disabled and unconnected. Both
// checks of it come before it is moved into the click handler.
MiniActionButton::MiniActionButton(QString label, QString icon, std::optional<QString> assetPath,
                                   std::function<void()> action, QWidget *parent)
    : QPushButton(std::move(label), parent)
    , m_icon(std::move(icon))
    , m_assetPath(std::move(assetPath))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setEnabled(bool(action));
    // Reads text() because the label parameter has already been moved into the base class.
    setAccessibleName(text());
    if (action)
        connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

// A label 100 px wide gives 24 for the paddings, 16 for the icon, 8 for the gap and 102 for the
// text, so 150 by 34. paintEvent uses the same parts; change them together or labels get cut.
QSize MiniActionButton::sizeHint() const
{
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text()) + 2;
    return {kButtonPadding * 2 + kIconSize + 8 + textWidth, kButtonHeight};
}

// Draws the whole button itself without calling the base class, so hover, press, focus and
// disabled looks all have to be handled here.
void MiniActionButton::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so that box, picture and label fade alike.
    if (!isEnabled())
        painter.setOpacity(kDisabledOpacity);
    // Half a pixel inwards on each side puts the 1 px outline on whole pixels and keeps it inside
    // the widget; at 34 px height it runs from 0.5 to 33.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Keyboard focus looks like hovering, which is the only sign of focus this painting gives.
    const bool hot = isEnabled() && (underMouse() || hasFocus());
    painter.setPen(QPen(hot ? colors.borderStrong : colors.border, 1));
    painter.setBrush(isDown() ? colors.primarySoft : (hot ? colors.surfaceMuted : colors.surface));
    painter.drawRoundedRect(box, 8, 8);

    const QColor ink = isEnabled() ? colors.textPrimary : colors.textSecondary;
    const int top = (height() - kIconSize) / 2;
    QPixmap picture;
    if (m_assetPath)
        picture = assetPicture(*m_assetPath, kIconSize, devicePixelRatioF());
    // Covers both a missing asset path and an asset that yields no pixmap, so the button does not
    // end up without a picture.
    if (picture.isNull())
        picture = paintMaterialIcon(m_icon, kIconSize, ink, devicePixelRatioF());
    painter.drawPixmap(kButtonPadding, top, picture);

    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(ink);
    // In a button of 150 px the text starts at 12 + 16 + 8 = 36 and has 150 - 36 - 12 = 102 px,
    // just what sizeHint reserved. A narrower button shortens the label with an ellipsis.
    const int left = kButtonPadding + kIconSize + 8;
    const QRect textBox(left, 0, width() - left - kButtonPadding, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// The callbacks are copied into the buttons' functions and not kept in the dialog. Widgets are
// created without a parent and get one when their layout is installed or the scroll area takes
// them.
ProjectDetailsDialog::ProjectDetailsDialog(const core::WorkspaceProject &project, const std::optional<QString> &iconUrl,
                                           const QList<ProjectToolState> &launchers, ProjectDetailsActions actions,
                                           const AppLocalizations &t, int maxBodyHeight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("local-project-details"));
    // The column is limited to 640 - 48 = 592 px, as the card's padding of 24 px on each side
    // counts towards the full width.
    auto *column = new DialogColumn(kMaxWidth - 2 * kCardPadding);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new ProjectIconTile(ProjectIconTile::Project{project.name, project.slug}, iconUrl.value_or(QString()), 46), 0,
        Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *name = new QLabel(project.name);
    name->setObjectName(QStringLiteral("local-project-details-name"));
    // Plain text keeps a project name that contains tags from being rendered as markup; the other
    // labels filled from project data do the same.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QFont nameFont = name->font();
    nameFont.setPixelSize(22);
    nameFont.setWeight(QFont::ExtraBold);
    name->setFont(nameFont);
    names->addWidget(name);
    auto *slug = new QLabel(project.slug);
    slug->setObjectName(QStringLiteral("local-project-details-slug"));
    slug->setTextFormat(Qt::PlainText);
    slug->setProperty("corvaneRole", QStringLiteral("secondary"));
    names->addWidget(slug);
    header->addLayout(names, 1);
    // Only asks to be closed and starts no callback, unlike the buttons made by action().
    auto *close = new DialogCloseIconButton([this] { Q_EMIT closeRequested(); });
    close->setObjectName(QStringLiteral("local-project-details-close"));
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(16);

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(8);
    // A description of nothing but white space counts as empty and leaves no gap behind.
    const QString description = project.description.trimmed();
    if (!description.isEmpty()) {
        auto *text = new QLabel(description);
        text->setObjectName(QStringLiteral("local-project-details-description"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setProperty("corvaneRole", QStringLiteral("secondary"));
        rows->addWidget(text);
        rows->addSpacing(8);
    }
    rows->addWidget(heading(t.local_project_path_label()));
    auto *path = new QLabel(project.localPath);
    path->setObjectName(QStringLiteral("local-project-details-path"));
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    rows->addWidget(path);

    // Adds one titled block to the rows, so the order of the calls below is the order on screen.
    // The box bears the identifier and its title the same with "-title" added. The lambda captures
    // by reference and is used only within this constructor.
    const auto group = [&](const QString &title, const QString &identifier, const QList<QWidget *> &buttons) {
        rows->addSpacing(10);
        auto *label = heading(title);
        label->setObjectName(identifier + QStringLiteral("-title"));
        rows->addWidget(label);
        auto *box = new QWidget;
        box->setObjectName(identifier);
        auto *flow = new FlowLayout(8, 8, box);
        flow->setContentsMargins(0, 0, 0, 0);
        for (QWidget *button : buttons)
            flow->addWidget(button);
        rows->addWidget(box);
    };

    QList<QWidget *> general;
    general << action(t.local_action_clone_project(), QStringLiteral("download"),
                      QStringLiteral("assets/tech-icons/git.png"), actions.clone,
                      QStringLiteral("local-action-clone-project"));
    general << action(LocalClientMessages::openInFileManagerLabel(t), QStringLiteral("folder_open"),
                      QStringLiteral("assets/tech-icons/explorer.png"), actions.openInFileManager,
                      QStringLiteral("local-action-open-in-file-manager"));
    general << action(LocalClientMessages::openInTerminalLabel(t), QStringLiteral("terminal"),
                      QStringLiteral("assets/tech-icons/terminal.png"), actions.openInTerminal,
                      QStringLiteral("local-action-open-in-terminal"));
    general << action(core::NativePlatformShell::copyPathLabel(t), QStringLiteral("content_copy"),
                      QStringLiteral("assets/tech-icons/explorer.png"), actions.copyPath,
                      QStringLiteral("local-action-copy-path"));
    // Checked here because action() would turn an empty function into a disabled button instead of
    // leaving it out.
    if (actions.openInWebFrontend)
        general << action(t.local_action_open_in_application_corvane(), QStringLiteral("open_in_new"), std::nullopt,
                          actions.openInWebFrontend, QStringLiteral("local-action-open-in-application-corvane"));
    group(t.local_section_actions(), QStringLiteral("local-project-details-actions"), general);

    QList<QWidget *> tools;
    for (const ProjectToolState &tool : launchers) {
        std::function<void()> run;
        // Wrapped only when there is something to call. A lambda around an empty function would
        // itself count as non-empty: the button would be enabled, and a press would throw
        // std::bad_function_call. The tool is captured by value, since the list may be gone by
        // then.
        if (actions.launch)
            run = [launch = actions.launch, tool] { launch(tool); };
        tools << action(tool.label, QStringLiteral("code"), tool.assetPath, run,
                        QStringLiteral("local-action-open-with-") + tool.launchId);
    }
    group(kOpenWithTitle, QStringLiteral("local-project-details-open-with"), tools);

    // Without repositories the whole group is dropped, title included. The launcher and link
    // groups are added regardless.
    if (!project.repositories.isEmpty()) {
        QList<QWidget *> repositories;
        for (const core::WorkspaceRepository &repository : project.repositories) {
            std::function<void()> run;
            // Keeps just the name, which is what the callback takes, and stays empty when there is
            // no callback, as for the launchers.
            if (actions.openRepository)
                run = [open = actions.openRepository, name = repository.name] { open(name); };
            repositories << action(repository.name, QStringLiteral("code"),
                                   QStringLiteral("assets/tech-icons/gitlab.png"), run,
                                   QStringLiteral("local-action-open-repository-") + repository.name);
        }
        group(t.local_section_repos(), QStringLiteral("local-project-details-repositories"), repositories);
    }
    group(
        t.local_section_links(), QStringLiteral("local-project-details-links"),
        {action(QStringLiteral("GitLab"), QStringLiteral("open_in_new"), QStringLiteral("assets/tech-icons/gitlab.png"),
                actions.openGitlab, QStringLiteral("local-action-open-gitlab"))});
    // Takes up spare height when the viewport is higher than the content, so the rows stay
    // together at the top.
    rows->addStretch(1);

    auto *scroll = new BoundedScrollArea(maxBodyHeight);
    scroll->setObjectName(QStringLiteral("local-project-details-body"));
    scroll->setProperty("corvaneScroll", QStringLiteral("plain"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the body as wide as the viewport, so long texts wrap and buttons flow. With the
    // horizontal bar switched off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column);
}

// The one place where the dialog's callbacks become buttons. It wraps a non-empty function so that
// closing comes first, and passes an empty one on as empty, which MiniActionButton shows as
// disabled.
MiniActionButton *ProjectDetailsDialog::action(const QString &label, const QString &icon, std::optional<QString> asset,
                                               std::function<void()> run, const QString &identifier)
{
    std::function<void()> closeThenRun;
    if (run) {
        closeThenRun = [this, run = std::move(run)] {
            // Emitted before the callback, so that a dialog or window opened by it does not come
            // up while this one has yet to be told to close.
            Q_EMIT closeRequested();
            run();
        };
    }
    auto *button = new MiniActionButton(label, icon, std::move(asset), std::move(closeThenRun));
    if (!identifier.isEmpty())
        button->setObjectName(identifier);
    return button;
}

// The parameters are taken by value because the coroutine suspends until the dialog closes, and
// references to a caller's temporaries would dangle by then.
QCoro::Task<void> showProjectDetailsDialog(core::WorkspaceProject project, std::optional<QString> iconUrl,
                                           QList<ProjectToolState> launchers, ProjectDetailsActions actions,
                                           QPointer<DialogHost> host)
{
    if (!host) {
        if (Navigator *navigator = rootNavigatorKey.currentState())
            host = navigator->dialogHost();
    }
    // With neither a given host nor a navigator's, the task completes at once and nothing is
    // shown.
    if (!host)
        co_return;
    auto *window = qobject_cast<QWidget *>(host->parent());
    // Without a window the full 720 px count: min(720, 720 - 48) - 48 - 76 = 548 for the body. A
    // window of 600 px gives 552 - 124 = 428; one of 200 px would give 28 and is raised to the
    // floor of 120.
    const int windowHeight = window ? window->height() : kMaxHeight;
    // The card's own padding and header take their share of the at most 720 px.
    const int maxBody = std::max(120, std::min(kMaxHeight, windowHeight - 2 * kWindowInset) - 2 * kCardPadding - 76);
    auto *content = new ProjectDetailsDialog(project, iconUrl, launchers, std::move(actions),
                                             AppLocalizations::of(host->parent()), maxBody);
    DialogOptions options;
    options.identifier = QStringLiteral("local-project-details-dialog");
    DialogHandle *handle = host->showDialog(content, options);
    // Goes null when the handle is destroyed, so a late closeRequested does nothing instead of
    // reaching a dead object.
    const QPointer<DialogHandle> guard(handle);
    // The handle is the connection's context: the link ends with it, even if the content should
    // live longer.
    QObject::connect(content, &ProjectDetailsDialog::closeRequested, handle, [guard] {
        if (guard)
            guard->close();
    });
    // Suspends until the dialog is done. The result is dropped, since the buttons have already
    // started whatever was chosen.
    co_await dialogResult(guard);
}

} // namespace ui
