/*
 * Turns the elapsed time from a frame ticker into a value between 0 and 1. The public methods
 * choose a mode and start the ticker; each tick then computes the value from the mode, the start
 * point and the elapsed time. Changes leave through two signals, value before status, and each is
 * sent only on a real change. A finished run stops the ticker and goes idle, while the two
 * repeating modes go on until another call ends them.
 */
#include "shared/components/animation/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono;

// A start value between the ends reads as Dismissed until the first run.
AnimationController::AnimationController(QWidget* host, Millis duration, std::optional<Millis> reverseDuration,
                                         double initialValue)
    : QObject(host)
    , m_duration(duration)
    , m_reverseDuration(reverseDuration.value_or(duration))
    , m_value(std::clamp(initialValue, 0.0, 1.0))
    , m_status(m_value >= 1.0 ? AnimationStatus::Completed : AnimationStatus::Dismissed)
    , m_ticker(
          host, [this](FrameTicker::Micros elapsed) { onTick(elapsed); }, this) {}

void AnimationController::forward(std::optional<double> from) {
    if (from)
        applyValue(std::clamp(*from, 0.0, 1.0));
    m_forward = true;
    startRun(1.0, m_duration);
}

void AnimationController::reverse(std::optional<double> from) {
    if (from)
        applyValue(std::clamp(*from, 0.0, 1.0));
    m_forward = false;
    startRun(0.0, m_reverseDuration);
}

void AnimationController::animateTo(double target) {
    target = std::clamp(target, 0.0, 1.0);
    // A target equal to the current value counts as forward.
    m_forward = target >= m_value;
    startRun(target, m_forward ? m_duration : m_reverseDuration);
}

// With a duration of 140 ms, a run from 0.25 to 1 takes 0.75 of it, 105 ms.
void AnimationController::startRun(double target, Millis fullDuration) {
    m_mode = Mode::Run;
    m_runFrom = m_value;
    m_runTo = target;
    // A partial run takes the matching share of the duration.
    m_runMicros = double(duration_cast<microseconds>(fullDuration).count()) * std::abs(target - m_value);
    // Nothing to cover, or a zero duration: finish at once, without a frame. This also keeps the
    // division by m_runMicros in onTick away from zero.
    if (m_runMicros <= 0) {
        m_ticker.stop();
        m_mode = Mode::Idle;
        applyValue(target);
        updateStatus();
        return;
    }
    updateStatus();
    m_ticker.start();
}

void AnimationController::setValue(double value) {
    stop();
    applyValue(std::clamp(value, 0.0, 1.0));
    updateStatus();
}

// Leaves value and status as they are and sends no signal.
void AnimationController::stop() {
    m_ticker.stop();
    m_mode = Mode::Idle;
}

void AnimationController::repeat() {
    m_forward = true;
    m_mode = Mode::Repeat;
    m_runFrom = 0;
    applyValue(0);
    updateStatus();
    m_ticker.start();
}

void AnimationController::repeatReverse(std::optional<double> from) {
    m_forward = true;
    m_mode = Mode::RepeatReverse;
    m_runFrom = std::clamp(from.value_or(m_value), 0.0, 1.0);
    applyValue(m_runFrom);
    updateStatus();
    m_ticker.start();
}

void AnimationController::onTick(FrameTicker::Micros elapsed) {
    const double us = double(elapsed.count());
    const double period = double(duration_cast<microseconds>(m_duration).count());
    switch (m_mode) {
    case Mode::Idle:
        m_ticker.stop();
        return;
    case Mode::Run: {
        if (us >= m_runMicros) {
            // Idle has to be set before updateStatus, which reports Completed or Dismissed only in
            // that mode. A listener may start a new run from the signal, as nothing here touches
            // the mode afterwards.
            m_ticker.stop();
            m_mode = Mode::Idle;
            applyValue(m_runTo);
            updateStatus();
            return;
        }
        applyValue(m_runFrom + (m_runTo - m_runFrom) * (us / m_runMicros));
        return;
    }
    case Mode::Repeat:
        if (period <= 0)
            return;
        // After 250 ms of a 100 ms period the value is 0.5; it wraps to 0 and does not reach 1.
        applyValue(std::fmod(us / period, 1.0));
        return;
    case Mode::RepeatReverse: {
        if (period <= 0)
            return;
        // Position on a 0 → 1 → 0 cycle of two periods, starting at m_runFrom on the way up.
        const double phase = std::fmod(m_runFrom + us / period, 2.0);
        // Starting at 0.5, after 0.75 of a period the phase is 1.25, which gives 0.75 on the way
        // down.
        const bool up = phase < 1.0;
        m_forward = up;
        applyValue(up ? phase : 2.0 - phase);
        updateStatus();
        return;
    }
    }
}

void AnimationController::applyValue(double value) {
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

// Idle between the ends, as after setValue(0.5), keeps the status of the last direction.
void AnimationController::updateStatus() {
    AnimationStatus status;
    if (m_mode == Mode::Idle && m_value <= 0.0)
        status = AnimationStatus::Dismissed;
    else if (m_mode == Mode::Idle && m_value >= 1.0)
        status = AnimationStatus::Completed;
    else
        status = m_forward ? AnimationStatus::Forward : AnimationStatus::Reverse;
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

} // namespace korvella
