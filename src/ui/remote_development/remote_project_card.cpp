/*
 * Builds a project's card in one pass through the constructor. The project record, its folder on
 * disk and the optional code server instance choose between three states: running, not cloned, or
 * ready to start. That choice then sets the text under the name, whether the open button works,
 * and which single action button is made. Clicks leave through the callbacks in Actions; nothing
 * here updates a card after it is built, so a new state needs a new card. The two free functions
 * hold the clone test and the width steps that the grid uses.
 */
#include "ui/remote_development/remote_project_card.h"

#include "ui/kit/eliding_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/project_icons.h"
#include "ui/theme/app_colors.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kIconTileSize = 46;
constexpr int kActionHeight = 48;
constexpr int kButtonIconSize = 18;
constexpr int kOpenIconSize = 20;
constexpr int kPadding = 16;

// For the start and stop buttons, which carry a coloured button role; the clone button has no role
// and draws its icon in the text colour.
QIcon whiteIcon(const QString &name)
{
    return QIcon(paintMaterialIcon(name, kButtonIconSize, Qt::white, 2.0));
}

} // namespace

bool remoteProjectNeedsClone(const core::WorkspaceProject &project)
{
    // isDir is false for a plain file, so a file at this path also counts as not cloned.
    const QString path = project.localPath.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return true;
    // One Git repository is enough: with three repositories of which only the last is Git, the
    // project needs no clone, even if its health says so.
    for (const core::WorkspaceRepository &repository : project.repositories) {
        if (repository.isGitRepository)
            return false;
    }
    // Reached when the folder exists but no repository is marked as Git, which includes an empty
    // list.
    return project.health == core::WorkspaceHealth::needsClone;
}

int remoteProjectColumnsForWidth(int width)
{
    // The wider limit must be tested first, as a width of 1200 also passes the second test. 1000
    // gives 3, 999 gives 2, 639 gives 1.
    if (width >= 1000)
        return 3;
    if (width >= 640)
        return 2;
    return 1;
}

HoverCardOptions RemoteProjectCard::cardOptions()
{
    HoverCardOptions options;
    // Left plus right and top plus bottom both come to 12, the grid's spacing constant. Changing
    // one side changes the gap between cards.
    options.shadowMargins = QMargins(6, 2, 6, 10);
    return options;
}

QString RemoteProjectCard::identifierFor(const QString &projectId)
{
    return QStringLiteral("local-remote-project-") + projectId;
}

RemoteProjectCard::RemoteProjectCard(const core::WorkspaceProject &project, std::optional<QString> iconUrl,
                                     std::optional<remote::CodeServerInstance> instance, Actions actions,
                                     QWidget *parent)
    : HoverCard(cardOptions(), parent)
{
    const AppLocalizations &t = AppLocalizations::of(parent ? static_cast<QObject *>(parent) : this);
    const AppColorPalette &colors = AppColors::of(parent ? parent : this);
    const QString identifier = identifierFor(project.id);
    setObjectName(identifier);
    setAccessibleName(project.name);

    // Running outranks the clone test: the && below then skips the disk check, and a running
    // project never offers a clone.
    m_running = instance && instance->isRunning();
    const QString url = instance ? instance->url.trimmed() : QString();
    m_showsClone = !m_running && remoteProjectNeedsClone(project);
    // A running server with a blank address still gets its stop button, but its open button stays
    // disabled.
    const bool openable = m_running && !url.isEmpty();

    auto *layout = new QVBoxLayout(this);
    // The layout covers the shadow room too, so the padding is added to it: the content starts 22
    // pixels from the left and 18 from the top.
    const QMargins shadow = cardOptions().shadowMargins;
    layout->setContentsMargins(shadow.left() + kPadding, shadow.top() + kPadding, shadow.right() + kPadding,
                               shadow.bottom() + kPadding);
    layout->setSpacing(14);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *tile = new ProjectIconTile(ProjectIconTile::Project{project.name, project.slug}, iconUrl.value_or(QString()),
                                     kIconTileSize, this);
    tile->setFixedSize(kIconTileSize, kIconTileSize);
    head->addWidget(tile, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = new ElidingLabel(project.name, 1, this);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(15);
    name->setFont(nameFont);
    texts->addWidget(name);
    // The not-cloned note takes the place of the description, so a project that has both shows
    // only the note.
    if (m_showsClone) {
        auto *notCloned = new QLabel(t.local_remote_project_not_cloned(), this);
        notCloned->setObjectName(identifier + QStringLiteral("-not-cloned"));
        notCloned->setTextFormat(Qt::PlainText);
        QPalette palette = notCloned->palette();
        palette.setColor(QPalette::WindowText, colors.warning);
        notCloned->setPalette(palette);
        // A widget's own style sheet outranks an application-wide one, which could otherwise
        // override the palette colour.
        notCloned->setStyleSheet(QStringLiteral("color: %1;").arg(colors.warning.name()));
        texts->addWidget(notCloned);
    } else if (const QString description = project.description.trimmed(); !description.isEmpty()) {
        auto *about = new ElidingLabel(description, 2, this);
        about->setProperty("corvaneRole", QStringLiteral("secondary"));
        texts->addWidget(about);
    }
    texts->addStretch(1);
    head->addLayout(texts, 1);

    m_open = new QToolButton(this);
    m_open->setObjectName(identifier + QStringLiteral("-open"));
    m_open->setAccessibleName(t.local_action_open());
    m_open->setToolTip(t.local_action_open());
    m_open->setAutoRaise(true);
    m_open->setIconSize(QSize(kOpenIconSize, kOpenIconSize));
    m_open->setIcon(QIcon(paintMaterialIcon(QStringLiteral("open_in_new"), kOpenIconSize,
                                            openable ? colors.primary : colors.textMuted, 2.0)));
    m_open->setEnabled(openable);
    m_open->setCursor(Qt::PointingHandCursor);
    // The callback is copied into the handler, so it outlives the constructor's argument. Calling
    // an empty std::function throws, hence the test.
    connect(m_open, &QToolButton::clicked, this, [open = actions.open] {
        if (open)
            open();
    });
    head->addWidget(m_open, 0, Qt::AlignTop);
    layout->addLayout(head);
    // Takes the spare height when a row stretches this card, so the action buttons of neighbouring
    // cards line up at the bottom.
    layout->addStretch(1);

    // Each branch creates m_action, which the shared setup after them dereferences without a test;
    // a new branch must do the same.
    if (m_showsClone) {
        m_action = new QPushButton(t.local_action_clone(), this);
        m_action->setObjectName(identifier + QStringLiteral("-clone"));
        m_action->setIcon(
            QIcon(paintMaterialIcon(QStringLiteral("download"), kButtonIconSize, colors.textPrimary, 2.0)));
        connect(m_action, &QPushButton::clicked, this, [clone = actions.clone] {
            if (clone)
                clone();
        });
    } else if (m_running) {
        m_action = new QPushButton(t.local_remote_code_server_stop(), this);
        m_action->setObjectName(identifier + QStringLiteral("-stop"));
        m_action->setProperty("corvaneButton", QStringLiteral("warning"));
        m_action->setIcon(whiteIcon(QStringLiteral("stop")));
        connect(m_action, &QPushButton::clicked, this, [stop = actions.stop] {
            if (stop)
                stop();
        });
    } else {
        m_action = new QPushButton(t.local_remote_code_server_start(), this);
        m_action->setObjectName(identifier + QStringLiteral("-start"));
        m_action->setProperty("corvaneButton", QStringLiteral("filled"));
        m_action->setIcon(whiteIcon(QStringLiteral("play_arrow")));
        connect(m_action, &QPushButton::clicked, this, [start = actions.start] {
            if (start)
                start();
        });
    }
    m_action->setAccessibleName(m_action->text());
    m_action->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    m_action->setFixedHeight(kActionHeight);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_action);
}

} // namespace ui
