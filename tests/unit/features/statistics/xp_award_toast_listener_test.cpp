// A completion's award is announced 1.5 s after it arrives, for 5 s, and cleared; with gamification off it is
// cleared at once and nothing shows.
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/statistics/xp_award_toast_listener.h"
#include "features/tasks/task_mutations.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/sidebar/route_navigator.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// The name doubles as the key, so achievements built with different names also differ in key. An
// omitted description stays in the JSON as an empty string.
Json achievement(const char* name, const char* description = "") {
    return Json{{"key", name},         {"name", name},   {"description", description},
                {"category", "tasks"}, {"icon", "star"}, {"earned", true}};
}

// Builds the award through fromJson, so the keys here have to be the ones it reads. The level name
// is set even when leveledUp is false, which lets the cases show that a level name alone produces
// no text.
XpAwardResult award(bool leveledUp, const char* level, Json achievements = Json::array()) {
    return XpAwardResult::fromJson(Json{{"xp_earned", 10},
                                        {"total_xp", 110},
                                        {"level", 2},
                                        {"level_name", level},
                                        {"leveled_up", leveledUp},
                                        {"new_achievements", std::move(achievements)}});
}

// Records pushes only. A location opened through go or replace would leave the list empty and fail
// the check on the view action.
struct PushedRoutes final : RouteNavigator {
    QStringList went;
    void go(const QString&) override {}
    void push(const QString& location) override { went << QStringLiteral("push ") + location; }
    void replace(const QString&) override {}
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
};

TEST(XpAwardToasts, TheTextNamesTheLevelOrTheFirstAchievement) {
    const struct {
        const char* label;
        XpAwardResult award;
        // No value means there is nothing to announce. The first case carries both a level-up and
        // an achievement and expects only the level text, so the level-up wins.
        std::optional<QString> text;
    } cases[] = {
        {"a level-up", award(true, "Sprout", Json::array({achievement("N", "D")})),
         QStringLiteral("Level up! You're now Sprout")},
        {"the first achievement only",
         award(false, "Sprout", Json::array({achievement("N", "D"), achievement("Other")})),
         QStringLiteral("N \u2014 D")},
        {"neither", award(false, "Sprout"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xpAwardToastText(c.award), c.text) << c.label;
}

class XpAwardListening : public ::testing::Test {
protected:
    std::optional<Toast> toast() { return container->read(toastProvider); }
    // Flushes before returning, so the container's outstanding work is done before a test moves
    // the timers and the pause is measured from the arrival.
    void arrive(const XpAwardResult& a) {
        container->read(pendingXpAwardProvider.notifier()).setState(a);
        container->flush();
    }
    // Has to run before toast() or arrive(), as both go through the container it creates. The
    // listener is built last because it takes that container by reference.
    void start(bool announced) {
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{xpAwardTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
                                          xpAwardsAnnouncedProvider.overrideWithValue(announced)});
        listener = std::make_unique<XpAwardToastListener>(*container, &navigator, nullptr);
    }

    // Members are destroyed in reverse order: the listener goes first, then the container, and
    // only then the navigator and timers they were given pointers to. Keep that order when adding
    // members.
    ManualTimers timers;
    PushedRoutes navigator;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<XpAwardToastListener> listener;
};

TEST_F(XpAwardListening, ALevelUpShowsLaterForFiveSecondsWithViewAndIsCleared) {
    start(true);
    arrive(award(true, "Sprout"));
    // 1499 ms and then 1 ms more pin the pause at exactly 1500 ms from both sides.
    timers.advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(toast());
    timers.advance(std::chrono::milliseconds(1));
    // Stops the test here if there is no toast, since the lines below dereference it.
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->message(), QStringLiteral("Level up! You're now Sprout"));
    EXPECT_EQ(toast()->tone(), ToastTone::success);
    EXPECT_EQ(toast()->duration(), std::chrono::milliseconds(5000));
    ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::view);
    // Runs the action by hand, as choosing it in the toast would.
    toast()->action().callback()();
    EXPECT_EQ(navigator.went, QStringList{"push /statistics"});
    EXPECT_FALSE(container->read(pendingXpAwardProvider));

    // An award with nothing to say is cleared without a toast.
    container->read(toastProvider.notifier()).dismiss();
    arrive(award(false, "Sprout"));
    // Lets the full pause pass, so a missing toast can't merely mean that it was too early.
    timers.advance(std::chrono::milliseconds(1500));
    EXPECT_FALSE(toast());
    EXPECT_FALSE(container->read(pendingXpAwardProvider));

    // Gone before the pause ends: nothing shows and the award stays.
    arrive(award(true, "Tree"));
    // Destroys only the listener, in the middle of the pause. The container lives on, so the
    // pending award can still be read afterwards.
    listener.reset();
    timers.advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(toast());
    EXPECT_TRUE(container->read(pendingXpAwardProvider));
}

TEST_F(XpAwardListening, WithGamificationOffAnAwardIsClearedAtOnce) {
    start(false);
    arrive(award(true, "Sprout"));
    // Checked before the timers move: the award is already gone when arrive() returns, without
    // waiting for the pause.
    EXPECT_FALSE(container->read(pendingXpAwardProvider));
    timers.advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(toast());
}

} // namespace
} // namespace korvella
