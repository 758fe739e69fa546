/*
 * Takes a lock file shared between processes by trying, then sleeping for pollInterval inside a
 * coroutine, until it succeeds, meets a lasting error or runs out of time. Success moves the
 * QLockFile into a shared CrossProcessLock whose destructor unlocks it, so the last owner of that
 * pointer ends the lock.
 */
#include "core/platform/cross_process_lock.h"

#include "core/async/timers.h"
#include "core/log/log.h"
#include "core/storage/ownerless_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace korvella {

CrossProcessLock::CrossProcessLock(std::unique_ptr<QLockFile> file)
    : m_file(std::move(file)) {}

CrossProcessLock::~CrossProcessLock() {
    m_file->unlock();
}

QCoro::Task<CrossProcessLock::Attempt> CrossProcessLock::acquire(QString path, std::chrono::milliseconds timeout,
                                                                 TimerFactory* timers) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        logLine(QStringLiteral("[CrossProcessLock] cannot create the folder of ") + path);
        co_return Attempt{};
    }
    auto file = std::make_unique<QLockFile>(path);
    TimerFactory& clock = timers ? *timers : systemTimers();
    for (std::chrono::milliseconds waited{0};; waited += pollInterval) {
        if (file->tryLock(0) || takeOverOwnerlessLock(*file, path, QStringLiteral("[CrossProcessLock]")))
            co_return Attempt{std::shared_ptr<CrossProcessLock>(new CrossProcessLock(std::move(file))), false};
        // LockFailedError means another holder, which is worth waiting for; any other error ends
        // the attempt at once.
        if (file->error() != QLockFile::LockFailedError) {
            logLine(QStringLiteral("[CrossProcessLock] cannot create the lock file ") + path);
            co_return Attempt{};
        }
        // Tested after the try, so a timeout of 0 still tries once. With 60 ms the tries come at
        // 0, 25, 50 and 75 ms, counted in sleeps rather than read from a clock.
        if (waited >= timeout) {
            logLine(QStringLiteral("[CrossProcessLock] another process held ") + path +
                    QStringLiteral(" for %1 ms").arg(timeout.count()));
            co_return Attempt{nullptr, true};
        }
        co_await sleepFor(clock, QCoreApplication::instance(), pollInterval);
    }
}

} // namespace korvella
