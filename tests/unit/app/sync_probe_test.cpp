#include "app/shell/sync_probe.h"
#include "support/next_turn.h"
#include "support/pump_until.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

namespace korvella {
namespace {

const auto kStallOuterEvent = QEvent::Type(QEvent::User + 41);
const auto kStallInnerEvent = QEvent::Type(QEvent::User + 42);

// One posted event that works 20 ms, sends an event to itself, and does so four times over.
class NestingSlowReceiver : public QObject {
public:
    bool done = false;

protected:
    bool event(QEvent* event) override {
        if (event->type() == kStallInnerEvent)
            return true;
        if (event->type() != kStallOuterEvent)
            return QObject::event(event);
        for (int i = 0; i < 4; ++i) {
            QThread::msleep(20);
            QEvent inner(kStallInnerEvent);
            QCoreApplication::sendEvent(this, &inner);
        }
        done = true;
        return true;
    }
};

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A gap between two events seen by the filter is not a dispatch: the events nested in a long one must not split it.
TEST(UiStallMeter, AStallSpansTheWholeDispatchWithTheEventsNestedInIt) {
    UiStallMeter meter;
    NestingSlowReceiver receiver;
    meter.begin();
    QCoreApplication::postEvent(&receiver, new QEvent(kStallOuterEvent));
    ASSERT_TRUE(test::pumpUntil([&] { return receiver.done; }));
    test::nextTurn();
    EXPECT_GE(meter.end().longestStallMs, 80.0);
}

// The figure is the process's, so a list decoded on a worker while the UI thread waits is counted.
TEST(UiStallMeter, CpuTimeCountsWorkOnOtherThreads) {
    UiStallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    meter.begin();
    std::thread worker([&loop] {
        const double start = threadCpuMs();
        std::atomic<unsigned> spin = 0;
        while (threadCpuMs() - start < 60)
            spin.fetch_add(1, std::memory_order_relaxed);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    EXPECT_GE(meter.end().cpuMs, 60.0);
}

} // namespace
} // namespace korvella
