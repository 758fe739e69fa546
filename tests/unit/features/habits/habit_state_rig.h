/*
 * Builds the state container the habit tests run against, with a fake repository, clock, timers,
 * day and session overriding the providers. A test constructs the rig, changes the fake repository
 * if it needs other data, then calls load(), which subscribes to the list and waits for its first
 * value. After that moveToDay() and moveToZone() change one input and let the resulting work run,
 * and the small readers look at the container's current state.
 */
#pragma once

#include "core/state/provider_container.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/tasks/task_days.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/fake_habit_repository.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QCoreApplication>

#include <memory>

namespace korvella::test {

// A session signed in as a user of `zone`, fixed for the rig.
class HabitRigSession final : public AuthStateNotifier {
public:
    explicit HabitRigSession(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

// Two calls differ in the timezone alone; the id stays the same, so a zone change is not a change
// of user.
inline AuthState habitRigSignedIn(const char* zone) {
    const Json user = {
        {"id", "u1"},       {"email", "reader@example.com"},        {"display_name", "Reader"},
        {"timezone", zone}, {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    return AuthState::signedIn(User::fromJson(user), QStringLiteral("access"), QStringLiteral("refresh"));
}

// A container whose habits come from a fake server, with a fixed clock, a day the test moves, manual timers
// and a user in Europe/Berlin.
struct HabitStateRig {
    HabitStateRig()
        : repo(std::make_shared<FakeHabitRepository>())
        , container({habitRepositoryProvider.overrideWithValue(std::static_pointer_cast<HabitRepository>(repo)),
                     habitClockProvider.overrideWithValue(&clock), habitTimersProvider.overrideWithValue(&timers),
                     todayAnchorProvider.overrideWith([day = today](Ref&) { return *day; }),
                     authStateProvider.overrideWith(
                         [] { return std::make_shared<HabitRigSession>(habitRigSignedIn("Europe/Berlin")); })}) {
        repo->habits = {makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0),
                        makeHabit(QStringLiteral("b"), QStringLiteral("Run"), 1)};
        repo->today = *today;
        toastSub = container.listen(toastProvider, [](const auto&) {});
    }

    // Subscribes before it waits, so a notice from the first load is counted too; tests compare
    // with a count taken after this call.
    void load() {
        sub = container.listen(habitsProvider, [this](const auto&) { ++notices; });
        runSync(container.future(habitsProvider));
        settle();
    }
    void settle() {
        // Work handled in one round may post events for the next, hence more than one round before
        // the flush.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        container.flush();
    }
    // The fake server's day moves before the invalidate, so a reload started by the new day is
    // answered for that day. The clock stays where it is.
    void moveToDay(Date day) {
        *today = day;
        repo->today = day;
        container.invalidate(todayAnchorProvider);
        settle();
    }
    void moveToZone(const char* zone) {
        container.read(authStateProvider.notifier()).setState(habitRigSignedIn(zone));
        settle();
    }

    HabitsNotifier& list() { return container.read(habitsProvider.notifier()); }
    HabitMutations& mutations() { return container.read(habitMutationsProvider.notifier()); }
    std::optional<Habit> listed(const QString& id) { return list().habitById(id); }
    QStringList listedIds() {
        QStringList ids;
        for (const Habit& habit : list().currentList())
            ids << habit.id();
        return ids;
    }
    std::optional<QString> toastText() {
        const auto& toast = container.read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }
    // Presses the current toast's button.
    void pressToastAction() {
        const auto& toast = container.read(toastProvider);
        if (toast && toast->action().callback())
            toast->action().callback()();
    }

    // The override of todayAnchorProvider holds a copy of this pointer, so writing through it
    // changes what the provider's next build returns.
    std::shared_ptr<Date> today = std::make_shared<Date>(Date::fromYmd(2026, 3, 10));
    // The container is given the addresses of the clock and the timers, so both are declared
    // before it and destroyed after it.
    ManualClock clock{DateTime::utc(2026, 3, 10, 9)};
    ManualTimers timers;
    std::shared_ptr<FakeHabitRepository> repo;
    ProviderContainer container;
    // Declared after the container, so both subscriptions are released before it goes.
    Subscription sub;
    Subscription toastSub;
    int notices = 0;
};

} // namespace korvella::test
