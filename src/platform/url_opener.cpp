#include "platform/url_opener.h"

#include <QDesktopServices>

namespace platform {

namespace {

UrlOpener::Handler &currentHandler()
{
    static UrlOpener::Handler handler;
    return handler;
}

} // namespace

bool UrlOpener::open(const QUrl &url)
{
    if (const Handler &handler = currentHandler())
        return handler(url);
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(Handler handler)
{
    currentHandler() = std::move(handler);
}

} // namespace platform
