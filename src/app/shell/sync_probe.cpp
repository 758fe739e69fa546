#include "app/shell/sync_probe.h"

#include "features/tasks/completion_checkbox.h"
#include "features/tasks/task_row.h"
#include "features/tasks/today_screen.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace korvella {

namespace {

QEvent::Type heartbeatType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Posted behind whatever the UI thread has to do; its wait is the stall. Carries its window, so one posted in an
// earlier window is not counted in the next.
class Heartbeat : public QEvent {
public:
    explicit Heartbeat(quint64 window)
        : QEvent(heartbeatType())
        , window(window) {}
    quint64 window;
};

// Every thread's CPU time, in ns.
qint64 processCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double toMs(qint64 ns) {
    return double(ns) / 1e6;
}

} // namespace

UiStallMeter::UiStallMeter(QObject* parent)
    : QObject(parent) {}

UiStallMeter::~UiStallMeter() {
    if (m_open)
        QCoreApplication::instance()->removeEventFilter(this);
}

void UiStallMeter::begin() {
    if (m_open)
        end();
    ++m_window;
    m_open = true;
    m_heartbeatPending = false;
    m_longestNs = 0;
    m_sliceLongestNs = 0;
    m_busyUntilNs = 0;
    m_clock.start();
    m_cpuAtBeginNs = processCpuNs();
    m_lastSampleCpuNs = m_cpuAtBeginNs;
    m_busyUntilCpuNs = m_cpuAtBeginNs;
    QCoreApplication::instance()->installEventFilter(this);
    m_sampler = startTimer(kSliceMs, Qt::PreciseTimer);
    postHeartbeat();
}

SyncWindowFigures UiStallMeter::figures() const {
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 cpu = processCpuNs();
    qint64 busyUntil = m_busyUntilNs;
    qint64 busyUntilCpu = m_busyUntilCpuNs;
    // The slice under way counts once it is busy.
    if (toMs(cpu - m_lastSampleCpuNs) > kBusyCpuMs || toMs(m_sliceLongestNs) >= kBusyStallMs) {
        busyUntil = now;
        busyUntilCpu = cpu;
    }
    SyncWindowFigures figures;
    figures.longestStallMs = toMs(m_longestNs);
    figures.cpuMs = toMs(busyUntilCpu - m_cpuAtBeginNs);
    figures.windowMs = toMs(now);
    figures.busyUntilMs = toMs(busyUntil);
    return figures;
}

SyncWindowFigures UiStallMeter::end() {
    const SyncWindowFigures result = figures();
    if (m_open) {
        QCoreApplication::instance()->removeEventFilter(this);
        killTimer(m_sampler);
        m_sampler = 0;
        m_open = false;
    }
    return result;
}

double UiStallMeter::quietMs() const {
    return toMs(m_clock.nsecsElapsed() - m_busyUntilNs);
}

bool UiStallMeter::eventFilter(QObject*, QEvent* event) {
    // One heartbeat in flight at a time: every event that starts while none is queued posts one behind itself.
    if (m_open && !m_heartbeatPending && event->type() != heartbeatType())
        postHeartbeat();
    return false;
}

void UiStallMeter::customEvent(QEvent* event) {
    if (event->type() != heartbeatType() || static_cast<Heartbeat*>(event)->window != m_window || !m_open)
        return;
    m_heartbeatPending = false;
    const qint64 waited = m_clock.nsecsElapsed() - m_postedAtNs;
    m_longestNs = std::max(m_longestNs, waited);
    m_sliceLongestNs = std::max(m_sliceLongestNs, waited);
}

void UiStallMeter::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_sampler)
        sample();
}

void UiStallMeter::postHeartbeat() {
    m_heartbeatPending = true;
    m_postedAtNs = m_clock.nsecsElapsed();
    QCoreApplication::postEvent(this, new Heartbeat(m_window));
}

void UiStallMeter::sample() {
    const qint64 cpu = processCpuNs();
    if (toMs(cpu - m_lastSampleCpuNs) > kBusyCpuMs || toMs(m_sliceLongestNs) >= kBusyStallMs) {
        m_busyUntilNs = m_clock.nsecsElapsed();
        m_busyUntilCpuNs = cpu;
    }
    m_lastSampleCpuNs = cpu;
    m_sliceLongestNs = 0;
}

namespace {

constexpr double kSettledQuietMs = 500;
constexpr qint64 kSettleLimitMs = 10000;

// The topmost open task row the Today screen shows, or none.
TaskRow* firstTodayRow() {
    TaskRow* first = nullptr;
    int firstY = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (TodayScreen* screen : top->findChildren<TodayScreen*>()) {
            if (!screen->isVisible())
                continue;
            for (TaskRow* row : screen->findChildren<TaskRow*>()) {
                // Recycled rows wait hidden; rows outside the viewport are clipped away.
                if (!row->isVisible() || row->visibleRegion().isEmpty() || row->options().completedStyle ||
                    row->completing())
                    continue;
                const int y = row->mapTo(screen, QPoint(0, 0)).y();
                if (!first || y < firstY) {
                    first = row;
                    firstY = y;
                }
            }
        }
    }
    return first;
}

// A press and a release in the middle of the row's check box, as a click delivers them.
void clickCheckbox(TaskRow* row) {
    QWidget* box = row->checkbox();
    const QPointF local(box->width() / 2.0, box->height() / 2.0);
    const QPointF global = box->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
}

void answerProbe(const QByteArray& line) {
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

// Reads the benchmark's commands from standard input and answers them on standard error.
class SyncProbe : public QObject {
public:
    explicit SyncProbe(QObject* parent)
        : QObject(parent)
        , m_meter(new UiStallMeter(this))
        , m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
        , m_settle(new QTimer(this)) {
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        m_settle->setInterval(UiStallMeter::kSliceMs);
        connect(m_settle, &QTimer::timeout, this, [this] { checkSettled(); });
    }

private:
    void readInput() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // End of input (or none to read): a closed input would wake the loop forever.
            m_input->setEnabled(false);
            return;
        }
        m_pending.append(buffer, qsizetype(n));
        for (qsizetype at = m_pending.indexOf('\n'); at >= 0; at = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(at).trimmed();
            m_pending.remove(0, at + 1);
            run(line);
        }
    }

    void run(const QByteArray& command) {
        if (command == "sync-begin") {
            TaskRow* row = firstTodayRow();
            m_meter->begin();
            answerProbe("sync-window-open first_row=" + (row ? row->task().id().toUtf8() : QByteArrayLiteral("-")));
        } else if (command == "sync-complete-first-row") {
            TaskRow* row = firstTodayRow();
            m_meter->begin();
            if (!row) {
                answerProbe("sync-window-open first_row=- completing=0");
                return;
            }
            const QByteArray id = row->task().id().toUtf8();
            clickCheckbox(row);
            answerProbe("sync-window-open first_row=" + id + " completing=" + (row->completing() ? "1" : "0"));
        } else if (command == "sync-end") {
            if (!m_meter->isOpen()) {
                answerProbe("sync-window none");
                return;
            }
            m_settleClock.start();
            m_settle->start();
        }
    }

    void checkSettled() {
        const bool settled = m_meter->quietMs() >= kSettledQuietMs;
        if (!settled && m_settleClock.elapsed() < kSettleLimitMs)
            return;
        m_settle->stop();
        const SyncWindowFigures f = m_meter->end();
        answerProbe(
            QByteArrayLiteral("sync-window longest_stall_ms=") + QByteArray::number(f.longestStallMs, 'f', 2) +
            " cpu_ms=" + QByteArray::number(f.cpuMs, 'f', 2) + " window_ms=" + QByteArray::number(f.windowMs, 'f', 1) +
            " busy_until_ms=" + QByteArray::number(f.busyUntilMs, 'f', 1) + " settled=" + (settled ? "1" : "0"));
    }

    UiStallMeter* m_meter;
    QSocketNotifier* m_input;
    QTimer* m_settle;
    QElapsedTimer m_settleClock;
    QByteArray m_pending;
};

} // namespace

void installSyncProbe(const QStringList& arguments) {
    if (!arguments.contains(QStringLiteral("--report-sync-stalls")))
        return;
    new SyncProbe(QCoreApplication::instance());
}

} // namespace korvella
