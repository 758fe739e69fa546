#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace korvella {

// A download that did not end with the whole body in its file (refused, stalled, cut off, unwritable).
class PackageDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the downloader connects: certificate authorities trusted beside the system's (tests give their own CA; no
// setting of the user can) and how long a transfer may go without receiving anything before it is stopped.
struct PackageDownloadOptions {
    QList<QSslCertificate> extraCaCertificates;
    std::chrono::milliseconds transferTimeout{std::chrono::seconds(60)};
};

// Fetches a file over HTTPS with a network manager of its own: no base address, no credentials, none of the API
// client's interceptors, redirects only to addresses as safe as the first. The body goes to the file as it
// arrives and through SHA-256 on the way.
class PackageDownloader {
public:
    explicit PackageDownloader(PackageDownloadOptions options = PackageDownloadOptions());
    virtual ~PackageDownloader();

    // Writes the body of `url` to `path` (replacing a file there) and returns its SHA-256 as 64 lower-case hex
    // digits. `progress` gets the bytes received and the total (-1 when unknown). Throws PackageDownloadError,
    // and leaves no file behind then.
    virtual QCoro::Task<QString> download(QUrl url, QString path, std::function<void(qint64, qint64)> progress);

private:
    PackageDownloadOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// The SHA-256 of a whole file as 64 lower-case hex digits; throws PackageDownloadError when it cannot be read.
QString sha256OfFile(const QString& path);

} // namespace korvella
