/*
 * Checks the desktop side of the application on fake backends: the tray's icon, tooltip and menu,
 * the global shortcuts with their X11 key codes and masks, and the quick capture service that
 * joins tray and shortcuts. The pure functions are checked mostly with tables of cases. The
 * service tests build a service on a fake, call it and read back what the fake recorded; clicks
 * and key presses are sent in through the same fake. Several tests also check what the services do
 * before they are initialised and after dispose.
 */
#include "core/platform/x11_key_codes.h"
#include "core/services/hotkey_service.h"
#include "core/services/quick_capture_service.h"
#include "core/services/tray_service.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeHotkeyBackend;
using test::FakeMainWindowControl;
using test::FakeTrayBackend;

// One row of inputs with the expected text and icon. The tooltip contains dashes outside ASCII, so
// it is read with fromUtf8.
struct TrayTooltipCase {
    ConnectivityStatus status;
    int queued;
    int due;
    const char* tooltip;
    TrayIconState icon;
};

class TrayStatus : public ::testing::TestWithParam<TrayTooltipCase> {};

TEST_P(TrayStatus, TooltipAndIconFollowTheInputs) {
    const TrayTooltipCase& c = GetParam();
    EXPECT_EQ(trayTooltipText(c.status, c.queued, c.due), QString::fromUtf8(c.tooltip));
    // The icon does not depend on the due count, which only adds to the tooltip.
    EXPECT_EQ(trayIconStateFor(c.status, c.queued), c.icon);
}

// The text has a fixed order: name, connection or sync state, due count, with a part left out when
// it has nothing to say. Offline wins over a queue, so offline with 4 queued gives the offline
// icon and not the syncing one, and a queue of 1 takes the singular.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayStatus,
    ::testing::Values(
        TrayTooltipCase{ConnectivityStatus::online, 0, 0, "Korvella", TrayIconState::synced},
        TrayTooltipCase{ConnectivityStatus::offline, 0, 2, "Korvella — offline — 2 due", TrayIconState::offline},
        TrayTooltipCase{ConnectivityStatus::offline, 1, 3, "Korvella — offline (1 change queued) — 3 due",
                        TrayIconState::offline},
        TrayTooltipCase{ConnectivityStatus::offline, 4, 0, "Korvella — offline (4 changes queued)",
                        TrayIconState::offline},
        TrayTooltipCase{ConnectivityStatus::online, 1, 0, "Korvella — syncing 1 change", TrayIconState::syncing},
        TrayTooltipCase{ConnectivityStatus::online, 2, 1, "Korvella — syncing 2 changes — 1 due",
                        TrayIconState::syncing},
        // Unknown before the first check counts as not offline.
        TrayTooltipCase{ConnectivityStatus::unknown, 0, 0, "Korvella", TrayIconState::synced},
        TrayTooltipCase{ConnectivityStatus::unknown, 3, 0, "Korvella — syncing 3 changes", TrayIconState::syncing}));

TEST(TrayService, RemembersTheStateUntilInitialisedAndSkipsRepeats) {
    auto backend = std::make_shared<FakeTrayBackend>();
    TrayService tray(backend, QStringLiteral("/opt/k"));
    // Both calls come before initialize. The icon state is kept and applied by it, while the
    // tooltip is dropped: the tray starts with the plain name.
    tray.setIconState(TrayIconState::offline);
    tray.setTooltip(QStringLiteral("ignored"));
    EXPECT_TRUE(backend->calls.isEmpty()) << "nothing reaches the tray before it is initialised";
    tray.initialize({});
    EXPECT_EQ(backend->icon, QStringLiteral(":/korvella/images/tray/logo_offline.png"));
    EXPECT_EQ(backend->tooltip, QStringLiteral("Korvella"));
    EXPECT_EQ(backend->menu, TrayService::contextMenu());
    backend->calls.clear();
    tray.setIconState(TrayIconState::offline);
    EXPECT_TRUE(backend->calls.isEmpty()) << "the same state twice makes one call";
    tray.setIconState(TrayIconState::syncing);
    EXPECT_EQ(backend->calls, QStringList{QStringLiteral("icon :/korvella/images/tray/logo_syncing.png")});
}

TEST(TrayService, FallsBackToTheLooseFileAndLogsOnlyWhenBothFail) {
    auto backend = std::make_shared<FakeTrayBackend>();
    // Only the embedded icon fails here, so the path under the base directory given to the
    // constructor is used, without a log line. Further down both paths fail for the error icon.
    backend->failingPaths = {QStringLiteral(":/korvella/images/tray/logo.png")};
    TrayService tray(backend, QStringLiteral("/opt/k"));
    {
        test::ScopedLogCapture log;
        tray.initialize({});
        EXPECT_EQ(backend->icon, QStringLiteral("/opt/k/images/tray/logo.png"));
        EXPECT_FALSE(log.containsPart(QStringLiteral("[TrayService]")));
    }
    backend->failingPaths << QStringLiteral(":/korvella/images/tray/logo_error.png")
                          << QStringLiteral("/opt/k/images/tray/logo_error.png");
    test::ScopedLogCapture log;
    tray.setIconState(TrayIconState::error);
    EXPECT_TRUE(log.containsPart(
        QStringLiteral("[TrayService] setIcon failed at both :/korvella/images/tray/logo_error.png and "
                       "/opt/k/images/tray/logo_error.png: primary=")));
    EXPECT_EQ(backend->icon, QStringLiteral("/opt/k/images/tray/logo.png")) << "the icon stays as it was";
}

TEST(TrayService, MenuAndClicksRunTheLatestActions) {
    auto backend = std::make_shared<FakeTrayBackend>();
    TrayService tray(backend);
    QStringList ran;
    // The tag tells which initialize an action came from. The aggregate is filled by position:
    // quick add, quit, scratch pad, show app.
    auto actions = [&ran](const QString& tag) {
        return TrayActions{[&ran, tag] { ran << tag + QStringLiteral(":quickAdd"); },
                           [&ran, tag] { ran << tag + QStringLiteral(":quit"); },
                           [&ran, tag] { ran << tag + QStringLiteral(":scratchPad"); },
                           [&ran, tag] { ran << tag + QStringLiteral(":showApp"); }};
    };
    tray.initialize(actions(QStringLiteral("first")));
    tray.dispose();
    EXPECT_FALSE(tray.initialized());
    backend->click(QStringLiteral("quit"));
    EXPECT_TRUE(ran.isEmpty()) << "a disposed tray runs nothing";
    tray.initialize(actions(QStringLiteral("second")));
    // Five clicks give four entries, since the unknown key runs nothing. Of the three mouse events
    // that follow, primaryDown adds the last showApp, primaryUp adds nothing and secondaryDown
    // opens the menu.
    for (const char* key : {"quick_add_task", "scratch_pad", "show_app", "quit", "unknown"})
        backend->click(QString::fromLatin1(key));
    backend->send({TrayEvent::Kind::primaryDown, {}});
    backend->send({TrayEvent::Kind::primaryUp, {}});
    backend->send({TrayEvent::Kind::secondaryDown, {}});
    EXPECT_EQ(ran,
              (QStringList{"second:quickAdd", "second:scratchPad", "second:showApp", "second:quit", "second:showApp"}));
    EXPECT_EQ(backend->calls.last(), QStringLiteral("popup"));
}

TEST(TrayService, IsAvailableOnlyWhileAnIconReallyShows) {
    auto backend = std::make_shared<FakeTrayBackend>();
    TrayService tray(backend);
    EXPECT_FALSE(tray.available());
    backend->hostPresent = false;
    tray.initialize({});
    EXPECT_FALSE(tray.available()) << "no tray host: a window hidden to the tray could not come back";
    // The tray host is looked at when available() is called: the answer changes without another
    // initialize.
    backend->hostPresent = true;
    EXPECT_TRUE(tray.available());
    tray.dispose();
    EXPECT_FALSE(tray.available());
    EXPECT_EQ(tray.iconState(), TrayIconState::synced) << "the remembered state survives dispose";
}

TEST(TrayService, ATooltipFailureIsLoggedAndTheTrayStillStarts) {
    auto backend = std::make_shared<FakeTrayBackend>();
    backend->failTooltip = true;
    TrayService tray(backend);
    test::ScopedLogCapture log;
    // The two failures are logged with different texts, so one during start can be told from a
    // later one. The failed tooltip does not stop the start: the tray counts as initialised.
    tray.initialize({});
    EXPECT_TRUE(tray.initialized());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[TrayService] setToolTip (init) failed: no tooltip")));
    tray.setTooltip(QStringLiteral("x"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[TrayService] setTooltip failed: no tooltip")));
}

// The upper 16 bits of usage are the usage page and the lower 16 the key id. keycode is the X11
// keycode, which is the evdev code plus 8: for A, 30 + 8 = 38.
struct X11KeyCase {
    quint32 usage;
    int keycode; // -1: none
};

class X11Keycodes : public ::testing::TestWithParam<X11KeyCase> {};

TEST_P(X11Keycodes, ArePhysicalPositionsPlusEight) {
    const auto code = x11KeycodeForHidUsage(GetParam().usage);
    if (GetParam().keycode < 0) {
        EXPECT_FALSE(code);
    } else {
        EXPECT_EQ(code, std::optional<quint8>(GetParam().keycode));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, X11Keycodes,
                         ::testing::Values(X11KeyCase{0x070004, 38},   // A: evdev 30
                                           X11KeyCase{0x070017, 28},   // T: evdev 20
                                           X11KeyCase{0x07002C, 65},   // Space: evdev 57
                                           X11KeyCase{0x070037, 60},   // Period: evdev 52
                                           X11KeyCase{0x07001D, 52},   // Z: evdev 44
                                           X11KeyCase{0x070027, 19},   // 0: evdev 11
                                           X11KeyCase{0x0C0004, -1},   // another usage page
                                           X11KeyCase{0x0700E0, -1})); // a modifier key is no shortcut key

TEST(X11Keycodes, ModifiersAndLockVariants) {
    EXPECT_EQ(x11ModifierMask({Qt::ControlModifier, Qt::ShiftModifier}), x11mask::control | x11mask::shift);
    EXPECT_EQ(x11ModifierMask({Qt::ControlModifier, Qt::AltModifier}), x11mask::control | x11mask::mod1);
    const quint16 mask = x11mask::control | x11mask::shift;
    // An X11 key grab matches the modifier state exactly, lock keys included. A shortcut therefore
    // needs four grabs: alone, with Caps Lock, with Num Lock and with both. x11PressedMask goes
    // the other way and strips the two lock bits from a press, so that it compares equal to the
    // plain mask.
    EXPECT_EQ(x11GrabMasks(mask), (QList<quint16>{mask, quint16(mask | x11mask::lock), quint16(mask | x11mask::mod2),
                                                  quint16(mask | x11mask::lock | x11mask::mod2)}));
    EXPECT_EQ(x11PressedMask(mask | x11mask::lock | x11mask::mod2), mask) << "Caps Lock and Num Lock do not count";
}

// Puts the key id under the keyboard usage page: 0x04 becomes 0x070004, the A of the table above.
HotkeyPreset desktopPreset(quint32 id, QList<Qt::KeyboardModifier> modifiers, const char* label) {
    return {std::move(modifiers), (0x07u << 16) | id, QString::fromLatin1(label)};
}

const HotkeyPreset ctrlShiftA = desktopPreset(0x04, {Qt::ControlModifier, Qt::ShiftModifier}, "Ctrl+Shift+A");
const HotkeyPreset ctrlAltA = desktopPreset(0x04, {Qt::ControlModifier, Qt::AltModifier}, "Ctrl+Alt+A");
const HotkeyPreset ctrlShiftSpace = desktopPreset(0x2C, {Qt::ControlModifier, Qt::ShiftModifier}, "Ctrl+Shift+Space");

TEST(HotkeyService, ARefusedShortcutIsInactiveAndNamedWhileTheOtherWorks) {
    auto backend = std::make_shared<FakeHotkeyBackend>();
    backend->heldElsewhere = {FakeHotkeyBackend::combo(ctrlShiftA)};
    HotkeyService hotkeys(backend);
    hotkeys.initialize();
    test::ScopedLogCapture log;
    hotkeys.registerScratchPad(ctrlShiftSpace, [] {});
    hotkeys.registerCreateTask(ctrlShiftA, [] {});
    // The flags are, in order, the scratch pad key, the create-task key and whether key grabs are
    // supported at all. The last one stays true when a single shortcut is refused.
    EXPECT_EQ(hotkeys.availability(), (HotkeyAvailability{true, false, true}));
    EXPECT_TRUE(log.containsPart(QStringLiteral(
        "[HotkeyService] create-task hotkey (Ctrl+Shift+A) rejected by OS — likely in use by another app. "
        "Continuing without it. BadAccess")));
}

TEST(HotkeyService, ReRegisteringReleasesTheOldKeysFirstAndKeepsTheCallback) {
    auto backend = std::make_shared<FakeHotkeyBackend>();
    HotkeyService hotkeys(backend);
    hotkeys.initialize();
    int created = 0;
    hotkeys.registerCreateTask(ctrlShiftA, [&created] { ++created; });
    backend->calls.clear();
    // No callback is passed, so the one from the first registration is kept. The backend must see
    // unregister before register, and 04 is the same key id as before since only the modifiers
    // change.
    hotkeys.registerCreateTask(ctrlAltA);
    EXPECT_EQ(backend->calls, (QStringList{"unregister", "register 04"}));
    EXPECT_FALSE(backend->press(ctrlShiftA.physicalKey, ctrlShiftA.modifiers));
    EXPECT_TRUE(backend->press(ctrlAltA.physicalKey, ctrlAltA.modifiers));
    EXPECT_EQ(created, 1) << "the callback given first still runs on the new keys";
    hotkeys.dispose();
    // dispose releases the grabs, but key grabs are still supported, so the third flag stays true.
    EXPECT_EQ(hotkeys.availability(), (HotkeyAvailability{false, false, true}));
    EXPECT_TRUE(backend->grabs.isEmpty());
}

TEST(HotkeyService, WithoutKeyGrabsNothingRegistersAndThePlatformIsNamed) {
    auto backend = std::make_shared<FakeHotkeyBackend>();
    backend->unsupported = true;
    HotkeyService hotkeys(backend);
    test::ScopedLogCapture log;
    hotkeys.initialize();
    hotkeys.registerCreateTask(ctrlShiftA, [] {});
    EXPECT_FALSE(hotkeys.initialized());
    EXPECT_EQ(hotkeys.availability(), (HotkeyAvailability{false, false, false}));
    EXPECT_EQ(backend->calls, QStringList{QStringLiteral("unregisterAll")});
    EXPECT_TRUE(log.containsPart(QStringLiteral("[HotkeyService] initialize failed: no X11 display")));
}

// Keeps its own pointers to the three fakes that the service works on, so a test can send events
// in and read the effects. The fakes are declared before service because its initializer uses the
// first two.
struct QuickCaptureFixture {
    std::shared_ptr<FakeHotkeyBackend> keys = std::make_shared<FakeHotkeyBackend>();
    std::shared_ptr<FakeTrayBackend> trayBackend = std::make_shared<FakeTrayBackend>();
    std::shared_ptr<FakeMainWindowControl> window = std::make_shared<FakeMainWindowControl>();
    QuickCaptureService service{std::make_shared<HotkeyService>(keys), std::make_shared<TrayService>(trayBackend)};
    QStringList ran;

    QuickCaptureFixture() { service.setMainWindow(window); }
    // Separate from the constructor so that a test can run the service with no actions set. The
    // lambdas hold this, so the fixture must stay where it was built. The actions go by position,
    // in another order than TrayActions: quick add, scratch pad, create task, show app, quit.
    void wire() {
        service.setActions({[this] { ran << QStringLiteral("quickAdd ") + front(); },
                            [this] { ran << QStringLiteral("scratchPad ") + front(); },
                            [this] { ran << QStringLiteral("createTask ") + front(); },
                            [this] { ran << QStringLiteral("showApp ") + front(); },
                            [this] { ran << QStringLiteral("quit ") + front(); }});
    }
    // Read while the action runs, so it tells whether the window had come forward before the
    // action, not after it.
    QString front() const { return window->broughtToFront ? QStringLiteral("shown") : QStringLiteral("hidden"); }
};

TEST(QuickCaptureService, EachEntryShowsTheWindowFirstExceptScratchPadAndQuit) {
    struct Case {
        std::function<void(QuickCaptureFixture&)> start;
        const char* ran;
    };
    const std::vector<Case> cases{
        {[](QuickCaptureFixture& f) { f.keys->press(ctrlShiftA.physicalKey, ctrlShiftA.modifiers); },
         "createTask shown"},
        {[](QuickCaptureFixture& f) { f.keys->press(ctrlShiftSpace.physicalKey, ctrlShiftSpace.modifiers); },
         "scratchPad hidden"},
        {[](QuickCaptureFixture& f) { f.trayBackend->click(QStringLiteral("quick_add_task")); }, "quickAdd shown"},
        {[](QuickCaptureFixture& f) { f.trayBackend->click(QStringLiteral("scratch_pad")); }, "scratchPad hidden"},
        {[](QuickCaptureFixture& f) { f.trayBackend->click(QStringLiteral("show_app")); }, "showApp shown"},
        {[](QuickCaptureFixture& f) {
             f.trayBackend->send({TrayEvent::Kind::primaryDown, {}});
         },
         "showApp shown"},
        {[](QuickCaptureFixture& f) { f.trayBackend->click(QStringLiteral("quit")); }, "quit hidden"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].ran);
        // Each row gets a new fixture: broughtToFront is a count, so one left over from an earlier
        // row would make a hidden window look shown.
        QuickCaptureFixture f;
        runSync(f.service.initialize(ctrlShiftA, true, ctrlShiftSpace));
        f.wire();
        cases[i].start(f);
        EXPECT_EQ(f.ran, QStringList{QString::fromLatin1(cases[i].ran)});
    }
}

TEST(QuickCaptureService, BeforeTheRootViewWiresItTheWindowStillComesForward) {
    QuickCaptureFixture f;
    // The false turns the tray off while the create-task shortcut is still registered, so the key
    // press works and the tray is not shown.
    runSync(f.service.initialize(ctrlShiftA, false, ctrlShiftSpace));
    f.keys->press(ctrlShiftA.physicalKey, ctrlShiftA.modifiers);
    EXPECT_EQ(f.window->broughtToFront, 1);
    EXPECT_TRUE(f.ran.isEmpty());
    EXPECT_FALSE(f.trayBackend->shown) << "the tray stays off while disabled";
}

TEST(QuickCaptureService, RebindOnlyWhileInitialisedAndDisposeClearsAll) {
    QuickCaptureFixture f;
    f.service.rebindCreateTask(ctrlAltA);
    EXPECT_TRUE(f.keys->calls.isEmpty()) << "not initialised: the choice registers nothing";
    runSync(f.service.initialize(ctrlShiftA, true, ctrlShiftSpace));
    f.wire();
    f.service.rebindCreateTask(ctrlAltA);
    f.keys->press(ctrlAltA.physicalKey, ctrlAltA.modifiers);
    EXPECT_EQ(f.ran, QStringList{QStringLiteral("createTask shown")});
    // dispose undoes the three parts: keys released, tray hidden, actions emptied. An action left
    // behind would still hold whatever its lambda captured.
    runSync(f.service.dispose());
    EXPECT_EQ(f.service.hotkeys()->availability(), (HotkeyAvailability{false, false, true}));
    EXPECT_FALSE(f.trayBackend->shown);
    EXPECT_FALSE(f.service.actions().onQuit);
    EXPECT_FALSE(f.service.initialized());
}

} // namespace
} // namespace korvella
