#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace core {
class BackendHttpClient;
}

namespace ui {

struct NetworkImageLoaderOptions
{
    std::chrono::milliseconds timeout{15000};
    // Cache cost is in kilobytes of decoded pixels.
    int cacheKilobytes = 16 * 1024;
    qint64 maxBodyBytes = 8 * 1024 * 1024;
};

// The one loader of images from the network: http and https only, through the app's HTTP
// client (total time-out, no secrets sent), a bounded memory cache, and a failure callback
// that lets the view show its fallback.
class NetworkImageLoader : public QObject
{
    Q_OBJECT

public:
    using Options = NetworkImageLoaderOptions;

    explicit NetworkImageLoader(Options options = {}, QObject *parent = nullptr);
    ~NetworkImageLoader() override;

    // Calls exactly one of the callbacks, on a later turn of the event loop, unless the context
    // is gone by then.
    void load(const QUrl &url, QObject *context, std::function<void(const QImage &)> onLoaded,
              std::function<void()> onFailed);

    bool isCached(const QUrl &url) const { return m_cache.contains(url.toString()); }

    // The process's loader, created on first use.
    static NetworkImageLoader &shared();

private:
    Options m_options;
    std::unique_ptr<core::BackendHttpClient> m_client;
    QCache<QString, QImage> m_cache;
};

} // namespace ui
