/*
 * Checks a link and hands it to the system's opener if it passes. The checks run in a fixed order
 * and the first that fails names the reason; each refusal or failed opening is logged and returns
 * false.
 */
#include "ui/kit/link_opener.h"

#include "core/logger.h"
#include "platform/url_opener.h"
#include "ui/kit/kit_texts.h"

namespace ui {

LinkRefusal linkRefusalOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // An invalid URL is reported as a scheme refusal too, as is a relative one, whose scheme is
    // empty.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return LinkRefusal::scheme;
    if (url.host().isEmpty())
        return LinkRefusal::noHost;
    if (!url.userInfo().isEmpty())
        return LinkRefusal::userInfo;
    return LinkRefusal::none;
}

bool openExternalLink(const QUrl &url)
{
    switch (linkRefusalOf(url)) {
    case LinkRefusal::scheme:
        // Only the scheme's letters are logged, and at most a few of them.
        core::BvLogger::info(kit_texts::linkRefusedLog.arg(url.scheme().left(32)));
        return false;
    case LinkRefusal::noHost:
        core::BvLogger::info(kit_texts::linkWithoutHostLog);
        return false;
    case LinkRefusal::userInfo:
        core::BvLogger::info(kit_texts::linkWithUserInfoLog);
        return false;
    case LinkRefusal::none:
        break;
    }
    if (platform::UrlOpener::open(url))
        return true;
    core::BvLogger::info(kit_texts::linkOpenFailedLog);
    return false;
}

} // namespace ui
