#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ui {

class NetworkImageLoader;

// What a media URL from the backend (organization logo, avatar, project icon) names.
enum class MediaUrlSource { none, asset, localFile, network, refused };

// The one rule for media URLs: "assets/…" is a picture of the app; http and https go to the
// network loader; "file:" is read only for an absolute local path with no host that does not
// begin with two separators ("//" or "\\", also when percent-encoded), since on Windows such a
// path is a network share and reading it would connect to a server the backend names. Any
// other URL is refused, and the view shows its placeholder.
MediaUrlSource mediaUrlSourceOf(const QString &url);

// The local path of a "file:" URL that the rule lets through; none otherwise.
std::optional<QString> localMediaFilePath(const QString &url);

// The picture of an asset or an allowed local file, read at once (assets drawn at
// size × size); a null image for anything else, for a missing file and for one that is no image.
QImage readLocalMediaImage(const QString &url, int size);

// Loads the picture a media URL names by that rule and calls exactly one of the callbacks on a
// later turn of the event loop, unless the context is gone by then: onLoaded with the image,
// or onFailed for a refused, missing or unreadable one. Assets are drawn at size × size.
void loadMediaImage(const QString &url, int size, QObject *context, std::function<void(const QImage &)> onLoaded,
                    std::function<void()> onFailed, NetworkImageLoader *loader = nullptr);

} // namespace ui
