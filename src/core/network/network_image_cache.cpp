/*
 * Fetches pictures over HTTP and keeps them on disk under a hash of their address. load looks on
 * disk first, then has download follow redirects hop by hop, and store writes the result and trims
 * the folder to its limit. Each hop's reply reports through an ImageReplyState, whose done list
 * the download awaits. m_generation ties wipe to loads under way: once it has changed, a load
 * neither returns a disk copy nor stores what it downloaded. An empty folder name turns the disk
 * part off.
 */
#include "core/network/network_image_cache.h"

#include "core/async/cancelled_error.h"
#include "core/async/wait_list.h"
#include "core/log/log.h"
#include "core/network/api_config.h"
#include "core/state/provider_container.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvella {

namespace {

// Lets isSameOrigin treat an https address without a port and one with :443 as the same origin; -1
// stands for schemes without a default here.
int defaultPortOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool isCredentialHeader(const QString& name) {
    return name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0;
}

// Other 3xx answers, such as 304, are not followed and end in download as an HTTP error.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt's own error strings repeat the whole address, query included; these name only what went wrong.
QString imageNetworkErrorText(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case E::RemoteHostClosedError:
        return QStringLiteral("connection closed by the server");
    case E::HostNotFoundError:
        return QStringLiteral("host not found");
    case E::TimeoutError:
    case E::OperationCanceledError: // the transfer time-out aborts this way
        return QStringLiteral("timed out");
    case E::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed");
    default:
        // The number keeps the less common errors distinguishable in the log.
        return QStringLiteral("network error %1").arg(int(error));
    }
}

std::string byteLimitText(qint64 bytes) {
    // 5242880 gives "5 MB", while 1000000 is no whole multiple and gives "1000000 bytes".
    constexpr qint64 mb = 1024 * 1024;
    return bytes % mb == 0 ? std::to_string(bytes / mb) + " MB" : std::to_string(bytes) + " bytes";
}

// What one reply's signals tell the waiting download; shared with the connected lambdas, so a signal that
// arrives while the download unwinds touches nothing freed.
struct ImageReplyState {
    QByteArray body;
    bool tooLarge = false;
    bool cancelled = false;
    QString cancelReason;
    // Opened by the finished handler. An abort finishes the reply too, so cancelling and the size
    // limit wake the download the same way.
    WaitList done;
};

// Releases a reply however the download leaves its hop. deleteLater is needed because the download
// may be resumed from inside the reply's own finished signal, where deleting it directly would
// destroy an object still emitting.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};
using ImageReplyHandle = std::unique_ptr<QNetworkReply, ReplyDeleter>;

void watchImageReply(QNetworkReply* reply, const std::shared_ptr<ImageReplyState>& state, qint64 maxBytes,
                     const std::shared_ptr<CancelToken>& token) {
    // Each handler ends with the call that may resume the download: nothing runs after it.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, maxBytes] {
        // An announced length allows a refusal before the body is transferred; the readyRead
        // handler covers answers that announce none.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299 && length.isValid() && length.toLongLong() > maxBytes) {
            // Set before the abort, because the abort finishes the reply and the resumed download
            // reads this flag.
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, maxBytes] {
        state->body += reply->readAll();
        // Counts the bytes that really arrived, so a missing or wrong announced length does not
        // matter here.
        if (state->body.size() > maxBytes) {
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state] {
        // Picks up what came after the last readyRead; after an abort by this code the body is not
        // used.
        if (!state->tooLarge && !state->cancelled)
            state->body += reply->readAll();
        state->done.open();
    });
    if (token) {
        // The connection hangs on the token itself, so capturing a shared pointer would let the
        // token keep itself alive while the connection lasts.
        QObject::connect(token.get(), &CancelToken::cancelled, reply, [reply, state, weak = std::weak_ptr(token)] {
            state->cancelled = true;
            if (const auto t = weak.lock())
                state->cancelReason = t->reason();
            reply->abort();
        });
    }
}

// Run by load on a pool thread, so it touches no member of the cache. A file that cannot be opened
// looks like an empty one, and load downloads the picture in both cases.
QByteArray readImageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The folder is made on demand, since wipe removes it whole. The result of write needs no check of
// its own: QSaveFile remembers a failed write and commit then returns false, leaving any earlier
// file in place.
bool writeImageFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

// Keeps out schemes such as file and data. load asks this for the given address and download for
// every hop, because a redirect may point anywhere.
bool isFetchableImageUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Compares scheme, host and effective port. An invalid address matches nothing, not even itself,
// so in doubt imageRequestHeaders withholds the credentials.
bool isSameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPortOf(a)) == b.port(defaultPortOf(b));
}

HttpHeaders imageRequestHeaders(const HttpHeaders& given, const QUrl& target, const QUrl& serverBase) {
    if (isSameOrigin(target, serverBase))
        return given;
    HttpHeaders kept;
    for (const auto& [name, value] : given.entries()) {
        if (!isCredentialHeader(name))
            kept.set(name, value);
    }
    return kept;
}

// Drops the parts of an address that may carry tokens or passwords.
QString imageUrlForLog(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("(an unreadable address)");
    return parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

NetworkImageCache::NetworkImageCache(QString folder, NetworkImageLimits limits)
    : m_folder(std::move(folder))
    , m_limits(limits) {}

NetworkImageCache::~NetworkImageCache() = default;

// Made on first use, because a QNetworkAccessManager belongs to the thread that creates it and
// must be used there.
QNetworkAccessManager& NetworkImageCache::manager() {
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    return *m_manager;
}

// The digest is 64 hex digits whatever the address holds, so it always fits as a file name.
// Request headers play no part in it: one address has one stored picture.
QString NetworkImageCache::fileFor(const QString& url) const {
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest);
}

// Reads on the calling thread, unlike load. A file that exists but cannot be read gives an empty
// array rather than nullopt.
std::optional<QByteArray> NetworkImageCache::stored(const QString& url) const {
    if (m_folder.isEmpty() || !QFileInfo::exists(fileFor(url)))
        return std::nullopt;
    return readImageFile(fileFor(url));
}

QCoro::Task<QByteArray> NetworkImageCache::load(QString url, HttpHeaders headers, QString serverBaseUrl,
                                                std::shared_ptr<CancelToken> token) {
    // Keeps the cache alive while the coroutine is suspended, even if its owners let go of it.
    const auto self = shared_from_this();
    const QUrl target(url);
    if (!isFetchableImageUrl(target))
        throw ImageFetchError("only http and https addresses are loaded");
    // Taken before the first suspension, so a wipe during the disk read or the download shows up
    // as a difference later.
    const quint64 generation = m_generation;
    if (!m_folder.isEmpty()) {
        const QString path = fileFor(url);
        if (QFileInfo::exists(path)) {
            const QByteArray cached = co_await QtConcurrent::run(readImageFile, path);
            // Nothing watches the token during the disk read, so it is asked once the read is
            // back.
            if (token && token->isCancelled())
                throw CancelledError(token->reason().toStdString());
            // A file that vanished or was wiped in the meantime falls through to the download.
            if (!cached.isEmpty() && generation == m_generation)
                co_return cached;
        }
    }
    const QUrl serverBase(serverBaseUrl);
    QByteArray bytes = co_await download(target, std::move(headers), serverBase, token);
    // A wipe while it downloaded belongs to a sign-out: the picture is not kept for the next user.
    if (generation == m_generation)
        store(url, bytes);
    co_return bytes;
}

QCoro::Task<QByteArray> NetworkImageCache::download(QUrl url, HttpHeaders headers, QUrl serverBase,
                                                    std::shared_ptr<CancelToken> token) {
    const auto self = shared_from_this();
    for (int hop = 0;; ++hop) {
        if (!isFetchableImageUrl(url))
            throw ImageFetchError("redirected to an address that is not http or https");
        if (token && token->isCancelled())
            throw CancelledError(token->reason().toStdString());
        QNetworkRequest request(url);
        // Qt must not follow redirects by itself: this loop has to see each target to check its
        // scheme and choose its headers.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(int(m_limits.transferTimeout.count()));
        // Each hop decides again: a redirect off the server's origin loses the credentials.
        const HttpHeaders sent = imageRequestHeaders(headers, url, serverBase);
        for (const auto& [name, value] : sent.entries())
            request.setRawHeader(name.toUtf8(), value.toUtf8());

        const auto state = std::make_shared<ImageReplyState>();
        // The handle lives for one pass of the loop, so a redirect or a throw releases this hop's
        // reply.
        ImageReplyHandle reply(manager().get(request));
        watchImageReply(reply.get(), state, m_limits.maxBytes, token);
        co_await state->done.wait();

        // These two flags come before the status and error checks, because both cases abort the
        // reply and could otherwise be reported as a time-out.
        if (state->cancelled)
            throw CancelledError(state->cancelReason.toStdString());
        if (state->tooLarge)
            throw ImageFetchError("larger than " + byteLimitText(m_limits.maxBytes));
        // Without a status no HTTP answer arrived, and the network error is all there is to tell.
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            throw ImageFetchError(imageNetworkErrorText(reply->error()).toStdString());
        const int status = statusValue.toInt();
        if (isRedirectStatus(status)) {
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!location.isValid() || location.isEmpty())
                throw ImageFetchError("redirect without a location");
            // hop equals the redirects followed so far: with a limit of 5, the redirects at hops 0
            // to 4 are followed and one at hop 5 throws, after six requests.
            if (hop >= m_limits.maxRedirects)
                throw ImageFetchError("too many redirects");
            // The target may be relative: "2.png" seen from "/img/1.png" leads to "/img/2.png".
            url = url.resolved(location);
            continue;
        }
        if (status < 200 || status > 299)
            throw ImageFetchError("HTTP " + std::to_string(status));
        // A 2xx answer can still break off midway; this keeps a cut-off picture from being
        // returned and stored.
        if (reply->error() != QNetworkReply::NoError)
            throw ImageFetchError(imageNetworkErrorText(reply->error()).toStdString());
        co_return state->body;
    }
}

void NetworkImageCache::store(const QString& url, const QByteArray& bytes) {
    // An empty file would count as missing in load, and a picture above the whole disk limit could
    // not fit even with every other file removed.
    if (m_folder.isEmpty() || bytes.isEmpty() || bytes.size() > m_limits.diskBytes)
        return;
    if (!writeImageFile(fileFor(url), bytes)) {
        logLine(QStringLiteral("[NetworkImageCache] Could not store a picture in ") + m_folder);
        return;
    }
    trimDisk(fileFor(url));
}

// Deletes the oldest files until the rest fits. With a limit of 100 and sizes 40, 50 and 30 from
// old to new, the total of 120 drops to 80 after the first. The file just written is spared, even
// if its time stamp ties with others or sorts first.
void NetworkImageCache::trimDisk(const QString& keep) {
    struct StoredFile {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<StoredFile> files;
    qint64 total = 0;
    QDirIterator it(m_folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        files.push_back({info.filePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= m_limits.diskBytes)
        return;
    // Age is the time of writing; showing a picture from disk does not renew it.
    std::sort(files.begin(), files.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.modified < b.modified; });
    for (const StoredFile& file : files) {
        if (total <= m_limits.diskBytes)
            break;
        // A file that cannot be removed still counts towards the total, so the loop goes on to the
        // next one.
        if (file.path != keep && QFile::remove(file.path))
            total -= file.size;
    }
}

void NetworkImageCache::wipe() {
    // Raised first, and even without a folder, so each load already under way finds its remembered
    // number outdated.
    ++m_generation;
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    if (dir.exists() && !dir.removeRecursively())
        logLine(QStringLiteral("[NetworkImageCache] Could not wipe ") + m_folder);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is local to its source file by default; extern on the definition lets
// other files link to it.
extern const Provider<QString> networkImageCacheFolderProvider = Provider<QString>([](Ref&) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/image_cache");
});

extern const Provider<std::shared_ptr<NetworkImageCache>> networkImageCacheProvider =
    Provider<std::shared_ptr<NetworkImageCache>>(
        [](Ref& ref) {
            auto cache = std::make_shared<NetworkImageCache>(ref.watch(networkImageCacheFolderProvider));
            // A reset (sign-out, sign-in) wipes the pictures; the container's own end keeps them for the next run.
            ProviderContainer* container = &ref.container();
            // The captured pointer keeps the cache alive until this callback has had its chance to
            // wipe it.
            ref.onDispose([cache, container] {
                if (!container->isBeingDestroyed())
                    cache->wipe();
            });
            return cache;
        },
        {.name = "networkImageCacheProvider"});

} // namespace korvella
