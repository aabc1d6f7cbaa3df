#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QProcess>

namespace platform {

namespace {

UrlOpener::Handler &currentHandler()
{
    static UrlOpener::Handler handler;
    return handler;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Qt opens URLs through its platform plugin, and a plugin without a desktop behind it (offscreen,
// minimal, a remote display) opens nothing, although the desktop's opener is there and hands the
// URL to the user's browser just the same. Only an absolute URL goes to it: anything else could
// read as one of its options.
bool openWithDesktopOpener(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
#endif

} // namespace

bool UrlOpener::open(const QUrl &url)
{
    if (const Handler &handler = currentHandler())
        return handler(url);
    if (QDesktopServices::openUrl(url))
        return true;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return openWithDesktopOpener(url);
#else
    return false;
#endif
}

void UrlOpener::setHandler(Handler handler)
{
    currentHandler() = std::move(handler);
}

} // namespace platform
