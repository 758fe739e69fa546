/*
 * Downloads a file over HTTPS while hashing it, and hashes files already on disk. In download, a
 * readyRead handler writes and hashes each chunk while the coroutine waits for the reply to
 * finish; the coroutine then takes any bytes left over, flushes, and either returns the digest or
 * removes the file and throws. Handler and coroutine share the file, the hash and the write-failed
 * flag through shared pointers.
 */
#include "core/network/package_download.h"

#include "core/network/api_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <qcoro/qcorosignal.h>

namespace korvella {
namespace {

// 65,536 bytes a read, so memory use does not grow with the file: 200,000 bytes take three full
// reads and one of 3,392.
constexpr qint64 kHashChunkBytes = 1 << 16;

// Leaving download early, by an exception or a destroyed coroutine, stops the transfer through
// abort. The deletion is deferred because the coroutine can be resumed from the reply's own
// finished signal, where deleting the sender at once is not allowed.
struct PackageReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        reply->abort();
        reply->deleteLater();
    }
};

QString failureText(QNetworkReply& reply, bool stalled) {
    if (stalled)
        return QStringLiteral("The download stalled and was stopped.");
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply can end without a Qt error and still bring no package, as with a 204; errorString
    // would then explain nothing, so the status is reported.
    if (reply.error() == QNetworkReply::NoError && status != 200)
        return QStringLiteral("The download failed with status %1.").arg(status);
    return QStringLiteral("The download failed: ") + reply.errorString();
}

} // namespace

PackageDownloader::PackageDownloader(PackageDownloadOptions options)
    : m_options(std::move(options))
    , m_manager(std::make_unique<QNetworkAccessManager>()) {
    // download checks the scheme of the first address only; this policy refuses a redirect from
    // https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

PackageDownloader::~PackageDownloader() = default;

QCoro::Task<QString> PackageDownloader::download(QUrl url, QString path, std::function<void(qint64, qint64)> progress) {
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        throw PackageDownloadError("Refusing to download an update over a non-HTTPS URL.");
    // Removing first makes open create a new file instead of reusing an old one. The old file is
    // therefore gone even when the download fails later.
    QFile::remove(path);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PackageDownloadError("The download cannot be written: " + file->errorString().toStdString());
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, korvellaUserAgent());
    request.setTransferTimeout(static_cast<int>(m_options.transferTimeout.count()));
    if (!m_options.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    std::unique_ptr<QNetworkReply, PackageReplyDeleter> reply(m_manager->get(request));
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto writeFailed = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, file, hash, writeFailed] {
        const QByteArray chunk = raw->readAll();
        if (*writeFailed)
            return;
        // An error page is not the package: only a 200's body is kept.
        if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        hash->addData(chunk);
        if (file->write(chunk) != chunk.size()) {
            *writeFailed = true;
            // The flag is set before abort, which ends the reply with OperationCanceledError: the
            // flag is what tells a failed write from a stall further down.
            raw->abort();
        }
    });
    if (progress)
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [progress](qint64 received, qint64 total) { progress(received, total); });
    // A finished reply does not emit finished again, so waiting for it here would never end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    // Takes what the handler has not read. It must come before hash->result(), or the digest would
    // miss the end of the body.
    const QByteArray rest = raw->readAll();
    const bool ok = raw->error() == QNetworkReply::NoError &&
                    raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && !*writeFailed;
    if (ok && !rest.isEmpty()) {
        hash->addData(rest);
        if (file->write(rest) != rest.size())
            *writeFailed = true;
    }
    // Buffered bytes may reach the disk only here, so a full disk can show up as late as this.
    const bool flushed = file->flush();
    file->close();
    if (!ok || *writeFailed || !flushed) {
        // Qt reports a transfer time-out as an operation cancelled by the timer, not by anyone here.
        const bool stalled = raw->error() == QNetworkReply::OperationCanceledError && !*writeFailed;
        const QString message =
            *writeFailed || !flushed ? QStringLiteral("The download cannot be written.") : failureText(*raw, stalled);
        QFile::remove(path);
        throw PackageDownloadError(message.toStdString());
    }
    co_return QString::fromLatin1(hash->result().toHex());
}

QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PackageDownloadError("The file cannot be read: " + file.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kHashChunkBytes);
        // An empty chunk alone does not prove a failure, so the file's error state decides. An
        // empty file skips the loop and gives the digest of zero bytes.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            throw PackageDownloadError("The file cannot be read: " + file.errorString().toStdString());
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace korvella
