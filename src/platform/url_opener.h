#pragma once

#include <QUrl>
#include <functional>

namespace platform {

// Opens URLs (web pages, "mailto:", registered app schemes) with the operating system's
// handler. Tests replace the handler so that nothing really starts.
class UrlOpener
{
public:
    using Handler = std::function<bool(const QUrl &url)>;

    // False when the handler reports that it could not open the URL.
    static bool open(const QUrl &url);
    // An empty handler restores the operating system's handler.
    static void setHandler(Handler handler);
};

} // namespace platform
