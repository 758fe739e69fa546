// The palette's Create Task and Create Note open quick add preset from the page they were opened on.
#include "app/shell/command_palette.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "support/manual_time.h"
#include "support/shell_fakes.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(PaletteCreateTask, PresetsComeFromTheLocation) {
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    QList<QuickAddPresets> opened;
    test::ShellContainer s(QStringLiteral("u1"),
                           {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                            taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                            quickAddHandlerProvider.overrideWithValue(QuickAddHandler(
                                [&opened](QWidget*, const QuickAddPresets& presets) { opened << presets; }))});
    QWidget window;
    const Date today = s.container->read(todayAnchorProvider);
    struct Case {
        const char* location;
        QuickAddPresets presets;
    };
    const Case cases[] = {
        {"/tasks/inbox", {}},
        {"/tasks/today", {.date = today}},
        {"/projects/p1", {.projectId = QStringLiteral("p1")}},
        {"/areas/a1", {.areaId = QStringLiteral("a1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        opened.clear();
        const CommandPaletteHooks hooks = s.container->read(commandPaletteHooksProvider);
        ASSERT_TRUE(hooks.createTask);
        hooks.createTask(*s.container, &window, QString::fromLatin1(c.location));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.presets);
    }
}

TEST(PaletteCreateNote, QuickAddOpensOnItsNoteTabWithThePlaceOfTheLocation) {
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    QList<QuickAddPresets> opened;
    test::ShellContainer s(QStringLiteral("u1"),
                           {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                            taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                            quickAddHandlerProvider.overrideWithValue(QuickAddHandler(
                                [&opened](QWidget*, const QuickAddPresets& presets) { opened << presets; }))});
    QWidget window;
    const QuickAddPresets note{.itemType = QuickAddItemType::note};
    struct Case {
        const char* location;
        QuickAddPresets presets;
    };
    // A day list's date means nothing to a note.
    const Case cases[] = {
        {"/notes", note},
        {"/tasks/today", note},
        {"/projects/p1", {.projectId = QStringLiteral("p1"), .itemType = QuickAddItemType::note}},
        {"/areas/a1", {.areaId = QStringLiteral("a1"), .itemType = QuickAddItemType::note}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        opened.clear();
        const CommandPaletteHooks hooks = s.container->read(commandPaletteHooksProvider);
        ASSERT_TRUE(hooks.createNote);
        hooks.createNote(*s.container, &window, QString::fromLatin1(c.location));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.presets);
    }
}

} // namespace
} // namespace korvella
