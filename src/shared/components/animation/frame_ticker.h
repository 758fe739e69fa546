#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

// Calls a function on every frame with the time it has run, counting only time while its widget is shown.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    using Micros = std::chrono::microseconds;
    using TickFn = std::function<void(Micros elapsed)>;

    // host may be null: the ticker then never pauses.
    FrameTicker(QWidget* host, TickFn onTick, QObject* parent = nullptr);
    ~FrameTicker() override;

    void start(); // restarts the elapsed time at 0
    void stop();
    bool isActive() const { return m_active; }
    bool isTicking() const { return m_registered; } // active and its widget shown
    Micros elapsed() const { return m_elapsed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FrameScheduler;
    void onFrame();
    void updateRegistration();
    bool hostShown() const;

    QPointer<QWidget> m_host;
    TickFn m_onTick;
    bool m_active = false;
    bool m_registered = false;
    Micros m_elapsed{0};
    Micros m_lastFrame{0};
};

} // namespace korvella
