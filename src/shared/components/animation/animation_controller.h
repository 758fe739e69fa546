#pragma once

#include "shared/components/animation/curves.h"
#include "shared/components/animation/frame_ticker.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace korvella {

enum class AnimationStatus { Dismissed, Forward, Reverse, Completed };

// A value from 0 to 1 advanced by the frame ticks of its view, so it pauses while the view is hidden.
class AnimationController : public QObject {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;

    AnimationController(QWidget* host, Millis duration, std::optional<Millis> reverseDuration = std::nullopt,
                        double initialValue = 0.0);

    double value() const { return m_value; }
    AnimationStatus status() const { return m_status; }
    bool isAnimating() const { return m_mode != Mode::Idle; }
    // The direction of the last run: the reverse curve of a curved animation applies while it is Reverse.
    bool isGoingForward() const { return m_forward; }
    Millis duration() const { return m_duration; }
    void setDuration(Millis duration) { m_duration = duration; }

    void forward(std::optional<double> from = std::nullopt);
    void reverse(std::optional<double> from = std::nullopt);
    void animateTo(double target);
    void setValue(double value); // stops any run and jumps
    void stop();
    void repeat();                                                 // 0 → 1, restarting at 0 every period
    void repeatReverse(std::optional<double> from = std::nullopt); // 0 → 1 → 0 continuously

signals:
    void valueChanged(double value);
    void statusChanged(korvella::AnimationStatus status);

private:
    enum class Mode { Idle, Run, Repeat, RepeatReverse };
    void startRun(double target, Millis fullDuration);
    void onTick(FrameTicker::Micros elapsed);
    void applyValue(double value);
    void updateStatus();

    Millis m_duration;
    Millis m_reverseDuration;
    double m_value;
    AnimationStatus m_status;
    Mode m_mode = Mode::Idle;
    bool m_forward = true;
    double m_runFrom = 0;
    double m_runTo = 0;
    double m_runMicros = 0;
    FrameTicker m_ticker;
};

// A controller's value passed through a curve, with an optional second curve while it runs in reverse.
class CurvedAnimation {
public:
    CurvedAnimation(const AnimationController* parent, Curve curve, std::optional<Curve> reverseCurve = std::nullopt)
        : m_parent(parent)
        , m_curve(std::move(curve))
        , m_reverseCurve(std::move(reverseCurve)) {}
    double value() const {
        const double t = m_parent->value();
        if (m_reverseCurve && !m_parent->isGoingForward())
            return (*m_reverseCurve)(t);
        return m_curve(t);
    }

private:
    const AnimationController* m_parent;
    Curve m_curve;
    std::optional<Curve> m_reverseCurve;
};

} // namespace korvella
