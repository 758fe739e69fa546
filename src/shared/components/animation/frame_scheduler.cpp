/*
 * Hands out time to tickers and one-shot timers from a single clock, real or manual. In real time
 * one shared 16 ms timer drives the registered tickers, and each AnimationTimer runs on its own
 * QTimer. In manual time those timers rest, and advance() moves the clock, fires due timers and
 * delivers frames itself. Tickers register only while active with their host shown, timers only
 * while pending, and both take themselves off the lists when destroyed, so the raw pointers in
 * them stay valid.
 */
#include "shared/components/animation/frame_scheduler.h"

#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/frame_ticker.h"

#include <QEvent>

#include <algorithm>

namespace korvella {

using namespace std::chrono;

FrameScheduler& FrameScheduler::instance() {
    static FrameScheduler* scheduler = new FrameScheduler(); // lives for the process; tickers may outlive statics
    return *scheduler;
}

FrameScheduler::FrameScheduler() {
    m_clock.start();
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setInterval(kFrameInterval);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { deliverFrame(); });
}

FrameScheduler::Micros FrameScheduler::now() const {
    if (m_manual)
        return m_manualNow;
    return duration_cast<Micros>(nanoseconds(m_clock.nsecsElapsed()));
}

void FrameScheduler::setManualTime(bool manual) {
    if (manual == m_manual)
        return;
    // Read before the mode flips, so manual time goes on from the real clock's reading and due
    // times already set keep their meaning.
    m_manualNow = now();
    m_lastManualFrame = m_manualNow;
    m_manual = manual;
    if (m_manual)
        m_frameTimer.stop();
    else if (!m_tickers.isEmpty())
        m_frameTimer.start();
    // Real timers restart on the other clock.
    for (AnimationTimer* timer : std::as_const(m_timers)) {
        if (m_manual) {
            timer->m_timer.stop();
        } else {
            // A timer already overdue gets a delay of 0 rather than a negative one.
            const auto left = duration_cast<milliseconds>(std::max(Micros{0}, timer->m_due - now()));
            timer->m_timer.start(left);
        }
    }
}

void FrameScheduler::advance(milliseconds span) {
    if (!m_manual)
        return;
    const Micros target = m_manualNow + duration_cast<Micros>(span);
    while (m_manualNow < target) {
        // Advancing 40 ms from a frame at 0 gives frames at 16, 32 and 40; the next then falls at
        // 56, counted from the short last step.
        const Micros nextFrame = std::min(target, m_lastManualFrame + duration_cast<Micros>(kFrameInterval));
        // Timers due up to this frame run before it, each seeing the clock at its own due time.
        fireTimersDueBy(nextFrame);
        m_manualNow = nextFrame;
        if (nextFrame - m_lastManualFrame >= duration_cast<Micros>(kFrameInterval) || nextFrame == target) {
            m_lastManualFrame = nextFrame;
            deliverFrame();
        }
    }
}

void FrameScheduler::fireTimersDueBy(Micros time) {
    for (;;) {
        AnimationTimer* next = nullptr;
        // The list is searched afresh for each timer because an action may add or cancel others;
        // one it starts that is due in time still fires in this pass. On equal due times the one
        // registered first wins.
        for (AnimationTimer* timer : std::as_const(m_timers)) {
            if (timer->m_due <= time && (!next || timer->m_due < next->m_due))
                next = timer;
        }
        if (!next)
            return;
        // An overdue timer must not turn the clock back.
        m_manualNow = std::max(m_manualNow, next->m_due);
        next->fire();
    }
}

void FrameScheduler::deliverFrame() {
    // A tick may start or stop other tickers; walk a copy and skip the ones that left.
    const QList<FrameTicker*> tickers = m_tickers;
    for (FrameTicker* ticker : tickers) {
        // Compares pointers only, so a ticker destroyed by an earlier tick is skipped without
        // being touched.
        if (m_tickers.contains(ticker))
            ticker->onFrame();
    }
}

void FrameScheduler::addTicker(FrameTicker* ticker) {
    if (m_tickers.contains(ticker))
        return;
    m_tickers.append(ticker);
    if (!m_manual && !m_frameTimer.isActive())
        m_frameTimer.start();
}

void FrameScheduler::removeTicker(FrameTicker* ticker) {
    m_tickers.removeAll(ticker);
    // Without tickers the frame timer rests, so an idle application is not woken for frames.
    if (m_tickers.isEmpty())
        m_frameTimer.stop();
}

void FrameScheduler::addTimer(AnimationTimer* timer) {
    if (!m_timers.contains(timer))
        m_timers.append(timer);
}

void FrameScheduler::removeTimer(AnimationTimer* timer) {
    m_timers.removeAll(timer);
}

// FrameTicker

FrameTicker::FrameTicker(QWidget* host, TickFn onTick, QObject* parent)
    : QObject(parent ? parent : host)
    , m_host(host)
    , m_onTick(std::move(onTick)) {
    if (host)
        host->installEventFilter(this);
}

FrameTicker::~FrameTicker() {
    FrameScheduler::instance().removeTicker(this);
}

void FrameTicker::start() {
    m_active = true;
    m_elapsed = Micros{0};
    // Needed for a ticker that is already registered: updateRegistration then returns early, and
    // the time before the restart would count.
    m_lastFrame = FrameScheduler::instance().now();
    updateRegistration();
}

void FrameTicker::stop() {
    m_active = false;
    updateRegistration();
}

bool FrameTicker::hostShown() const {
    return !m_host || m_host->isVisible();
}

void FrameTicker::updateRegistration() {
    auto& scheduler = FrameScheduler::instance();
    const bool want = m_active && hostShown();
    if (want == m_registered)
        return;
    m_registered = want;
    if (want) {
        m_lastFrame = scheduler.now(); // time while hidden does not count
        scheduler.addTicker(this);
    } else {
        scheduler.removeTicker(this);
    }
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateRegistration();
    // The host still has to receive the event.
    return false;
}

void FrameTicker::onFrame() {
    if (!hostShown()) {
        updateRegistration();
        return;
    }
    const Micros now = FrameScheduler::instance().now();
    // Adding up the steps leaves hidden time out: 100 ms shown, 500 ms hidden and 50 ms shown make
    // 150 ms.
    m_elapsed += now - m_lastFrame;
    m_lastFrame = now;
    // Comes last because the callback may call start() or stop(), whose changes must not be
    // overwritten.
    if (m_onTick)
        m_onTick(m_elapsed);
}

// AnimationTimer

AnimationTimer::AnimationTimer(QObject* parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fire(); });
}

AnimationTimer::~AnimationTimer() {
    FrameScheduler::instance().removeTimer(this);
}

// On a pending timer this replaces the action and due time; the timer stays listed once.
void AnimationTimer::start(milliseconds delay, std::function<void()> action) {
    auto& scheduler = FrameScheduler::instance();
    m_action = std::move(action);
    m_due = scheduler.now() + duration_cast<microseconds>(delay);
    m_active = true;
    scheduler.addTimer(this);
    // In manual time the due time in the scheduler's list is enough.
    if (!scheduler.isManualTime())
        m_timer.start(delay);
}

void AnimationTimer::cancel() {
    m_active = false;
    m_timer.stop();
    m_action = nullptr;
    FrameScheduler::instance().removeTimer(this);
}

void AnimationTimer::fire() {
    if (!m_active)
        return;
    m_active = false;
    m_timer.stop();
    FrameScheduler::instance().removeTimer(this);
    // The action moves to a local, and the timer is inactive and off the list before it runs. It
    // may therefore start this timer again or destroy it, as no member is used afterwards.
    auto action = std::move(m_action);
    m_action = nullptr;
    if (action)
        action();
}

} // namespace korvella
