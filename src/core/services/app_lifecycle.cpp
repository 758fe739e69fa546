/*
 * Reports when the application leaves the foreground and when it comes back, from the followed
 * window's state and the system's sleep. Window events lead to a fresh read of the window's
 * properties, and each difference goes through handle() to the tracker, whose answer, if it has
 * one, is emitted as stateChanged. Sleep is noticed in two ways, by logind's signal and by a
 * repeating timer that compares the wall clock with a monotonic one. The two share the clock
 * baselines and m_sleepAnnounced, so that one wake is not reported twice.
 */
#include "core/services/app_lifecycle.h"

#include "core/log/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include <cstdlib>
#include <utility>

namespace korvella {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AppLifecycleState lifecycleStateFor(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached only by a value outside the four cases, which then counts as inactive.
    return AppLifecycleState::inactive;
}

// Compares inForeground() before and after the event, so a change that leaves it as it was, such
// as hiding a window while the system sleeps, reports nothing.
std::optional<AppLifecycleState> WindowLifecycleTracker::handle(WindowLifecycleEvent event) {
    const bool was = inForeground();
    switch (event) {
    case WindowLifecycleEvent::shown:
        m_shown = true;
        break;
    case WindowLifecycleEvent::hidden:
        m_shown = false;
        break;
    case WindowLifecycleEvent::minimized:
        m_minimized = true;
        break;
    case WindowLifecycleEvent::restored:
        m_minimized = false;
        break;
    case WindowLifecycleEvent::sleeping:
        m_asleep = true;
        break;
    case WindowLifecycleEvent::woke:
        m_asleep = false;
        break;
    case WindowLifecycleEvent::focusLost:
    case WindowLifecycleEvent::focusGained:
        // Focus alone changes none of the tracked flags, so it never pauses or resumes.
        return std::nullopt;
    }
    const bool now = inForeground();
    // Nothing is reported until the foreground is first reached, and that first arrival only sets
    // m_started: starting up is not a resume.
    if (!m_started) {
        m_started = now;
        return std::nullopt;
    }
    if (was && !now)
        return AppLifecycleState::paused;
    // A wake also resumes when the foreground was never seen to be lost, as when only the clock
    // check noticed the sleep.
    if (now && (!was || event == WindowLifecycleEvent::woke))
        return AppLifecycleState::resumed;
    return std::nullopt;
}

AppLifecycleSource::AppLifecycleSource(QObject* parent)
    : AppLifecycleSource(Parts{}, parent) {}

AppLifecycleSource::AppLifecycleSource(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {
    if (!m_parts.monotonicMilliseconds)
        m_parts.monotonicMilliseconds = &steadyMilliseconds;
    // Needs the monotonic function set just above, and must precede the timer so that the first
    // tick has a baseline to measure from.
    rebaseWakeCheck();
    m_wakeTimer = m_parts.timers->createTimer([this] { checkWake(); }, TimerMode::Repeating);
    m_wakeTimer->start(wakeCheck);
}

AppLifecycleSource::~AppLifecycleSource() = default;

void AppLifecycleSource::followWindow(QObject* window) {
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (!window)
        return;
    // The window may already be visible, with no Show event to come, so its state is read at once.
    // The read compares with the last values seen, including those of a previously followed
    // window.
    window->installEventFilter(this);
    readWindow();
}

void AppLifecycleSource::handle(WindowLifecycleEvent event) {
    // The sleep also moved the wall clock ahead. Without new baselines the next tick would measure
    // that same gap and report a second wake.
    if (event == WindowLifecycleEvent::woke)
        rebaseWakeCheck();
    if (const std::optional<AppLifecycleState> state = m_tracker.handle(event))
        emit stateChanged(*state);
}

bool AppLifecycleSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            readWindow();
            break;
        default:
            break;
        }
    }
    // The filter only observes; the window still gets its event.
    return QObject::eventFilter(watched, event);
}

void AppLifecycleSource::readWindow() {
    // Read by property, so core takes no widget type: a spontaneous hide (the window system unmapping a minimised
    // window) leaves the widget visible, and only the minimised state says it is gone.
    const bool shown = m_window->property("visible").toBool();
    const bool minimized = m_window->property("minimized").toBool();
    if (minimized != m_windowMinimized) {
        // Stored before handle() emits, so a slot that causes another read does not report the
        // same change again.
        m_windowMinimized = minimized;
        handle(minimized ? WindowLifecycleEvent::minimized : WindowLifecycleEvent::restored);
    }
    if (shown != m_windowShown) {
        m_windowShown = shown;
        handle(shown ? WindowLifecycleEvent::shown : WindowLifecycleEvent::hidden);
    }
}

void AppLifecycleSource::rebaseWakeCheck() {
    m_lastWallMs = m_parts.clock->nowMicroseconds() / 1000;
    m_lastMonotonicMs = m_parts.monotonicMilliseconds();
}

void AppLifecycleSource::checkWake() {
    if (!m_sleepListened)
        watchSleepSignal();
    const std::int64_t wall = m_parts.clock->nowMicroseconds() / 1000;
    const std::int64_t monotonic = m_parts.monotonicMilliseconds();
    // The difference between the two clocks' advances since the last reading: if the wall clock
    // moved 65000 ms and the monotonic one 5000 ms, the drift is 60000 ms, logged as 60 s. Both
    // baselines then move on, so small drifts do not add up over many ticks.
    const std::int64_t drift = (wall - m_lastWallMs) - (monotonic - m_lastMonotonicMs);
    m_lastWallMs = wall;
    m_lastMonotonicMs = monotonic;
    // The absolute value means that a wall clock set back far enough counts as a wake too.
    if (std::llabs(drift) > std::chrono::milliseconds(wakeJump).count()) {
        logLine(QStringLiteral("[AppLifecycle] The wall clock moved %1 s past the monotonic one: a wake")
                    .arg(drift / 1000));
        m_sleepAnnounced = false;
        handle(WindowLifecycleEvent::woke);
    }
}

void AppLifecycleSource::watchSleepSignal() {
    if (m_sleepListened)
        return;
    // Set before the bus is checked, so there is a single attempt; without a bus, later ticks rely
    // on the clocks alone.
    m_sleepListened = true;
    QDBusConnection bus = m_parts.sleepBus ? *m_parts.sleepBus : QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // Without logind the match simply never fires; the clock check stays.
    bus.connect(kLogind, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

// logind sends true before the sleep and false after it.
void AppLifecycleSource::onPrepareForSleep(bool sleeping) {
    if (sleeping) {
        m_sleepAnnounced = true;
        handle(WindowLifecycleEvent::sleeping);
        return;
    }
    // The clock check may have seen this wake first: one wake, one resume.
    if (!std::exchange(m_sleepAnnounced, false))
        return;
    handle(WindowLifecycleEvent::woke);
}

} // namespace korvella
