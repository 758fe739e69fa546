#pragma once

#include "core/async/timer.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QLockFile;

namespace korvella {

// A lock the processes of one user share through a lock file, taken without blocking the event loop. A holder
// that died leaves a lock the next taker recognises as stale and takes over.
class CrossProcessLock {
public:
    static constexpr std::chrono::milliseconds pollInterval{25};

    ~CrossProcessLock();
    CrossProcessLock(const CrossProcessLock&) = delete;
    CrossProcessLock& operator=(const CrossProcessLock&) = delete;

    // Held until the returned lock is destroyed; nothing when another process held it for all of `timeout` or the
    // file cannot be made. Polls on `timers`, so a test can move the wait on by hand.
    static QCoro::Task<std::shared_ptr<CrossProcessLock>> acquire(QString path, std::chrono::milliseconds timeout,
                                                                  TimerFactory* timers = nullptr);

private:
    explicit CrossProcessLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> m_file;
};

} // namespace korvella
