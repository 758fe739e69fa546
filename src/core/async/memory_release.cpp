#include "core/async/memory_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvella {

namespace {

// The UI thread and a few workers share them with little waiting.
constexpr int kAllocatorArenas = 4;
// Larger blocks (a long answer's text, a cache file, a parser's buffers) get pages of their own that go back when
// freed. Left to itself the allocator raises this bar to the largest block freed so far, and an 8 MB answer then
// lands among long-lived small objects and leaves holes in their pages: 10 MB more after ten syncs at 10,000 tasks.
constexpr int kOwnPagesFromBytes = 256 * 1024;
// Long enough for the readers of an answer to have dropped their copies.
constexpr int kReleaseDelayMs = 1000;

} // namespace

void tuneAllocator() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
    mallopt(M_MMAP_THRESHOLD, kOwnPagesFromBytes); // a fixed bar: see above
#endif
}

void releaseFreedMemorySoon() {
#if defined(__GLIBC__)
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(kReleaseDelayMs);
        QObject::connect(timer, &QTimer::timeout, app, [] {
            // A trim walks every arena under its lock: never on the UI thread.
            (void)QtConcurrent::run([] { malloc_trim(0); });
        });
    }
    timer->start(); // each call moves the release on
#endif
}

} // namespace korvella
