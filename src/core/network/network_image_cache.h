#pragma once

#include "core/async/cancel_token.h"
#include "core/network/http_headers.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace korvella {

// A picture that could not be fetched: a refused address, an HTTP error, a body past the size limit or a
// failed transfer. The text names no address, so it can be logged after one.
class ImageFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bounds of one picture download and of the disk cache.
struct NetworkImageLimits {
    qint64 maxBytes = 20LL * 1024 * 1024;
    qint64 diskBytes = 200LL * 1024 * 1024;
    int maxRedirects = 5;
    std::chrono::milliseconds transferTimeout{30000};
};

// Only http and https addresses with a host are fetched.
bool isFetchableImageUrl(const QUrl& url);
// Same scheme, host (without regard to case) and port, an absent port counting as the scheme's default.
bool isSameOrigin(const QUrl& a, const QUrl& b);
// The headers sent to `target`: all of `given` when it is on the server's origin, else all but the ones that
// carry credentials (Authorization, Cookie), so a picture address in pasted or synced content cannot collect
// the session.
HttpHeaders imageRequestHeaders(const HttpHeaders& given, const QUrl& target, const QUrl& serverBase);
// The address as log lines show it: no query, fragment or user info (a signed address carries its token there).
QString imageUrlForLog(const QString& url);

// Fetches the bytes of pictures by address and keeps them in a disk cache. The disk cache belongs to the
// signed-in user and is wiped at sign-out (networkImageCacheProvider). Decoding is the caller's (Gui) work.
class NetworkImageCache : public std::enable_shared_from_this<NetworkImageCache> {
public:
    explicit NetworkImageCache(QString folder, NetworkImageLimits limits = {});
    ~NetworkImageCache();
    NetworkImageCache(const NetworkImageCache&) = delete;
    NetworkImageCache& operator=(const NetworkImageCache&) = delete;

    // The picture's bytes from the disk cache, else downloaded (redirects followed by hand, each hop checked
    // again) and then stored. Throws ImageFetchError, or CancelledError once `token` is cancelled.
    QCoro::Task<QByteArray> load(QString url, HttpHeaders headers, QString serverBaseUrl,
                                 std::shared_ptr<CancelToken> token);

    // Deletes every stored picture; a download running now stores nothing when it ends.
    void wipe();

    const QString& folder() const { return m_folder; }
    const NetworkImageLimits& limits() const { return m_limits; }
    // The stored bytes of an address, if any.
    std::optional<QByteArray> stored(const QString& url) const;

private:
    QCoro::Task<QByteArray> download(QUrl url, HttpHeaders headers, QUrl serverBase,
                                     std::shared_ptr<CancelToken> token);
    QString fileFor(const QString& url) const;
    void store(const QString& url, const QByteArray& bytes);
    // Drops the oldest pictures past the disk bound, never `keep` (the one just stored).
    void trimDisk(const QString& keep);
    QNetworkAccessManager& manager();

    QString m_folder;
    NetworkImageLimits m_limits;
    quint64 m_generation = 0;
    std::unique_ptr<QNetworkAccessManager> m_manager; // made at the first download
};

// Where the container's picture cache keeps its files (tests put a temporary folder here).
extern const Provider<QString> networkImageCacheFolderProvider;

// The container's picture cache. User-scoped: its reset at sign-out wipes the stored pictures (the end of the
// container does not, so they stay between runs of one signed-in user).
extern const Provider<std::shared_ptr<NetworkImageCache>> networkImageCacheProvider;

} // namespace korvella
