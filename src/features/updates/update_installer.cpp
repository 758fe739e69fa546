/*
 * Downloads an update package into a private temporary folder, checks its SHA-256 digest and opens
 * it with the desktop's handler. A path enters m_verified only after download() has matched both
 * the streamed digest and the file on disk, and runInstaller() refuses a path that is not there.
 * The file is hashed once more just before it is opened, since time may pass between the two
 * calls.
 */
#include "features/updates/update_installer.h"

#include "core/log/log.h"
#include "core/network/package_download.h"

#include <QDir>
#include <QFile>

namespace korvella {
namespace {

const QString kUpdateInstallerTag = QStringLiteral("[UpdateInstaller] ");

// An allow-list for a name that becomes part of a path: "setup-1.2.deb" passes, "a/b" fails on the
// slash, and ".." fails because it is only dots.
bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name.size() > 200)
        return false;
    bool onlyDots = true;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                             u == '_' || u == '-';
        if (!allowed)
            return false;
        onlyDots = onlyDots && u == '.';
    }
    return !onlyDots;
}

// Clears the download flag however the download ends.
struct DownloadingMark {
    bool& flag;
    ~DownloadingMark() { flag = false; }
};

} // namespace

UpdateInstaller::UpdateInstaller(UpdateInstallerParts parts)
    : m_parts(std::move(parts)) {}

UpdateInstaller::~UpdateInstaller() = default;

QString UpdateInstaller::installerFileName(const QUrl& url) {
    // The last segment as the address writes it, then decoded: an encoded separator ("%2F") is part of the name
    // and refuses it.
    const QString encoded = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString last = QUrl::fromPercentEncoding(encoded.toUtf8());
    // A last segment "app%2Fa.deb" decodes to "app/a.deb", whose slash is refused, so the default
    // name is used. An address ending in a slash gives an empty name and the same result.
    return isSafeFileName(last) ? last : QString::fromLatin1(defaultFileName);
}

QString UpdateInstaller::folder() {
    if (!m_folder) {
        // Made by QTemporaryDir with a random name and for its owner only, so nobody else can plant or swap a file.
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korvella-update-XXXXXX"));
        if (!m_folder->isValid()) {
            // Reset so that the next call tries to make a folder again instead of returning the
            // path of an invalid one.
            m_folder.reset();
            throw UpdateInstallerException(QStringLiteral("No private folder for the update could be made."));
        }
    }
    return m_folder->path();
}

QCoro::Task<QString> UpdateInstaller::download(QString url, std::optional<QString> sha256,
                                               std::function<void(double)> progress) {
    const QUrl parsed(url, QUrl::StrictMode);
    // Refused before the flag, the folder or m_verified is touched.
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty())
        throw UpdateInstallerException(QStringLiteral("Refusing to download an update over a non-HTTPS URL."));
    if (m_downloading)
        throw UpdateInstallerException(QStringLiteral("An update download is already running."));
    m_downloading = true;
    // Set up before folder() is called, since that can throw and the flag must be cleared then
    // too.
    DownloadingMark mark{m_downloading};
    const QString target = QDir(folder()).filePath(installerFileName(parsed));
    // The file is about to be replaced, so an earlier success for the same path must not count any
    // longer.
    m_verified.remove(target);
    std::function<void(qint64, qint64)> report = [progress](qint64 received, qint64 total) {
        // Without a known total there is no fraction to report; 25 of 100 bytes gives 0.25.
        if (progress && total > 0)
            progress(static_cast<double>(received) / static_cast<double>(total));
    };
    auto fetching = m_parts.downloader->download(parsed, target, std::move(report));
    const QString streamed = co_await fetching;
    // The digest taken while streaming and the file as it now lies on disk must both match.
    if (!sha256 || streamed != sha256->trimmed().toLower()) {
        if (!QFile::remove(target))
            logLine(kUpdateInstallerTag + QStringLiteral("corrupt download cleanup failed: ") + target);
        throw UpdateInstallerException(QStringLiteral("Update integrity check failed (SHA-256 mismatch)."));
    }
    verifySha256(target, sha256);
    m_verified.insert(target, sha256->trimmed().toLower());
    co_return target;
}

void UpdateInstaller::verifySha256(const QString& path, const std::optional<QString>& expected) {
    const QString wanted = expected ? expected->trimmed().toLower() : QString();
    QString actual;
    if (!wanted.isEmpty() && QFile::exists(path)) {
        try {
            actual = sha256OfFile(path);
        } catch (const std::exception& error) {
            // Not rethrown: `actual` stays empty, cannot equal the non-empty `wanted`, and the
            // file is removed as a mismatch.
            logLine(kUpdateInstallerTag + QStringLiteral("hashing failed: ") + errorText(error));
        }
    }
    if (!wanted.isEmpty() && actual == wanted)
        return;
    if (QFile::exists(path) && !QFile::remove(path))
        logLine(kUpdateInstallerTag + QStringLiteral("corrupt download cleanup failed: ") + path);
    throw UpdateInstallerException(QStringLiteral("Update integrity check failed (SHA-256 mismatch)."));
}

void UpdateInstaller::runInstaller(const QString& path) {
    const auto known = m_verified.constFind(path);
    if (known == m_verified.constEnd())
        throw UpdateInstallerException(QStringLiteral("The update was not downloaded and verified here."));
    // Throws and deletes the file if it has changed since the download.
    verifySha256(path, *known);
    // The desktop's handler reads the file after this process is gone.
    if (m_folder)
        m_folder->setAutoRemove(false);
    const DownloadedFileOpening opening = openDownloadedFile(path, m_parts.opener);
    // The file and its entry stay in place, so the same path can be tried again.
    if (opening != DownloadedFileOpening::opened)
        throw UpdatePackageNotOpened(path);
    if (!m_parts.quit) {
        logLine(kUpdateInstallerTag + QStringLiteral("no quit action is registered; Korvella keeps running"));
        return;
    }
    // Comes last, so the application quits only after the package has been opened.
    m_parts.quit();
}

} // namespace korvella
