// The palette's Create Task opens quick add preset from the page it was opened on; Create Note makes a note
// and opens it.
#include "app/app_router.h"
#include "app/shell/command_palette.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "support/manual_time.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/scratch_pad_view_rig.h"
#include "support/shell_fakes.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(PaletteCreateTask, PresetsComeFromTheLocation) {
    // Declared before the container because the overrides hand out pointers to this clock and
    // these timers, which must live longer than their users.
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    QList<QuickAddPresets> opened;
    test::ShellContainer s(QStringLiteral("u1"),
                           {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                            taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                            quickAddHandlerProvider.overrideWithValue(QuickAddHandler(
                                [&opened](QWidget*, const QuickAddPresets& presets) { opened << presets; }))});
    QWidget window;
    // Read from the same container that serves the hook, so the expected date follows the fixed
    // clock and not the machine's.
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
        // Emptied for each location, so the count of 1 below belongs to this case alone.
        opened.clear();
        const CommandPaletteHooks hooks = s.container->read(commandPaletteHooksProvider);
        ASSERT_TRUE(hooks.createTask);
        // The location is passed in as text and the router is not moved, so the presets can come
        // only from this argument.
        hooks.createTask(*s.container, &window, QString::fromLatin1(c.location));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.presets);
    }
}

TEST(PaletteCreateNote, MakesAnUntitledNoteInNoPlaceAndOpensItsPage) {
    test::ManualTime time{DateTime::utc(2026, 3, 8, 12)};
    // The test keeps a share of the object that also serves as the note repository, so it can read
    // the recorded creates and queue failures.
    auto server = std::make_shared<test::ScratchPadViewServer>(test::noteFixture(QStringLiteral("pad"), QString()));
    QList<QuickAddPresets> opened;
    test::ShellContainer s(QStringLiteral("u1"),
                           {taskClockProvider.overrideWithValue(static_cast<const Clock*>(&time.clock)),
                            taskTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&time.timers)),
                            noteRepositoryProvider.overrideWithValue(std::static_pointer_cast<NoteRepository>(server)),
                            quickAddHandlerProvider.overrideWithValue(QuickAddHandler(
                                [&opened](QWidget*, const QuickAddPresets& presets) { opened << presets; }))});
    // The controller is awaited before its notifier is told to complete, and both finish before
    // any navigation.
    runSync(s.container->future(onboardingControllerProvider));
    runSync(s.container->read(onboardingControllerProvider.notifier()).complete());
    AppRouter& router = *s.container->read(appRouterProvider);
    // Even on a project's page the note goes nowhere in particular, and quick add stays shut.
    router.go(QStringLiteral("/projects/p1"));
    // Held by a unique pointer because the test destroys the window partway through.
    auto window = std::make_unique<QWidget>();
    const CommandPaletteHooks hooks = s.container->read(commandPaletteHooksProvider);
    ASSERT_TRUE(hooks.createNote);
    hooks.createNote(*s.container, window.get(), QStringLiteral("/projects/p1"));
    // The note is created asynchronously, so the test waits for the move to a note page before it
    // looks at the request.
    ASSERT_TRUE(test::pumpUntil([&] { return router.location().startsWith(QStringLiteral("/notes/")); }));

    ASSERT_EQ(server->creates.size(), 1);
    const CreateNoteRequest& sent = server->creates.first();
    EXPECT_EQ(sent.title(), QStringLiteral("Untitled"));
    EXPECT_FALSE(sent.isPinned());
    EXPECT_FALSE(sent.areaId());
    EXPECT_FALSE(sent.projectId());
    EXPECT_FALSE(sent.content());
    ASSERT_TRUE(sent.id());
    // The page address must use the id sent in the request, which ties the opened page to this
    // very note.
    EXPECT_EQ(router.location(), QStringLiteral("/notes/") + *sent.id());
    EXPECT_TRUE(opened.isEmpty());

    // A refused create opens nothing; with the window gone a made note opens nothing either.
    router.go(QStringLiteral("/notes"));
    // One entry is queued, meant for the next create; the one after it is expected to succeed.
    server->createFailures.push_back(true);
    hooks.createNote(*s.container, window.get(), QStringLiteral("/notes"));
    // Success can't be awaited here because the location must not change, so the arrival of the
    // second request is the signal.
    ASSERT_TRUE(test::pumpUntil([&] { return server->creates.size() == 2; }));
    // From here on the hook is called with a null window, and the note must still be sent.
    window.reset();
    hooks.createNote(*s.container, nullptr, QStringLiteral("/notes"));
    ASSERT_TRUE(test::pumpUntil([&] { return server->creates.size() == 3; }));
    // The third request being recorded does not mean its reply has been handled. This gives a
    // late, unwanted navigation the chance to show before the location is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(router.location(), QStringLiteral("/notes"));
}

} // namespace
} // namespace korvella
