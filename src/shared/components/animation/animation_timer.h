#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace korvella {

// A cancellable one-shot timer on the frame scheduler's clock; destroying it (or its parent) cancels it.
class AnimationTimer : public QObject {
    Q_OBJECT
public:
    explicit AnimationTimer(QObject* parent);
    ~AnimationTimer() override;

    void start(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel();
    bool isActive() const { return m_active; }

private:
    friend class FrameScheduler;
    void fire();

    QTimer m_timer;
    std::function<void()> m_action;
    std::chrono::microseconds m_due{0};
    bool m_active = false;
};

} // namespace korvella
