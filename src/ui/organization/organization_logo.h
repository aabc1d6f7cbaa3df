#pragma once

#include "core/models/auth_models.h"

#include <QImage>
#include <QWidget>

namespace core {
class AuthSessionService;
}

namespace ui {

class NetworkImageLoader;

// An organization's logo in a rounded square, or the placeholder (a business icon on the soft
// primary colour) when it has none or it cannot be loaded.
class OrganizationLogo : public QWidget
{
    Q_OBJECT

public:
    OrganizationLogo(const core::AuthSessionService &session, const core::UserOrganization &organization, int size,
                     QWidget *parent = nullptr, NetworkImageLoader *loader = nullptr);

    bool showsImage() const { return !m_image.isNull(); }
    // The URL the logo was loaded from, after the session's media rule.
    QString resolvedUrl() const { return m_url; }
    QSize sizeHint() const override { return {m_size, m_size}; }

Q_SIGNALS:
    // The logo settled: true with the image, false on the placeholder.
    void imageResolved(bool loaded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QString m_url;
    QImage m_image;
};

} // namespace ui
