#include "shared/utils/network_image.h"

#include "core/network/api_config.h"
#include "core/network/network_image_cache.h"
#include "core/network/user_scoped_providers.h"
#include "core/state/provider_container.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace korvella {

std::size_t qHash(const NetworkImageRequest& request, std::size_t seed) noexcept {
    std::size_t h = qHash(request.url, seed);
    for (const auto& [name, value] : request.headers.entries())
        h = qHash(name.toLower(), h) ^ qHash(value, h);
    return h;
}

QImage decodeImageBytes(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

DecodedImageCache::DecodedImageCache(qint64 maxBytes)
    : m_images(qsizetype(std::max<qint64>(1, maxBytes / 1024))) {}

std::optional<QImage> DecodedImageCache::find(const QString& url) const {
    if (const QImage* image = m_images.object(url))
        return *image;
    return std::nullopt;
}

void DecodedImageCache::put(const QString& url, const QImage& image) {
    m_images.insert(url, new QImage(image), qsizetype(std::max<qint64>(1, image.sizeInBytes() / 1024)));
}

void DecodedImageCache::clear() {
    m_images.clear();
}

namespace {

QCoro::Task<LoadedImage> imageFromMemory(QImage image) {
    co_return LoadedImage{std::move(image)};
}

QCoro::Task<LoadedImage> loadNetworkImage(std::shared_ptr<DecodedImageCache> memory,
                                          std::shared_ptr<NetworkImageCache> disk, NetworkImageRequest request,
                                          QString serverBaseUrl, std::shared_ptr<CancelToken> token) {
    const QByteArray bytes = co_await disk->load(request.url, request.headers, serverBaseUrl, token);
    QImage image = co_await QtConcurrent::run(decodeImageBytes, bytes);
    if (image.isNull())
        throw ImageFetchError("not a picture");
    memory->put(request.url, image);
    co_return LoadedImage{image};
}

} // namespace

void registerImageCaches(UserScopedProviders& providers, ProviderContainer& container) {
    providers.add(networkImageCacheProvider, QStringLiteral("networkImageCacheProvider"));
    providers.add(decodedImageCacheProvider, QStringLiteral("decodedImageCacheProvider"));
    providers.add(networkImageProvider, QStringLiteral("networkImageProvider"));
    (void)container.read(networkImageCacheProvider);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<DecodedImageCache>> decodedImageCacheProvider =
    Provider<std::shared_ptr<DecodedImageCache>>(
        [](Ref& ref) {
            auto cache = std::make_shared<DecodedImageCache>();
            ref.onDispose([cache] { cache->clear(); });
            return cache;
        },
        {.name = "decodedImageCacheProvider"});

extern const ProviderFamily<FutureProvider<LoadedImage>, NetworkImageRequest> networkImageProvider =
    FutureProvider<LoadedImage>::family<NetworkImageRequest>(
        [](Ref& ref, const NetworkImageRequest& request) -> QCoro::Task<LoadedImage> {
            const auto memory = ref.read(decodedImageCacheProvider);
            if (auto hit = memory->find(request.url))
                return imageFromMemory(*hit);
            return loadNetworkImage(memory, ref.read(networkImageCacheProvider), request, ref.watch(apiBaseUrlProvider),
                                    ref.cancelToken());
        },
        {.autoDispose = true, .name = "networkImageProvider"});

} // namespace korvella
