// A task completion's award is announced 1.5 s after it arrives, for 5 s, and cleared; with gamification off it is
// cleared at once and nothing shows; a listener gone before the pause ends shows nothing and leaves the award.
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "features/statistics/level_up_listener.h"
#include "features/tasks/task_mutations.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/sidebar/route_navigator.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Only the name and the description reach the announced text, joined by a dash. earned_at stays
// null although earned is true, so no case here depends on a date.
Json levelUpAchievement(const char* key, const char* name, const char* description) {
    return Json{{"key", key},          {"name", name},           {"description", description},
                {"category", "tasks"}, {"icon", "emoji_events"}, {"earned", true},
                {"earned_at", nullptr}};
}

// The award is built through fromJson, so these tests rely on the parser's key names as well. The
// XP figures are the same in every award; only the level flag, the level name and the achievements
// vary.
XpAwardResult levelUpAward(bool leveledUp, const char* level, Json achievements = Json::array()) {
    return XpAwardResult::fromJson(Json{{"xp_earned", 15},
                                        {"total_xp", 515},
                                        {"level", 3},
                                        {"level_name", level},
                                        {"leveled_up", leveledUp},
                                        {"new_achievements", std::move(achievements)}});
}

// Records push alone, as "push <location>". The other moves are swallowed, so a listener that used
// go or replace would leave the list empty and fail the comparison.
struct LevelUpRoutes final : RouteNavigator {
    QStringList went;
    void go(const QString&) override {}
    void push(const QString& location) override { went << QStringLiteral("push ") + location; }
    void replace(const QString&) override {}
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return {}; }
};

// One row of the table. An empty toast means that nothing may be shown at all, and pendingAfter
// tells whether the award must still be in its provider at the end.
struct LevelUpCase {
    const char* label;
    bool orvaneOn;
    bool unmountedDuringPause;
    XpAwardResult award;
    std::optional<QString> toast; // the one toast's message, if any
    bool pendingAfter;
};

TEST(LevelUpListener, AnnouncesTheLevelOrTheFirstAchievementOnce) {
    const Json two = Json::array({levelUpAchievement("a1", "First Steps", "Complete your first task"),
                                  levelUpAchievement("a2", "On a Roll", "A three-day streak")});
    const Json three = Json::array({levelUpAchievement("a1", "First Steps", "Complete your first task"),
                                    levelUpAchievement("a2", "On a Roll", "A three-day streak"),
                                    levelUpAchievement("a3", "Early Bird", "Before 8 in the morning")});
    // The rows fix the precedence: the switch beats everything, a level-up beats its two
    // achievements, and without a level-up the first of three achievements speaks alone.
    const LevelUpCase cases[] = {
        {"gamification off", false, false, levelUpAward(true, "Sprout", two), std::nullopt, false},
        {"a level-up with two achievements", true, false, levelUpAward(true, "Sprout", two),
         QStringLiteral("Level up! You're now Sprout"), false},
        {"three achievements, no level-up", true, false, levelUpAward(false, "Sprout", three),
         QStringLiteral("First Steps \u2014 Complete your first task"), false},
        {"neither", true, false, levelUpAward(false, "Sprout"), std::nullopt, false},
        {"unmounted during the pause", true, true, levelUpAward(true, "Tree"), std::nullopt, true},
    };
    for (const LevelUpCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, so no toast or award carries over. The timers and the navigator
        // are declared before the container and the listener that point to them, and are therefore
        // destroyed after them.
        ManualTimers timers;
        LevelUpRoutes navigator;
        ProviderContainer container(
            std::vector<ProviderOverride>{levelUpTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
                                          levelUpsAnnouncedProvider.overrideWithValue(c.orvaneOn)});
        auto listener = std::make_unique<LevelUpListener>(container, &navigator, nullptr);
        QStringList shown;
        // The subscription is kept in a variable for the whole row. Empty values are skipped, so a
        // toast being cleared does not count as one shown.
        auto toasts = container.listen(toastProvider, [&shown](const std::optional<Toast>& toast) {
            if (toast)
                shown << toast->message();
        });

        container.read(pendingXpAwardProvider.notifier()).setState(c.award);
        container.flush();
        // Checked before the clock moves, so the award has to go without the help of any timer.
        if (!c.orvaneOn) {
            EXPECT_FALSE(container.read(pendingXpAwardProvider)) << "dropped at once";
        }
        // 1499 ms and then 1 ms bracket the limit of 1500 ms: the first step must show nothing,
        // the second must announce.
        timers.advance(std::chrono::milliseconds(1499));
        container.flush();
        EXPECT_TRUE(shown.isEmpty()) << "nothing before 1.5 s";
        // Destroys the listener with 1 ms of the pause left, so the advance below reaches the due
        // time with no listener there.
        if (c.unmountedDuringPause)
            listener.reset();
        timers.advance(std::chrono::milliseconds(1));
        container.flush();

        EXPECT_EQ(shown, c.toast ? QStringList{*c.toast} : QStringList{});
        // After an announcement the award must be gone; only the row with the destroyed listener
        // expects it to remain.
        EXPECT_EQ(container.read(pendingXpAwardProvider).has_value(), c.pendingAfter);
        if (c.toast) {
            const std::optional<Toast> toast = container.read(toastProvider);
            ASSERT_TRUE(toast);
            EXPECT_EQ(toast->tone(), ToastTone::success);
            EXPECT_EQ(toast->duration(), std::chrono::milliseconds(5000));
            ASSERT_EQ(toast->action().kind(), ToastAction::Kind::view);
            // Runs the action's callback directly in place of a press and expects one push to the
            // statistics route.
            toast->action().callback()();
            EXPECT_EQ(navigator.went, QStringList{"push /statistics"});
        }
    }
}

// Two awards in a row are two toasts, even with the same text.
TEST(LevelUpListener, EachAwardIsItsOwnToast) {
    ManualTimers timers;
    LevelUpRoutes navigator;
    ProviderContainer container(
        std::vector<ProviderOverride>{levelUpTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
                                      levelUpsAnnouncedProvider.overrideWithValue(true)});
    LevelUpListener listener(container, &navigator, nullptr);
    std::vector<std::uint64_t> ids;
    auto toasts = container.listen(toastProvider, [&ids](const std::optional<Toast>& toast) {
        if (toast)
            ids.push_back(toast->id());
    });
    // The second award is set only after the first pause has run out in full, so the two pauses do
    // not overlap.
    for (int i = 0; i < 2; ++i) {
        container.read(pendingXpAwardProvider.notifier()).setState(levelUpAward(true, "Sprout"));
        container.flush();
        timers.advance(std::chrono::milliseconds(1500));
        container.flush();
    }
    // The ids are compared because the texts are equal. The size is asserted first, since the next
    // check reads both elements.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

} // namespace
} // namespace korvella
