/*
 * Checks how the hotkey, tray and launch-at-startup preferences settle between the local store,
 * the server copy and the system's registration. The rig runs the services on fake key grabs, a
 * fake tray and a temporary autostart folder; a test seeds these, reads a provider and compares
 * its state with what the store and the fakes hold. Tests of loading seed before the first read
 * and then process events, so that work queued by that read can run. Server refusals are lined up
 * after that, to hit the change under test.
 */
#include "app/desktop/desktop_preferences.h"
#include "app/hotkey_presets.h"
#include "core/services/quick_capture_service.h"
#include "core/storage/preferences_store.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using DesktopPutOutcome = test::FakeUserRepository::Outcome;

// stored seeds the store before the read; index and logged are the preset and the type complaint
// expected from it.
struct PresetIndexCase {
    const char* name;
    std::function<void(PreferencesStore&)> stored;
    int index;
    bool logged;
};

// With a list length of 3 the usable indexes are 0 to 2, so 2 comes back as it is, while 3, 5 and
// -1 fall to 0 without the type message. The text "1" is not converted: it gives 0 too, but the
// mismatch is logged.
TEST(DesktopProviders, AStoredIndexOutsideTheListOrUnreadableGivesTheFirstPreset) {
    const std::vector<PresetIndexCase> cases{
        {"absent", [](PreferencesStore&) {}, 0, false},
        {"1", [](PreferencesStore& s) { s.setInt(QStringLiteral("k"), 1); }, 1, false},
        {"2", [](PreferencesStore& s) { s.setInt(QStringLiteral("k"), 2); }, 2, false},
        {"3", [](PreferencesStore& s) { s.setInt(QStringLiteral("k"), 3); }, 0, false},
        {"5", [](PreferencesStore& s) { s.setInt(QStringLiteral("k"), 5); }, 0, false},
        {"-1", [](PreferencesStore& s) { s.setInt(QStringLiteral("k"), -1); }, 0, false},
        {"text", [](PreferencesStore& s) { s.setString(QStringLiteral("k"), QStringLiteral("1")); }, 0, true},
    };
    for (const PresetIndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round gets its own folder, so a value stored under k in one case can't reach the
        // next. It is declared before the store and so outlives it.
        QTemporaryDir dir;
        PreferencesStore store(dir.path());
        c.stored(store);
        test::ScopedLogCapture log;
        EXPECT_EQ(DesktopProviders::loadPresetIndex(&store, QStringLiteral("k"), 3), c.index);
        // A value of another type reads as absent: the preferences store names the key.
        EXPECT_EQ(log.containsPart(QStringLiteral("Preference \"k\" is of type string, not int")), c.logged);
    }
}

// A container whose quick capture runs on fake key grabs, already started with the first presets.
struct DesktopPrefsRig {
    // The rig and the HotkeyService share this backend, which lets a test look at the recorded
    // calls and press keys itself.
    std::shared_ptr<test::FakeHotkeyBackend> keys = std::make_shared<test::FakeHotkeyBackend>();
    std::shared_ptr<QuickCaptureService> quickCapture =
        std::make_shared<QuickCaptureService>(std::make_shared<HotkeyService>(keys),
                                              std::make_shared<TrayService>(std::make_shared<test::FakeTrayBackend>()));
    // Members are initialised in the order they are declared, so the folder must come before
    // registration, which takes its path, and quickCapture and registration before shell, which
    // takes them as overrides.
    QTemporaryDir autostart;
    std::shared_ptr<LaunchAtStartup> registration;
    test::ShellContainer shell;

    // An empty user gives a signed-out container. With initialized false, quick capture reaches
    // the container without its initialize call, as when the shortcuts failed to start.
    explicit DesktopPrefsRig(QString user = QStringLiteral("u1"),
                             QString executable = QStringLiteral("/opt/k/korvella"), bool initialized = true)
        : registration(makeRegistration(autostart.path(), executable))
        , shell(user, {quickCaptureServiceProvider.overrideWithValue(quickCapture),
                       launchAtStartupRegistrationProvider.overrideWithValue(registration)}) {
        if (initialized)
            runSync(
                quickCapture->initialize(createTaskHotkeyPresets().first(), false, scratchPadHotkeyPresets().first()));
    }
    // Static, so the member initialiser can call it before the rig is complete, and a test can
    // build a second registration over the same folder with another executable.
    static std::shared_ptr<LaunchAtStartup> makeRegistration(const QString& folder, const QString& executable) {
        auto r = std::make_shared<LaunchAtStartup>(folder);
        r->setup(QStringLiteral("Korvella"), executable, {QStringLiteral("--autostart")});
        return r;
    }
    ProviderContainer& c() { return *shell.container; }
    std::optional<Toast> toast() { return c().read(toastProvider); }
};

TEST(HotkeyBinding, AStoredIndexOfFiveUsesTheFirstPresetAndIsNotRewritten) {
    DesktopPrefsRig rig;
    rig.shell.store->setInt(QStringLiteral("create_task_hotkey_preset"), 5);
    EXPECT_EQ(rig.c().read(createTaskBindingProvider).label, QStringLiteral("Ctrl+Shift+A"));
    // The label is checked before and after the events run, so neither the first value nor a load
    // that follows may pick another preset; the 5 must also survive in the store.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.c().read(createTaskBindingProvider).label, QStringLiteral("Ctrl+Shift+A"));
    EXPECT_EQ(rig.shell.store->getInt(QStringLiteral("create_task_hotkey_preset")), 5);
}

TEST(HotkeyBinding, AStoredChoiceIsLoaded) {
    DesktopPrefsRig rig;
    rig.shell.store->setInt(QStringLiteral("scratch_pad_hotkey_preset"), 2);
    rig.c().read(scratchPadBindingProvider);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.c().read(scratchPadBindingProvider).label, QStringLiteral("Ctrl+Shift+."));
}

TEST(HotkeyBinding, SelectingStoresTheIndexAndRegistersTheNewKeysAtOnce) {
    DesktopPrefsRig rig;
    int opened = 0;
    rig.quickCapture->setActions({.onCreateTaskHotkey = [&opened] { ++opened; }});
    // The rig's constructor has already registered the first presets, so those calls are cleared
    // to leave only what select causes.
    rig.keys->calls.clear();
    auto& binding = rig.c().read(createTaskBindingProvider.notifier());
    binding.select(createTaskHotkeyPresets().at(1));
    EXPECT_EQ(rig.c().read(createTaskBindingProvider).label, QStringLiteral("Ctrl+Alt+A"));
    EXPECT_EQ(rig.shell.store->getInt(QStringLiteral("create_task_hotkey_preset")), 1);
    EXPECT_EQ(rig.keys->calls, (QStringList{"unregister", "register 04"})) << "the old keys go first";
    const HotkeyPreset& chosen = createTaskHotkeyPresets().at(1);
    // The press goes through the backend and shows that the action set before the change still
    // runs: new keys need no second setActions.
    EXPECT_TRUE(rig.keys->press(chosen.physicalKey, chosen.modifiers));
    EXPECT_EQ(opened, 1) << "the start-up callback runs on the new keys";

    HotkeyPreset foreign = chosen;
    foreign.physicalKey = (0x07u << 16) | 0x10;
    binding.select(foreign);
    EXPECT_EQ(rig.c().read(createTaskBindingProvider).label, QStringLiteral("Ctrl+Alt+A")) << "not in the list";
}

TEST(HotkeyBinding, AChoiceWhileTheShortcutsFailedToStartIsStoredButRegistersNothing) {
    // The false leaves quick capture uninitialized, so select has no running shortcuts to swap,
    // yet the index is stored all the same.
    DesktopPrefsRig rig(QStringLiteral("u1"), QStringLiteral("/opt/k/korvella"), false);
    rig.c().read(scratchPadBindingProvider.notifier()).select(scratchPadHotkeyPresets().at(1));
    EXPECT_EQ(rig.shell.store->getInt(QStringLiteral("scratch_pad_hotkey_preset")), 1);
    EXPECT_TRUE(rig.keys->calls.isEmpty());
}

TEST(SystemTrayPreference, LoadsTheServerCopyAndARefusedChangeFlipsBackWithRetry) {
    DesktopPrefsRig rig;
    // The server says false while the store holds nothing and the default is on, so a false in
    // both places after the load can only have come from the server.
    rig.shell.repository->stored["desktop_system_tray_enabled"] = false;
    auto& tray = rig.c().read(systemTrayEnabledProvider.notifier());
    QCoreApplication::processEvents();
    runSync(tray.load());
    EXPECT_FALSE(rig.c().read(systemTrayEnabledProvider));
    EXPECT_EQ(rig.shell.store->getBool(QStringLiteral("system_tray_enabled")), false);

    test::ScopedLogCapture log;
    // One outcome is lined up, so the first put is refused and the one sent by Retry goes through.
    rig.shell.repository->putOutcomes = {DesktopPutOutcome::fail};
    runSync(tray.toggle(true));
    EXPECT_FALSE(rig.c().read(systemTrayEnabledProvider));
    EXPECT_EQ(rig.shell.store->getBool(QStringLiteral("system_tray_enabled")), false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SystemTray] Server sync failed")));
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->action().label(), QStringLiteral("Retry"));
    rig.toast()->action().callback()();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.c().read(systemTrayEnabledProvider));
    EXPECT_EQ(rig.shell.repository->puts.back(), (Json{{"desktop_system_tray_enabled", true}}));
}

TEST(SystemTrayPreference, AbsentEverywhereMeansOn) {
    DesktopPrefsRig rig{QString()};
    auto& tray = rig.c().read(systemTrayEnabledProvider.notifier());
    QCoreApplication::processEvents();
    runSync(tray.load());
    EXPECT_TRUE(rig.c().read(systemTrayEnabledProvider));
    runSync(tray.toggle(false));
    EXPECT_FALSE(rig.c().read(systemTrayEnabledProvider)) << "signed out, the change stands on the device";
    EXPECT_TRUE(rig.shell.repository->puts.empty());
}

TEST(LaunchAtStartupPreference, TheRegistrationWinsOverBothCopies) {
    DesktopPrefsRig rig;
    // Only the registration is on: the server copy says false and the store holds nothing. The
    // load takes the registration's answer, writes it to the store, and neither asks nor corrects
    // the server.
    ASSERT_TRUE(rig.registration->enable());
    rig.shell.repository->stored["desktop_launch_at_startup"] = false;
    auto& launch = rig.c().read(launchAtStartupProvider.notifier());
    QCoreApplication::processEvents();
    runSync(launch.load());
    EXPECT_TRUE(rig.c().read(launchAtStartupProvider));
    EXPECT_EQ(rig.shell.store->getBool(QStringLiteral("launch_at_startup_enabled")), true);
    EXPECT_TRUE(rig.shell.repository->puts.empty()) << "the server copy is not changed";
    EXPECT_EQ(rig.shell.repository->gets, 0);
}

TEST(LaunchAtStartupPreference, AnEntryOfAnotherExecutablePathReadsOff) {
    DesktopPrefsRig rig;
    // The entry goes into the rig's own autostart folder but names another executable. It doesn't
    // count as this program's, so the load reads off and overwrites the stored true.
    ASSERT_TRUE(
        DesktopPrefsRig::makeRegistration(rig.autostart.path(), QStringLiteral("/old/place/korvella"))->enable());
    rig.shell.store->setBool(QStringLiteral("launch_at_startup_enabled"), true);
    auto& launch = rig.c().read(launchAtStartupProvider.notifier());
    QCoreApplication::processEvents();
    runSync(launch.load());
    EXPECT_FALSE(rig.c().read(launchAtStartupProvider));
    EXPECT_EQ(rig.shell.store->getBool(QStringLiteral("launch_at_startup_enabled")), false);
}

TEST(LaunchAtStartupPreference, ARefusedRegistrationIsUndoneAndNothingIsStored) {
    DesktopPrefsRig rig;
    // A file where the autostart folder should be: the entry cannot be written.
    const QString blocked = rig.autostart.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    *rig.registration = LaunchAtStartup(blocked);
    // The assignment above changes the object behind the shared pointer, so the container's
    // override sees the blocked folder too. The new object was built from a folder alone and needs
    // its own setup.
    rig.registration->setup(QStringLiteral("Korvella"), QStringLiteral("/opt/k/korvella"),
                            {QStringLiteral("--autostart")});
    auto& launch = rig.c().read(launchAtStartupProvider.notifier());
    QCoreApplication::processEvents();
    test::ScopedLogCapture log;
    runSync(launch.toggle(true));
    EXPECT_FALSE(rig.c().read(launchAtStartupProvider));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[LaunchAtStartup] OS registration failed: ")));
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->message(), QStringLiteral("Couldn't change launch-at-startup on this device."));
    EXPECT_EQ(rig.toast()->action().label(), QStringLiteral("Retry"));
    EXPECT_NE(rig.shell.store->getBool(QStringLiteral("launch_at_startup_enabled")), std::optional<bool>(true));
    EXPECT_TRUE(rig.shell.repository->puts.empty());
}

TEST(LaunchAtStartupPreference, AFailedServerWriteKeepsTheDevicesChoice) {
    DesktopPrefsRig rig;
    auto& launch = rig.c().read(launchAtStartupProvider.notifier());
    QCoreApplication::processEvents();
    // Unlike a refused tray change, this one isn't rolled back: the autostart entry is already
    // made, so state, registration and store all stay on, and only the toast tells of the failed
    // put.
    rig.shell.repository->putOutcomes = {DesktopPutOutcome::fail};
    runSync(launch.toggle(true));
    EXPECT_TRUE(rig.c().read(launchAtStartupProvider));
    EXPECT_TRUE(rig.registration->isEnabled());
    EXPECT_EQ(rig.shell.store->getBool(QStringLiteral("launch_at_startup_enabled")), true);
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->message(),
              QStringLiteral("Couldn't save that change \u2014 check your connection and try again."));
}

} // namespace
} // namespace korvella
