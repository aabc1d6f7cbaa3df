#include "ui/projects/project_overview_card.h"

#include "ui/kit/eliding_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/pill.h"
#include "ui/l10n/app_localizations.h"
#include "ui/pictures/material_icons.h"
#include "ui/pictures/project_icons.h"
#include "ui/pictures/tool_pictures.h"
#include "ui/theme/app_colors.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ui {

namespace {

constexpr int kPadding = 16;
constexpr int kIconSize = 46;
constexpr int kButtonHeight = 38;
constexpr int kOpenIconSize = 18;
constexpr int kHoverMs = 180;

bool sameCard(const ProjectCardInputs &a, const ProjectCardInputs &b)
{
    const core::WorkspaceProject &p = a.project;
    const core::WorkspaceProject &q = b.project;
    return p.id == q.id && p.name == q.name && p.slug == q.slug && p.description == q.description &&
        p.health == q.health && p.localPath == q.localPath && p.repositories == q.repositories &&
        p.accessLevel == q.accessLevel && p.gitlabGroupPath == q.gitlabGroupPath && a.iconUrl == b.iconUrl &&
        a.defaultTool == b.defaultTool && a.expanded == b.expanded;
}

QLabel *plainLabel(const QString &role = {})
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        label->setProperty("corvaneRole", role);
    return label;
}

} // namespace

ProjectOpenButton::ProjectOpenButton(QWidget *parent)
    : QPushButton(parent)
{
    setProperty("corvaneButton", QStringLiteral("filled"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kOpenIconSize, kOpenIconSize));
}

void ProjectOpenButton::setToolAsset(const QString &assetPath)
{
    if (assetPath == m_asset && !icon().isNull())
        return;
    m_asset = assetPath;
    const qreal ratio = 2.0;
    QPixmap picture = assetPath.isEmpty() ? QPixmap() : assetPicture(assetPath, kOpenIconSize, ratio);
    m_showsPicture = !picture.isNull();
    if (!m_showsPicture)
        picture = paintMaterialIcon(QStringLiteral("play_arrow"), kOpenIconSize, Qt::white, ratio);
    setIcon(QIcon(picture));
}

ProjectOverviewCard::ProjectOverviewCard(Actions actions, bool reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_reducedMotion(reducedMotion)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(kHoverMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        update();
        Q_EMIT hoverChanged();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    m_top = new QHBoxLayout;
    m_top->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_name = new ElidingLabel(QString(), 1, this);
    m_name->setTextStyle(22, QFont::ExtraBold);
    texts->addWidget(m_name);
    m_description = new ElidingLabel(QString(), 2, this);
    m_description->setTextStyle(13, QFont::Normal);
    m_description->setColor(AppColors::current().textSecondary);
    texts->addWidget(m_description);
    m_health = new Pill(QString(), PillColors::tinted(AppColors::current().warning), this);
    m_health->setPadding(8, 3);
    m_health->setTextStyle(11, QFont::Bold);
    auto *healthRow = new QHBoxLayout;
    healthRow->setContentsMargins(0, 2, 0, 0);
    healthRow->addWidget(m_health);
    healthRow->addStretch(1);
    texts->addLayout(healthRow);
    m_top->addLayout(texts, 1);
    column->addLayout(m_top);

    m_expanded = new QWidget(this);
    auto *expanded = new QVBoxLayout(m_expanded);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(6);
    m_path = plainLabel(QStringLiteral("secondary"));
    m_path->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_path->setFont(mono);
    expanded->addWidget(m_path);
    m_repositories = new QWidget(m_expanded);
    m_repositoryFlow = new FlowLayout(6, 6, m_repositories);
    m_repositoryFlow->setContentsMargins(0, 0, 0, 0);
    expanded->addWidget(m_repositories);
    m_expanded->hide();
    column->addWidget(m_expanded);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_more = new QPushButton(this);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setMinimumHeight(kButtonHeight);
    m_more->setIconSize(QSize(18, 18));
    buttons->addWidget(m_more, 1);
    m_open = new ProjectOpenButton(this);
    m_open->setMinimumHeight(kButtonHeight);
    buttons->addWidget(m_open, 1);
    column->addLayout(buttons);

    connect(m_more, &QPushButton::clicked, this, [this] {
        if (m_actions.details && m_filled)
            m_actions.details(m_inputs.project);
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_actions.open && m_filled)
            m_actions.open(m_inputs.project);
    });
}

bool ProjectOverviewCard::setInputs(const ProjectCardInputs &inputs)
{
    if (m_filled && sameCard(m_inputs, inputs))
        return false;
    const bool first = !m_filled;
    const bool slugChanged = first || m_inputs.project.slug != inputs.project.slug;
    const bool expandedChanged = first || m_inputs.expanded != inputs.expanded ||
        (inputs.expanded &&
         (m_inputs.project.repositories != inputs.project.repositories ||
          m_inputs.project.localPath != inputs.project.localPath));
    m_inputs = inputs;
    m_filled = true;
    const core::WorkspaceProject &project = m_inputs.project;
    const AppLocalizations &t = AppLocalizations::of(this);

    if (slugChanged) {
        const QString id = QStringLiteral("local-project-") + project.slug;
        setObjectName(id);
        m_more->setObjectName(id + QStringLiteral("-details"));
        m_more->setAccessibleName(id + QStringLiteral("-details"));
        m_open->setObjectName(id + QStringLiteral("-open"));
        m_open->setAccessibleName(id + QStringLiteral("-open"));
    }
    if (first) {
        m_more->setText(t.corvane_sidebar_section_more());
        m_more->setIcon(
            QIcon(paintMaterialIcon(QStringLiteral("more_horiz"), 18, AppColors::current().textPrimary, 2.0)));
        m_open->setText(t.local_action_open());
    }
    m_open->setToolAsset(m_inputs.defaultTool.iconAssetPath);

    const QString iconKey = m_inputs.iconUrl.value_or(QString()) + u'|' + project.name + u'|' + project.slug;
    if (iconKey != m_iconKey) {
        m_iconKey = iconKey;
        delete m_icon;
        m_icon = new ProjectIconTile(ProjectIconTile::Project{project.name, project.slug},
                                     m_inputs.iconUrl.value_or(QString()), kIconSize, this);
        m_top->insertWidget(0, m_icon, 0, Qt::AlignTop);
    }
    m_name->setText(project.name);
    const QString description = project.description.trimmed();
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    const QString health = healthText();
    m_health->setText(health);
    m_health->setVisible(!health.isEmpty());

    if (expandedChanged)
        refillExpanded();
    updateGeometry();
    return true;
}

QString ProjectOverviewCard::healthText() const
{
    const AppLocalizations &t = AppLocalizations::of(this);
    switch (m_inputs.project.health) {
    case core::WorkspaceHealth::ready:
        return {};
    case core::WorkspaceHealth::needsClone:
        return t.local_remote_project_not_cloned();
    case core::WorkspaceHealth::needsBootstrap:
        return t.local_project_setup_incomplete();
    }
    return {};
}

void ProjectOverviewCard::refillExpanded()
{
    while (QLayoutItem *item = m_repositoryFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_inputs.expanded) {
        m_expanded->hide();
        return;
    }
    m_path->setText(m_inputs.project.localPath);
    const AppColorPalette &colors = AppColors::current();
    for (const core::WorkspaceRepository &repository : m_inputs.project.repositories) {
        auto *pill = new Pill(repository.name,
                              PillColors::tinted(repository.isGitRepository ? colors.success : colors.textSecondary),
                              m_repositories);
        pill->setObjectName(QStringLiteral("local-project-") + m_inputs.project.slug + QStringLiteral("-repository-") +
                            repository.name);
        pill->setIcon(repository.isGitRepository ? QStringLiteral("check_circle") : QStringLiteral("download"));
        pill->setPadding(8, 3);
        pill->setTextStyle(11, QFont::DemiBold);
        pill->setMaxTextWidth(180);
        m_repositoryFlow->addWidget(pill);
    }
    m_repositories->setVisible(!m_inputs.project.repositories.isEmpty());
    m_expanded->show();
}

int ProjectOverviewCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

QSize ProjectOverviewCard::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void ProjectOverviewCard::paintEvent(QPaintEvent *)
{
    const AppColorPalette &colors = AppColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = m_hover > 0.5 ? colors.borderStrong : colors.border;
    painter.setPen(QPen(border, 1));
    painter.setBrush(colors.panel);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void ProjectOverviewCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ProjectOverviewCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void ProjectOverviewCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    m_animation->stop();
    if (m_reducedMotion) {
        m_hover = target;
        update();
        Q_EMIT hoverChanged();
        return;
    }
    m_animation->setStartValue(m_hover);
    m_animation->setEndValue(target);
    m_animation->start();
}

} // namespace ui
