/*
 * Picks and paints the picture that stands for a project. A project's icon URL is looked up and
 * resolved first; the tile then classifies it once in its constructor and either reads the image
 * immediately, starts a load or stays on the placeholder. Painting depends only on whether an
 * image is held, so an image arriving later just replaces the placeholder on the next repaint.
 * Each route reports its outcome through the same signal, after construction.
 */
#include "ui/pictures/project_icons.h"

#include "ui/pictures/material_icons.h"
#include "ui/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace ui {

namespace {

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

} // namespace

// "Web Shop 2" gives "WS" from its first two parts, and the single part "billing" gives "BI".
// "Müller" splits at the ü into "M" and "ller", so it gives "ML".
QString projectInitials(const QString &name, const QString &slug)
{
    // Only a blank name falls back to the slug; a name such as "日本" is kept, has no part and ends
    // in "CV".
    const QString source = name.trimmed().isEmpty() ? slug : name;
    QStringList parts;
    QString part;
    for (const QChar c : source) {
        if (isAsciiAlnum(c)) {
            part += c;
        } else if (!part.isEmpty()) {
            parts << part;
            part.clear();
        }
    }
    // The loop stores a part when a separator follows it, so a part that reaches the end of the
    // text is added here.
    if (!part.isEmpty())
        parts << part;
    if (parts.isEmpty())
        return QStringLiteral("CV");
    if (parts.size() == 1)
        return parts.constFirst().left(2).toUpper();
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

std::optional<QString> projectIconUrlForProject(const QString &projectId, const QList<core::UserProject> &projects,
                                                const std::function<QString(const std::optional<QString> &)> &resolve)
{
    for (const core::UserProject &project : projects) {
        // The first project with the id decides: if it has no icon, the search ends without
        // looking further.
        if (project.id != projectId)
            continue;
        const QString trimmed = project.iconUrl.value_or(QString()).trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        // An empty resolver leaves the URL as it is; an empty answer from a resolver counts as no
        // icon.
        const QString resolved = resolve ? resolve(trimmed) : trimmed;
        return resolved.isEmpty() ? std::nullopt : std::optional<QString>(resolved);
    }
    return std::nullopt;
}

ProjectIconSource projectIconSourceOf(const QString &url)
{
    return mediaUrlSourceOf(url);
}

// The initials are computed from m_project, not from the parameter, which has been moved from by
// then. This needs m_project to stay declared before m_initials, as members are initialised in
// declaration order.
ProjectIconTile::ProjectIconTile(std::optional<Project> project, const QString &iconUrl, int size, QWidget *parent,
                                 NetworkImageLoader *loader)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_initials(m_project ? projectInitials(m_project->name, m_project->slug) : QString())
    , m_size(size)
{
    setFixedSize(size, size);
    const QString url = iconUrl.trimmed();
    switch (projectIconSourceOf(url)) {
    case ProjectIconSource::none:
    case ProjectIconSource::refused:
        // Emitted from a timer because nobody can be connected to the signal while the constructor
        // still runs.
        QTimer::singleShot(0, this, [this] { Q_EMIT imageResolved(false); });
        break;
    case ProjectIconSource::asset:
    case ProjectIconSource::localFile:
        // Read at once, so the first paint already shows it.
        setImage(readLocalMediaImage(url, size));
        QTimer::singleShot(0, this, [this] { Q_EMIT imageResolved(showsImage()); });
        break;
    case ProjectIconSource::network:
        // The tile passes itself as context, so the callbacks, which capture this, are not run
        // once it is destroyed.
        loadMediaImage(
            url, size, this,
            [this](const QImage &image) {
                setImage(image);
                Q_EMIT imageResolved(true);
            },
            [this] { Q_EMIT imageResolved(false); }, loader);
        break;
    }
}

void ProjectIconTile::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ProjectIconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = m_size * 0.22;
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (!m_image.isNull()) {
        painter.setClipPath(clip);
        // Cover: fill the square, cropping the longer side.
        const QSize scaled = m_image.size().scaled(m_size, m_size, Qt::KeepAspectRatioByExpanding);
        // A 200 × 100 image in a tile of 40 scales to 80 × 40 and starts at x = -20, so the clip
        // cuts 20 pixels from each side.
        const QRect target(QPoint((m_size - scaled.width()) / 2, (m_size - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_image);
        return;
    }
    const AppColorPalette &colors = AppColors::of(this);
    QColor outline = colors.primary;
    outline.setAlphaF(0.18f);
    painter.fillPath(clip, colors.primarySoft);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(clip);
    if (m_project) {
        QFont font = painter.font();
        // A tile of 40 gets 13-pixel letters. The floor of 6 takes effect for tiles of 17 and
        // below.
        font.setPixelSize(qMax(6, static_cast<int>(m_size * 0.34)));
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(colors.primary);
        // Drawn as plain text: a project's name never becomes markup.
        painter.drawText(box, Qt::AlignCenter, m_initials);
    } else {
        // Without a loaded icon font this pixmap is transparent, and the tile shows only its
        // background and outline.
        const int icon = m_size / 2;
        painter.drawPixmap((m_size - icon) / 2, (m_size - icon) / 2,
                           paintMaterialIcon(QStringLiteral("folder"), icon, colors.primary, devicePixelRatioF()));
    }
}

} // namespace ui
