#include "core/storage/private_files.h"

#include "core/log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace korvella {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions groupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteOther | QFileDevice::ExeOther;

bool failedWith(QString* error, const QString& why) {
    if (error) {
        *error = why;
    }
    return false;
}

} // namespace

bool makePrivateFolder(const QString& folder, QString* error) {
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QFileInfo info(target);
    if (info.exists()) {
        if (!info.isDir()) {
            return failedWith(error, target + QStringLiteral(" is not a folder"));
        }
        if ((info.permissions() & groupOrOthers) && !QFile::setPermissions(target, ownerOnlyFolder)) {
            logLine(QStringLiteral("[Files] Could not make the folder private: ") + target);
        }
        return true;
    }
    // The missing folders, from the outermost in.
    QStringList missing;
    for (QString at = target; !QFileInfo::exists(at); at = QFileInfo(at).absolutePath()) {
        missing.prepend(at);
        if (QFileInfo(at).absolutePath() == at) {
            break;
        }
    }
    for (const QString& path : missing) {
        // Another process may make it at the same moment.
        if (!QDir().mkdir(path, ownerOnlyFolder) && !QFileInfo(path).isDir()) {
            return failedWith(error, QStringLiteral("cannot create the folder ") + path);
        }
    }
    return true;
}

bool replaceFilePrivately(const QString& path, const QByteArray& bytes, QString* error) {
    return replaceFilePrivately(
        path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); }, error);
}

bool replaceFilePrivately(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error) {
    QFile file;
    QString temporary;
    // Never an existing file (nor a link planted there): a fresh name, opened only when it creates the file.
    for (int attempt = 0;; ++attempt) {
        temporary = path + QStringLiteral(".new-") + QString::number(QRandomGenerator::global()->generate64(), 16);
        file.setFileName(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile)) {
            break;
        }
        if (attempt == 3 || !QFileInfo::exists(temporary)) {
            return failedWith(error, file.errorString());
        }
    }
    const auto abandon = [&](const QString& why) {
        file.close();
        QFile::remove(temporary);
        return failedWith(error, why);
    };
    if (!write(file) || !file.flush()) {
        return abandon(file.errorString());
    }
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0) {
        return abandon(QStringLiteral("cannot flush the file to the disk"));
    }
#endif
    file.close();
    std::error_code failure;
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), failure);
    if (failure) {
        QFile::remove(temporary);
        return failedWith(error, QString::fromStdString(failure.message()));
    }
    return true;
}

} // namespace korvella
