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
// Long enough for the readers of an answer to have dropped their copies.
constexpr int kReleaseDelayMs = 1000;

} // namespace

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kAllocatorArenas);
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
