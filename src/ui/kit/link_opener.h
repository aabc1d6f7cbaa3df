#pragma once

#include <QUrl>

namespace ui {

// Why a link is not opened; none for a link that may be opened.
enum class LinkRefusal { none, scheme, noHost, userInfo };

// Links that come from outside (backend URLs, project links, help pages) may open only as web
// pages: an absolute http or https URL with a host and without user information
// ("https://bank.example@evil.example" reads as one site and opens another). Everything else
// (file:, mailto:, custom app schemes, javascript:) is refused.
LinkRefusal linkRefusalOf(const QUrl &url);

// The one opener of such links: refuses and logs what linkRefusalOf refuses, else hands the
// link to the system's URL opener (platform::UrlOpener, which tests replace). False when
// refused or when the system could not open it.
bool openExternalLink(const QUrl &url);

} // namespace ui
