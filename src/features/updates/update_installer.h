#pragma once

#include "shared/utils/url_launcher.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvella {

class PackageDownloader;

// A failure of the update's download or its verification; the text form is "UpdateInstallerException: " and the
// message.
class UpdateInstallerException : public std::runtime_error {
public:
    explicit UpdateInstallerException(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }
    QString toString() const { return QStringLiteral("UpdateInstallerException: ") + m_message; }

private:
    QString m_message;
};

// The verified package is there but the desktop did not open it; `path` says where it is.
class UpdatePackageNotOpened : public UpdateInstallerException {
public:
    explicit UpdatePackageNotOpened(const QString& path)
        : UpdateInstallerException(QStringLiteral("The system did not open the update at ") + path)
        , m_path(path) {}
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// What the installer hands the package to: the desktop's opener of local files (which never opens a file that
// could run a program) and the application's quit action (which may be empty: nothing registered).
struct UpdateInstallerParts {
    std::shared_ptr<PackageDownloader> downloader;
    LocalFileOpener opener;
    std::function<void()> quit;
};

// Fetches the update package into a folder of its own and proves it against the published SHA-256; installing
// opens the package, proven once more just before, with the desktop's handler and quits. Nothing it downloads is
// ever run by the application itself.
class UpdateInstaller {
public:
    static constexpr const char* defaultFileName = "KorvellaSetup.exe";

    explicit UpdateInstaller(UpdateInstallerParts parts);
    ~UpdateInstaller();

    // The last path segment of `url` when it is made of letters, digits, ".", "_" and "-" only and is not just
    // dots; else the default name.
    static QString installerFileName(const QUrl& url);

    // Returns the path of the verified file. Throws UpdateInstallerException (not https, a digest that does not
    // match or is missing, a second download while one runs) or the download's own error.
    QCoro::Task<QString> download(QString url, std::optional<QString> sha256, std::function<void(double)> progress);
    // Deletes the file and throws on a mismatch; an expected digest that is none or empty never matches.
    static void verifySha256(const QString& path, const std::optional<QString>& expected);
    // Proves the package again, opens it and quits. Throws UpdateInstallerException for a file this installer did
    // not verify or that changed since, UpdatePackageNotOpened when the desktop did not take it.
    void runInstaller(const QString& path);

    // The private folder the packages go to (made on first use).
    QString folder();

private:
    UpdateInstallerParts m_parts;
    std::unique_ptr<QTemporaryDir> m_folder;
    QHash<QString, QString> m_verified;
    bool m_downloading = false;
};

} // namespace korvella
