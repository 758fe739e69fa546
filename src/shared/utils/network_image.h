#pragma once

#include "core/network/http_headers.h"
#include "core/state/future_provider.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;
class UserScopedProviders;

// What a picture view asks for: the address and the headers its owner would send with it (the loader sends
// credential headers only to the server's own origin).
struct NetworkImageRequest {
    QString url;
    HttpHeaders headers;
    friend bool operator==(const NetworkImageRequest&, const NetworkImageRequest&) = default;
};
std::size_t qHash(const NetworkImageRequest& request, std::size_t seed = 0) noexcept;

// A decoded picture; two are equal when they share their pixels, so a reload notifies without comparing them.
struct LoadedImage {
    QImage image;
    friend bool operator==(const LoadedImage& a, const LoadedImage& b) {
        return a.image.cacheKey() == b.image.cacheKey();
    }
};

// The bytes as a picture (orientation applied); a null image when they are none. Safe on any thread.
QImage decodeImageBytes(const QByteArray& bytes);

// Decoded pictures by address, bounded by their pixel bytes; the memory half of the picture cache.
class DecodedImageCache {
public:
    explicit DecodedImageCache(qint64 maxBytes = 64LL * 1024 * 1024);
    std::optional<QImage> find(const QString& url) const;
    void put(const QString& url, const QImage& image);
    void clear();
    int count() const { return int(m_images.count()); }

private:
    mutable QCache<QString, QImage> m_images; // cost in KiB
};

// The container's decoded pictures; user-scoped, so a sign-out drops them.
extern const Provider<std::shared_ptr<DecodedImageCache>> decodedImageCacheProvider;

// One picture by address and headers: from memory, else from the disk cache or the network
// (networkImageCacheProvider), decoded off the UI thread. Fails with the reason when it cannot be fetched or is
// no picture. Dropped a turn after its last view goes; user-scoped.
extern const ProviderFamily<FutureProvider<LoadedImage>, NetworkImageRequest> networkImageProvider;

// Adds the picture caches to the user-scoped providers and builds the disk cache, so the reset at sign-out
// wipes what an earlier run stored even when nothing was shown in this one.
void registerImageCaches(UserScopedProviders& providers, ProviderContainer& container);

} // namespace korvella
