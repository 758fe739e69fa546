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

    // What a taker got: the lock, held until it is destroyed, or nothing, and then whether another process held it
    // for all of the wait (rather than the file not being made at all).
    struct Attempt {
        std::shared_ptr<CrossProcessLock> lock;
        bool heldElsewhere = false;
    };

    // Polls on `timers`, so a test can move the wait on by hand.
    static QCoro::Task<Attempt> acquire(QString path, std::chrono::milliseconds timeout,
                                        TimerFactory* timers = nullptr);

private:
    explicit CrossProcessLock(std::unique_ptr<QLockFile> file);
    std::unique_ptr<QLockFile> m_file;
};

} // namespace korvella
