#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace korvella {

class FrameTicker;
class AnimationTimer;

// Drives every frame ticker and animation timer from one clock; tests switch it to manual time and step it.
class FrameScheduler : public QObject {
    Q_OBJECT
public:
    using Micros = std::chrono::microseconds;
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    static FrameScheduler& instance();

    Micros now() const;

    // Manual time: the clock stands still until advance() moves it; nothing runs on real timers.
    void setManualTime(bool manual);
    bool isManualTime() const { return m_manual; }
    // Moves manual time forward, delivering a frame every 16 ms and firing timers at their due times.
    void advance(std::chrono::milliseconds span);

    int activeTickerCount() const { return int(m_tickers.size()); }

private:
    friend class FrameTicker;
    friend class AnimationTimer;

    FrameScheduler();
    void addTicker(FrameTicker* ticker);
    void removeTicker(FrameTicker* ticker);
    void addTimer(AnimationTimer* timer);
    void removeTimer(AnimationTimer* timer);
    void deliverFrame();
    void fireTimersDueBy(Micros time);

    QTimer m_frameTimer;
    QElapsedTimer m_clock;
    Micros m_manualNow{0};
    Micros m_lastManualFrame{0};
    bool m_manual = false;
    QList<FrameTicker*> m_tickers;
    QList<AnimationTimer*> m_timers;
};

} // namespace korvella
