/*
 * Checks how shortcut presses, tray clicks and app state travel through AppDesktop. The fake
 * backends play the user: a press or click passes through QuickCaptureService to AppDesktop, which
 * raises the quick-add trigger, toggles the scratch pad pop-out or starts the quit. Opening,
 * closing and quitting finish later on the event loop, so tests pump until the expected state is
 * reached before they check the rest. The window host records the windows and the messages sent to
 * them, which makes the order of the steps visible.
 */
#include "app/desktop/app_desktop.h"
#include "app/hotkey_presets.h"
#include "core/platform/fake_multi_window_host.h"
#include "core/services/quick_capture_service.h"
#include "core/services/secondary_windows.h"
#include "core/services/service_providers.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_lists.h"
#include "shared/utils/quit_saves.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/memory_queue_storage.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The root view's desktop side over fake shortcuts, tray and window host.
struct AppDesktopRig {
    // The rig keeps its own share of both backends, so a test can press and click on the same
    // objects that the services listen to.
    std::shared_ptr<test::FakeHotkeyBackend> keys = std::make_shared<test::FakeHotkeyBackend>();
    std::shared_ptr<test::FakeTrayBackend> trayBackend = std::make_shared<test::FakeTrayBackend>();
    std::shared_ptr<QuickCaptureService> quickCapture = std::make_shared<QuickCaptureService>(
        std::make_shared<HotkeyService>(keys), std::make_shared<TrayService>(trayBackend));
    std::shared_ptr<FakeMultiWindowHost> host = std::make_shared<FakeMultiWindowHost>();
    std::shared_ptr<OfflineQueueService> queue =
        std::make_shared<OfflineQueueService>(std::make_unique<test::MemoryQueueStorage>());
    test::ShellContainer shell;
    QWidget window;
    // Declared last and so destroyed first, while the container and the window it was given still
    // exist.
    std::unique_ptr<AppDesktop> desktop;

    // An empty user means signed out. The shortcuts are registered to the end before AppDesktop is
    // built, using the first preset of each list, which is why the tests press exactly those.
    explicit AppDesktopRig(QString user = QStringLiteral("u1"))
        : shell(std::move(user), {quickCaptureServiceProvider.overrideWithValue(quickCapture),
                                  multiWindowHostProvider.overrideWithValue(std::shared_ptr<MultiWindowHost>(host)),
                                  todayCountProvider.overrideWithValue(qsizetype(3)),
                                  offlineQueueServiceProvider.overrideWithValue(queue)}) {
        runSync(quickCapture->initialize(createTaskHotkeyPresets().first(), true, scratchPadHotkeyPresets().first()));
        desktop = std::make_unique<AppDesktop>(*shell.container, &window, nullptr);
    }
    void press(const HotkeyPreset& preset) { keys->press(preset.physicalKey, preset.modifiers); }
    // The trigger is a counter, so two requests read as 2 and are not merged into one.
    int quickAdds() { return shell.container->read(quickAddTaskTriggerProvider); }
};

TEST(AppDesktop, TheCreateTaskShortcutAndTheTrayAskForQuickAddOnlyWhileSignedIn) {
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        AppDesktopRig rig(signedIn ? QStringLiteral("u1") : QString());
        rig.press(createTaskHotkeyPresets().first());
        rig.trayBackend->click(QStringLiteral("quick_add_task"));
        // The shortcut and the tray entry count once each, which gives 2. Signed out, both must be
        // ignored, although the shortcut and the tray are set up the same way.
        EXPECT_EQ(rig.quickAdds(), signedIn ? 2 : 0);
    }
}

TEST(AppDesktop, TheScratchPadShortcutTogglesThePopOut) {
    AppDesktopRig rig;
    rig.press(scratchPadHotkeyPresets().first());
    ASSERT_TRUE(test::pumpUntil([&] { return rig.host->windows.size() == 1; }, 5000));
    const auto args = SecondaryWindowArgs::parse(rig.host->windows.first().windowArgument);
    ASSERT_TRUE(args);
    EXPECT_TRUE(args->alwaysOnTop);
    // The tray entry acts on the same pop-out as the shortcut, so with one window open this click
    // closes it instead of opening a second.
    rig.trayBackend->click(QStringLiteral("scratch_pad"));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.host->windows.isEmpty(); }, 5000));
    ASSERT_FALSE(rig.host->invocations.isEmpty());
    // Closing is a message sent to the pop-out through the host, so the last invocation tells how
    // the window went away.
    EXPECT_EQ(rig.host->invocations.last().method, QStringLiteral("korvella_close"));
}

TEST(AppDesktop, SignedOutTheScratchPadShortcutDoesNothing) {
    AppDesktopRig rig{QString()};
    rig.press(scratchPadHotkeyPresets().first());
    // The condition never holds, so this simply runs the event loop for 100 ms. A window opened by
    // mistake would appear asynchronously and be missed by an immediate check.
    test::pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(rig.host->windows.isEmpty());
}

TEST(AppDesktop, QuitFromTheTrayClosesThePopOutThenReleasesTheShortcutsOnce) {
    AppDesktopRig rig;
    rig.host->windows << WindowDefinition{QStringLiteral("1"),
                                          SecondaryWindowArgs{QStringLiteral("scratch_pad"), true}.toArgument()};
    // The window was put into the host by hand, so the visibility state has to be set to match, as
    // if the pop-out had been opened in the usual way.
    rig.shell.container->read(scratchPadVisibilityProvider.notifier()).setState(true);
    rig.trayBackend->click(QStringLiteral("quit"));
    // Comes while the first quit is still under way and must join it: a second run would show up
    // as a second close message.
    rig.trayBackend->click(QStringLiteral("quit"));
    // The service stops being initialized when the shortcuts and the tray are released, so the
    // state checked below is that of a finished quit.
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.quickCapture->initialized(); }, 5000));
    EXPECT_FALSE(rig.shell.container->read(scratchPadVisibilityProvider));
    ASSERT_EQ(rig.host->invocations.size(), 1) << "one quit, one close message";
    EXPECT_EQ(rig.host->invocations.first().method, QStringLiteral("korvella_close"));
    EXPECT_TRUE(rig.keys->grabs.isEmpty());
    EXPECT_FALSE(rig.trayBackend->shown);
    EXPECT_TRUE(rig.desktop->appQuit().quitting());
}

// A quit from the tray passes no close of the window, whose saves it would have run: the quit runs them itself,
// before the pop-out is told to close.
TEST(AppDesktop, QuitFromTheTraySendsTheWaitingSavesFirst) {
    AppDesktopRig rig;
    rig.host->windows << WindowDefinition{QStringLiteral("1"),
                                          SecondaryWindowArgs{QStringLiteral("scratch_pad"), true}.toArgument()};
    QStringList order;
    const auto saves = rig.shell.container->read(quitSavesProvider);
    // The save notes how many close messages the host has seen at the moment it runs. 0 here and 1
    // at the end put the save before the close. It captures order and rig by reference, and both
    // are declared earlier, so they outlive the registration.
    QuitSaves::Registration waitingDelete = saves->add([&order, &rig]() -> QCoro::Task<> {
        order << QStringLiteral("delete sent, %1 close messages").arg(rig.host->invocations.size());
        co_return;
    });
    rig.trayBackend->click(QStringLiteral("quit"));
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.quickCapture->initialized(); }, 5000));
    EXPECT_EQ(order, QStringList{QStringLiteral("delete sent, 0 close messages")});
    EXPECT_EQ(rig.host->invocations.size(), 1);
}

TEST(AppDesktop, TheTrayFollowsTheTodayCountAndTheQueue) {
    AppDesktopRig rig;
    rig.desktop->startTrayStatusTracking();
    // The 3 comes from the count that the rig puts in place of todayCountProvider.
    EXPECT_TRUE(rig.desktop->trayTooltip().endsWith(QStringLiteral(" — 3 due")));
    EXPECT_EQ(rig.trayBackend->tooltip, rig.desktop->trayTooltip());
    // Nothing has been put into the in-memory queue, so the icon stands at synced.
    EXPECT_EQ(rig.quickCapture->tray()->iconState(), TrayIconState::synced);
}

TEST(AppDesktop, AFailureOfTheTrayStatusTrackingIsLogged) {
    // No offline queue in this container: reading it fails.
    auto quickCapture =
        std::make_shared<QuickCaptureService>(std::make_shared<HotkeyService>(nullptr),
                                              std::make_shared<TrayService>(std::make_shared<test::FakeTrayBackend>()));
    ProviderContainer container({quickCaptureServiceProvider.overrideWithValue(quickCapture),
                                 todayCountProvider.overrideWithValue(qsizetype(0))});
    QWidget window;
    AppDesktop desktop(container, &window, nullptr);
    // Must be in place before tracking starts, because the failure is reported through the log and
    // not to the caller.
    test::ScopedLogCapture log;
    desktop.startTrayStatusTracking();
    EXPECT_TRUE(log.containsPart(QStringLiteral("[TrayService] status tracking failed: ")));
}

} // namespace
} // namespace korvella
