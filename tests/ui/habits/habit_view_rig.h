/*
 * Builds the common ground for widget tests of habit views. startWith fills the fake repository,
 * creates a container whose habit providers are overridden with test doubles, and then creates the
 * window that views are placed in. A test calls startWith before show, since show uses that
 * window, then drives the view with click, settle or run. Outcomes are read back from the
 * repository, the navigator or toastText.
 */
#pragma once

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/habits/habit_actions.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_habit_repository.h"
#include "support/manual_frame_time.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

namespace korvella::test {

// Habit views in a shown window over a fake habit server, a fixed clock and day, manual timers and a
// recording navigator. Frames advance by hand (ManualFrameTime).
class HabitViewTest : public korvella::testing::ManualFrameTime {
protected:
    void TearDown() override {
        // The window goes first because it takes its child views with it while the container they
        // were given still exists.
        window.reset();
        container.reset();
        korvella::testing::ManualFrameTime::TearDown();
    }

    // The container, with `habits` on the server and loaded into the list (unless the first read is to fail).
    void startWith(QList<Habit> habits, bool load = true) {
        repo->habits = std::move(habits);
        repo->today = today;
        // The day is copied into the override here, so changing `today` after startWith reaches
        // neither this provider nor the repository.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            habitRepositoryProvider.overrideWithValue(std::static_pointer_cast<HabitRepository>(repo)),
            habitClockProvider.overrideWithValue(&clock), habitTimersProvider.overrideWithValue(&timers),
            todayAnchorProvider.overrideWith([day = today](Ref&) { return day; })});
        // The callbacks are empty: what matters is that the subscriptions are held in members
        // after this function returns.
        toasts = container->listen(toastProvider, [](const auto&) {});
        list = container->listen(habitsProvider, [](const auto&) {});
        if (load)
            runSync(container->future(habitsProvider));
        window = std::make_unique<QWidget>();
        window->resize(720, 900);
        setProviderScope(window.get(), *container);
    }
    void setTracking(bool on) {
        container->read(habitTrackingProvider.notifier()).setState(on);
        settle();
    }
    void show(QWidget* view) {
        view->setGeometry(window->rect());
        window->show();
        settle();
    }
    // Moves frame time by 20 per round, so the default is 120 in total. The manual timers stand
    // still here; use run when a timer has to fire.
    void settle(int frames = 6) {
        for (int i = 0; i < frames; ++i) {
            QCoreApplication::processEvents();
            container->flush();
            advance(20);
        }
    }
    // Lets the timers and the frames run for `ms`.
    void run(int ms) {
        // Whole steps of 20 only: run(50) moves the timers by 60. The settle at the end adds
        // frames but no timer time.
        for (int t = 0; t < ms; t += 20) {
            timers.advance(std::chrono::milliseconds(20));
            advance(20);
            QCoreApplication::processEvents();
            container->flush();
        }
        settle();
    }
    std::optional<QString> toastText() {
        const auto& toast = container->read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }
    static void click(QWidget* w, QPoint at) {
        // Both events go straight to `w`, with no hit test, so a widget covered by another one
        // still receives them.
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }
    static void click(QWidget* w) { click(w, w->rect().center()); }

    Date today = Date::fromYmd(2026, 3, 10);
    // Has to fall on the same day as `today`, as the views get the two from separate providers.
    ManualClock clock{DateTime::utc(2026, 3, 10, 9)};
    ManualTimers timers;
    std::shared_ptr<FakeHabitRepository> repo = std::make_shared<FakeHabitRepository>();
    std::unique_ptr<ProviderContainer> container;
    RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    Subscription toasts;
    Subscription list;
};

} // namespace korvella::test
