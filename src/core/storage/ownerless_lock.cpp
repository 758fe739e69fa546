/*
 * Decides after a failed QLockFile attempt whether the lock file may be removed, then tries once
 * more without waiting.
 */
#include "core/storage/ownerless_lock.h"

#include "core/log/log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>

namespace korvella {

bool takeOverOwnerlessLock(QLockFile& lock, const QString& path, const QString& source) {
    if (lock.error() != QLockFile::LockFailedError) {
        return false;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock.getLockInfo(&pid, &host, &app)) {
        return false;
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    // A file 400 ms old is left alone: its creator may not have written its id yet.
    if (modified.isValid() && modified.msecsTo(QDateTime::currentDateTime()) < 1000) {
        return false;
    }
    logLine(source + QStringLiteral(" Taking over a lock file that names no owner: ") + path);
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

} // namespace korvella
