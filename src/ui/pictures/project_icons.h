#pragma once

#include "core/models/auth_models.h"
#include "ui/pictures/media_url.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class NetworkImageLoader;

// The initials of a project: the name when its trimmed form is not empty, else the slug; split
// at every run of characters outside A–Z, a–z and 0–9. No part gives "CV".
QString projectInitials(const QString &name, const QString &slug);

// The icon URL of a project from the session's project list: its trimmed iconUrl resolved by
// the given resolver (the session's backend media URL rule); null when the project is not in
// the list or has no icon.
std::optional<QString> projectIconUrlForProject(const QString &projectId, const QList<core::UserProject> &projects,
                                                const std::function<QString(const std::optional<QString> &)> &resolve);

// What an icon URL names, by the media URL rule (mediaUrlSourceOf).
using ProjectIconSource = MediaUrlSource;
ProjectIconSource projectIconSourceOf(const QString &url);

// The rounded tile of a project: its icon when the URL gives one that loads, otherwise the
// placeholder with its initials (or a folder icon when there is no project). A URL the media
// rule refuses shows the placeholder.
class ProjectIconTile : public QWidget
{
    Q_OBJECT

public:
    struct Project
    {
        QString name;
        QString slug;
    };

    ProjectIconTile(std::optional<Project> project, const QString &iconUrl, int size, QWidget *parent = nullptr,
                    NetworkImageLoader *loader = nullptr);

    bool showsImage() const { return !m_image.isNull(); }
    QString placeholderText() const { return m_initials; }

Q_SIGNALS:
    // The tile settled: true with the image, false on the placeholder after a failure.
    void imageResolved(bool loaded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setImage(const QImage &image);

    std::optional<Project> m_project;
    QString m_initials;
    int m_size;
    QImage m_image;
};

} // namespace ui
