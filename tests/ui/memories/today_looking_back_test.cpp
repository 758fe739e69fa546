/*
 * Runs the Today screen with the real looking-back bar in its list slot and follows the bar from
 * its arrival to its removal. The rig supplies one task, a fixed date and a recording memory
 * repository. Screen work runs on the event loop, so the test pumps events until a condition holds
 * instead of reading it at once.
 */
#include "core/async/detached.h"
#include "features/memories/looking_back_bar.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/today_screen.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "shared/components/layout/visibility_watcher.h"
#include "shared/components/list/virtual_list_view.h"
#include "support/looking_back_view_rig.h"
#include "support/machine_zone.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/task_view_rig.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Work done in one round can queue more for the next, such as a layout after a data change, so
// several rounds are run.
void settleToday() {
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// Today's list with the real bar in its slot, over the rig's memory calls.
struct TodayLookingBackRig {
    TodayLookingBackRig()
        : tasks({test::makeTask(QStringLiteral("a"))}, {}, DateTime::utc(2026, 3, 9, 12),
                {memoryRepositoryProvider.overrideWithValue(std::static_pointer_cast<MemoryRepository>(repository)),
                 memoryCrashReportProvider.overrideWithValue(MemoryCrashReport())}) {
        // Set before open(), since the screen asks this hook for the slot's widget.
        tasks.container.read(listSlotHooksProvider)->lookingBackBar = [this](ProviderContainer& c,
                                                                             QWidget* parent) -> QWidget* {
            return new LookingBackBar(c, &navigator, parent);
        };
    }
    std::unique_ptr<TodayScreen> open() {
        auto screen = std::make_unique<TodayScreen>(tasks.container, &navigator);
        screen->resize(480, 800);
        screen->show();
        settleToday();
        return screen;
    }
    // Null while the slot has no row, no widget or no bar yet, so a test can poll it.
    LookingBackBar* bar(TodayScreen& screen) {
        const int row = screen.model()->indexOfKey(QStringLiteral("slot:looking-back"));
        QWidget* widget = row < 0 ? nullptr : screen.list()->widgetForRow(row);
        return widget ? widget->findChild<LookingBackBar*>() : nullptr;
    }
    int barRowHeight(TodayScreen& screen) {
        return screen.list()->rowRect(screen.model()->indexOfKey(QStringLiteral("slot:looking-back"))).height();
    }

    // Members are built in this order: the zone is set before the task rig exists, and the
    // repository is ready for the rig's overrides.
    ScopedLocalZone zone{QByteArrayLiteral("UTC")};
    std::shared_ptr<test::ViewMemoryRepository> repository = std::make_shared<test::ViewMemoryRepository>();
    test::RecordingNavigator navigator;
    test::TaskViewRig tasks;
};

TEST(TodayLookingBack, TheBarShowsInTodaysListIsSeenOnScreenAndLeavesWithItsMemory) {
    TodayLookingBackRig rig;
    auto screen = rig.open();
    ASSERT_TRUE(test::pumpUntil([&] {
        LookingBackBar* bar = rig.bar(*screen);
        return bar && bar->memory().has_value();
    }));
    settleToday();
    EXPECT_EQ(rig.barRowHeight(*screen), 44);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.repository->calls.contains(QStringLiteral("seen m1")); }))
        << "the bar at the top of the list is on screen";
    EXPECT_EQ(rig.bar(*screen)->watcher()->visibleFraction(), 1.0);

    // Hiding runs detached, so the test waits for its effect: the row's height falls from 44 to 0.
    detach(rig.tasks.container.read(todayMemoryProvider.notifier()).hideMemory(), QStringLiteral("[test]"));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.barRowHeight(*screen) == 0; })) << "no memory, no room";
}

} // namespace
} // namespace korvella
