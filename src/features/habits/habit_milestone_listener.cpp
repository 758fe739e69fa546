/*
 * Watches the milestone provider and turns each recorded milestone into a delayed toast.
 * `schedule` stores a timer under a fresh id, and `fire` shows the toast, empties the provider and
 * drops that timer.
 */
#include "features/habits/habit_milestone_listener.h"

#include "core/async/timers.h"
#include "core/state/provider_container.h"
#include "shared/components/overlay/toast_channel.h"

#include <QWidget>

#include <chrono>

namespace korvella {
namespace {

constexpr std::chrono::milliseconds kMilestoneToastDelay{1500};

} // namespace

HabitMilestoneListener::HabitMilestoneListener(ProviderContainer& container, QWidget* window)
    : QObject(window)
    , m_container(container) {
    m_subscription = m_container.listen(habitMilestoneProvider, [this](const std::optional<HabitMilestone>& milestone) {
        // `fire` sets the provider back to none, and that change must not start another timer.
        if (milestone)
            schedule(*milestone);
    });
}

HabitMilestoneListener::~HabitMilestoneListener() = default;

void HabitMilestoneListener::schedule(const HabitMilestone& milestone) {
    const quint64 id = m_nextTimerId++;
    auto timer = m_container.read(habitTimersProvider)->createTimer([this, id, milestone] { fire(id, milestone); });
    // Taken before the move, which leaves `timer` empty; the map then owns the timer for the whole
    // pause.
    Timer* started = timer.get();
    m_timers.emplace(id, std::move(timer));
    started->start(kMilestoneToastDelay);
}

void HabitMilestoneListener::fire(quint64 timerId, const HabitMilestone& milestone) {
    showToast(m_container, milestoneMessage(milestone.milestone, milestone.periodWord, milestone.title),
              ToastTone::success);
    m_container.read(habitMilestoneProvider.notifier()).set(std::nullopt);
    // Comes last, because `milestone` refers to the copy held by this timer's callback.
    m_timers.erase(timerId);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> habitTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
