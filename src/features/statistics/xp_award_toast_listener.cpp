/*
 * Turns a pending XP award into a delayed toast. The listener watches the pending award; a new one
 * starts a timer, and when that fires the toast is shown and the pending state is cleared. If
 * announcements are off, the award is cleared at once without a toast.
 */
#include "features/statistics/xp_award_toast_listener.h"

#include "core/async/timers.h"
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_mutations.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/sidebar/route_navigator.h"

#include <QWidget>

#include <chrono>

namespace korvella {
namespace {

constexpr std::chrono::milliseconds kXpAwardToastDelay{1500};
constexpr std::chrono::milliseconds kXpAwardToastDuration{5000};

} // namespace

// A level-up wins over achievements, and of several new achievements just the first is named. An
// empty result means there is nothing to announce.
std::optional<QString> xpAwardToastText(const XpAwardResult& award) {
    if (award.leveledUp())
        return QStringLiteral("Level up! You're now ") + award.levelName();
    if (award.newAchievements().isEmpty())
        return std::nullopt;
    const Achievement& first = award.newAchievements().first();
    return first.name() + QStringLiteral(" \u2014 ") + first.description();
}

XpAwardToastListener::XpAwardToastListener(ProviderContainer& container, RouteNavigator* navigator, QWidget* window)
    : QObject(window)
    , m_container(container)
    , m_navigator(navigator) {
    // The empty value is skipped, so clearing the pending award below starts no new timer.
    m_subscription = m_container.listen(pendingXpAwardProvider, [this](const std::optional<XpAwardResult>& award) {
        if (award)
            schedule(*award);
    });
}

XpAwardToastListener::~XpAwardToastListener() = default;

// The switch is read here, before the wait, and not again when the timer fires.
void XpAwardToastListener::schedule(const XpAwardResult& award) {
    if (!m_container.read(xpAwardsAnnouncedProvider)) {
        m_container.read(pendingXpAwardProvider.notifier()).setState(std::nullopt);
        return;
    }
    const quint64 id = m_nextTimerId++;
    auto timer = m_container.read(xpAwardTimersProvider)->createTimer([this, id, award] { fire(id, award); });
    Timer* started = timer.get();
    // The map takes ownership, so the raw pointer is taken before the move empties `timer`.
    m_timers.emplace(id, std::move(timer));
    started->start(kXpAwardToastDelay);
}

void XpAwardToastListener::fire(quint64 timerId, const XpAwardResult& award) {
    if (const std::optional<QString> text = xpAwardToastText(award)) {
        RouteNavigator* navigator = m_navigator;
        m_container.read(toastProvider.notifier())
            .show(Toast(*text, ToastTone::success, ToastAction::view([navigator] {
                if (navigator)
                    navigator->push(QStringLiteral("/statistics"));
            }),
                        kXpAwardToastDuration));
    }
    // The award is cleared even when it had no text to show.
    m_container.read(pendingXpAwardProvider.notifier()).setState(std::nullopt);
    // Erasing comes last because it can destroy the timer's callback, which holds the `award` this
    // method refers to.
    m_timers.erase(timerId);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// `extern` is needed because a namespace-level const is otherwise local to its source file.
extern const Provider<bool> xpAwardsAnnouncedProvider =
    Provider<bool>([](Ref& ref) { return ref.watch(orvaneEnabledProvider); });

extern const Provider<TimerFactory*> xpAwardTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
