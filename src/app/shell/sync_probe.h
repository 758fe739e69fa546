#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

namespace korvella {

// What one measured window saw.
struct SyncWindowFigures {
    // The longest a posted event waited behind the UI thread's work: at least the longest single dispatch
    // (nested dispatches inside it included), as a paint or an input event would have waited.
    double longestStallMs = 0;
    // The process's CPU time (every thread) from the start to the end of its last busy slice, so the idle wait
    // after the reaction is not counted.
    double cpuMs = 0;
    double windowMs = 0;
    // From the start to the end of the last busy slice.
    double busyUntilMs = 0;
};

// Watches the UI thread and the process's CPU time over one window at a time. While no window is open it watches
// nothing: the event filter and the sampling timer exist only between begin and end.
class UiStallMeter : public QObject {
public:
    // A slice of this length that used more CPU than kBusyCpuMs, or in which a posted event waited kBusyStallMs or
    // more, is busy.
    static constexpr int kSliceMs = 50;
    static constexpr double kBusyCpuMs = 1.0;
    static constexpr double kBusyStallMs = 1.0;

    explicit UiStallMeter(QObject* parent = nullptr);
    ~UiStallMeter() override;

    void begin();
    // The figures so far; the window stays open.
    SyncWindowFigures figures() const;
    SyncWindowFigures end();
    bool isOpen() const { return m_open; }
    // How long no slice has been busy (since the start when none was).
    double quietMs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void postHeartbeat();
    void sample();

    bool m_open = false;
    bool m_heartbeatPending = false;
    int m_sampler = 0;
    quint64 m_window = 0;
    QElapsedTimer m_clock;
    qint64 m_postedAtNs = 0;
    qint64 m_cpuAtBeginNs = 0;
    qint64 m_longestNs = 0;
    // The longest wait seen since the last sample, which decides whether that slice was busy.
    qint64 m_sliceLongestNs = 0;
    qint64 m_lastSampleCpuNs = 0;
    qint64 m_busyUntilNs = 0;
    qint64 m_busyUntilCpuNs = 0;
};

// With --report-sync-stalls: reads commands on standard input, one a line, and answers on standard error.
//   sync-begin               opens a window; answers "sync-window-open first_row=<id of the first Today row, or ->"
//   sync-complete-first-row  opens a window and clicks the check box of the first open Today row; answers
//                            "sync-window-open first_row=<id> completing=<1 when its completion began, else 0>"
//   sync-end                 once the process has been idle for 500 ms (at most 10 s), closes the window and answers
//                            "sync-window longest_stall_ms=… cpu_ms=… window_ms=… busy_until_ms=… settled=<0|1>"
//                            ("sync-window none" without an open window)
// Start-up calls it once; without the flag it does nothing.
void installSyncProbe(const QStringList& arguments);

} // namespace korvella
