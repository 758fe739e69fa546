/*
 * Runs the global shortcuts and the tray icon against a real X server and session bus. The hotkey
 * tests build a signed-in container around the X11 hotkey backend, while a second X client plays
 * the user's keyboard or a rival application. The tray test starts a watcher as a separate process
 * and follows the lines it prints. Effects arrive from outside the process, so the tests pump the
 * event loop until the expected state shows or a time limit passes.
 */
#include "app/desktop/app_desktop.h"
#include "app/desktop/desktop_preferences.h"
#include "app/desktop/qt_tray_backend.h"
#include "app/desktop/x11_hotkey_backend.h"
#include "app/hotkey_presets.h"
#include "app/settings/quick_capture_settings.h"
#include "core/services/quick_capture_service.h"
#include "features/quick_add/quick_add_providers.h"
#include "features/tasks/task_lists.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/pump_until.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"
#include "support/shell_fakes.h"

#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace korvella {
namespace {

// Keycodes of the X server's default (evdev) keymap.
constexpr quint8 kControlL = 37;
constexpr quint8 kShiftL = 50;
constexpr quint8 kKeyA = 38;

// Another X client: a connection of its own to the test's display.
struct OtherXClient {
    // A null display name makes xcb read DISPLAY, which must be set before this is built.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ~OtherXClient() { xcb_disconnect(connection); }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }
    // Presses the keys in order and lets them go in reverse, as a user would.
    void chord(std::initializer_list<quint8> keys) {
        // XTEST input goes through the server like a real keyboard's, so key grabs react to it.
        // The modifiers must be listed first, as they have to be down when the letter is pressed.
        for (const quint8 key : keys)
            xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            xcb_test_fake_input(connection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // Until the flush the requests may sit in this connection's buffer. Nothing here waits for
        // the application to react.
        xcb_flush(connection);
    }
    // Answers whether this client got the key on the root window. xcb_request_check waits for the
    // server's verdict, so the grab is in force or refused on return; the server refuses a key and
    // modifier combination that another client holds.
    bool grab(quint8 keycode, quint16 mask) {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root(), mask, keycode,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return !error;
    }
};

// A signed-in container whose quick capture grabs real keys on the test's X server.
struct X11DesktopRig {
    std::shared_ptr<X11HotkeyBackend> keys = std::make_shared<X11HotkeyBackend>();
    std::shared_ptr<QuickCaptureService> quickCapture =
        std::make_shared<QuickCaptureService>(std::make_shared<HotkeyService>(keys),
                                              std::make_shared<TrayService>(std::make_shared<test::FakeTrayBackend>()));
    // The container gets the same service object the rig holds, so changes made through providers
    // show in quickCapture.
    test::ShellContainer shell{QStringLiteral("u1"),
                               {quickCaptureServiceProvider.overrideWithValue(quickCapture),
                                todayCountProvider.overrideWithValue(qsizetype(0))}};
    QWidget window;

    X11DesktopRig() { quickCapture->setMainWindow(std::make_shared<test::FakeMainWindowControl>()); }
    // Disposes while the members still exist, giving the keys back before the next test. A test
    // may already have disposed the service itself.
    ~X11DesktopRig() { test::settleSync(quickCapture->dispose()); }
    // Separate from the constructor so that a test can start a log capture before the shortcuts
    // are registered.
    void start() {
        runSync(quickCapture->initialize(createTaskHotkeyPresets().first(), false, scratchPadHotkeyPresets().first()));
    }
    int quickAddRequests() { return shell.container->read(quickAddTaskTriggerProvider); }
};

TEST(X11Hotkeys, CtrlShiftAPressedAnywhereAsksForQuickAdd) {
    X11DesktopRig rig;
    // As start-up does: the shortcuts first, then the root view's actions.
    rig.start();
    AppDesktop desktop(*rig.shell.container, &rig.window, nullptr);
    ASSERT_TRUE(rig.quickCapture->hotkeys()->availability().createTaskActive);
    OtherXClient user;
    user.chord({kControlL, kShiftL, kKeyA});
    EXPECT_TRUE(test::pumpUntil([&] { return rig.quickAddRequests() == 1; }, 10000));
    // Caps Lock on: the lock variants are grabbed too.
    constexpr quint8 kCapsLock = 66;
    user.chord({kCapsLock});
    user.chord({kControlL, kShiftL, kKeyA});
    EXPECT_TRUE(test::pumpUntil([&] { return rig.quickAddRequests() == 2; }, 10000));
    // Caps Lock is a toggle on a server shared by the tests, so a second press turns it off again.
    user.chord({kCapsLock});
    // Without Shift it is not the shortcut.
    user.chord({kControlL, kKeyA});
    // An absence cannot be waited for: the condition never holds, so events are pumped for the
    // full 300 ms before the count is checked.
    test::pumpUntil([] { return false; }, 300);
    EXPECT_EQ(rig.quickAddRequests(), 2);
}

TEST(X11Hotkeys, AShortcutAnotherClientGrabbedFirstIsNotActive) {
    // This grab must come before rig.start(), because the server gives the key to the first client
    // that asks.
    OtherXClient other;
    ASSERT_TRUE(other.grab(kKeyA, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    X11DesktopRig rig;
    test::ScopedLogCapture log;
    rig.start();
    const HotkeyAvailability availability = rig.quickCapture->hotkeys()->availability();
    EXPECT_FALSE(availability.createTaskActive);
    EXPECT_TRUE(availability.scratchPadActive) << "the other shortcut is not affected";
    EXPECT_TRUE(log.containsPart(QStringLiteral("[HotkeyService] create-task hotkey (Ctrl+Shift+A) rejected by OS")));
    HotkeyShortcutRowHost row(*rig.shell.container, HotkeyShortcutRowHost::Shortcut::createTask);
    EXPECT_EQ(row.row()->subtitle(), QStringLiteral("Not active — another app may be using this shortcut."));

    // Another preset is free: choosing it registers at once and the row says what it does.
    rig.shell.container->read(createTaskBindingProvider.notifier()).select(createTaskHotkeyPresets().at(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.quickCapture->hotkeys()->availability().createTaskActive);
    EXPECT_EQ(row.row()->subtitle(), QStringLiteral("Opens quick add task from anywhere."));
}

TEST(X11Hotkeys, ReleasedKeysCanBeGrabbedByOthersAgain) {
    X11DesktopRig rig;
    rig.start();
    // The second client is the proof of release: its grab would be refused if the rig still held
    // the key.
    runSync(rig.quickCapture->dispose());
    OtherXClient other;
    EXPECT_TRUE(other.grab(kKeyA, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// A StatusNotifierWatcher double on the private session bus (tests/desktop/helpers/sni_watcher_double.cpp).
struct WatcherDoubleProcess {
    QProcess process;
    QStringList lines;
    WatcherDoubleProcess() {
        // A relative path, so the tests have to run from the folder that contains bin.
        process.setProgram(QStringLiteral("bin/sni_watcher_double"));
        process.start();
    }
    // Waiting after the kill lets the process end, and with it its hold on the bus name, before
    // QProcess is destroyed.
    ~WatcherDoubleProcess() {
        process.kill();
        process.waitForFinished(3000);
    }
    // Lines stay collected between calls, so one that arrived earlier is still found and a failure
    // can print everything so far. The whole trimmed line must match; an unfinished line stays in
    // the process's buffer.
    bool waitFor(const QString& line) {
        return test::pumpUntil(
            [&] {
                while (process.canReadLine())
                    lines << QString::fromUtf8(process.readLine()).trimmed();
                return lines.contains(line);
            },
            15000);
    }
};

TEST(TrayHost, AWatcherGetsTheIconAndItsTooltipAndActivatingItShowsTheWindow) {
    WatcherDoubleProcess watcher;
    // The watcher must own its bus name before the backend is made, so that the icon has somewhere
    // to register.
    ASSERT_TRUE(watcher.waitFor(QStringLiteral("ready"))) << watcher.lines.join(QLatin1Char('\n')).toStdString();
    auto backend = std::make_shared<QtTrayBackend>();
    TrayService tray(backend);
    QWidget window;
    window.resize(200, 100);
    tray.initialize({.showApp = [&window] { window.show(); }});
    tray.setTooltip(QStringLiteral("Korvella — offline (1 change queued)"));
    ASSERT_TRUE(tray.initialized());
    // "activated" is the last line printed for an item, so the registration and tooltip lines are
    // already collected and need no wait of their own.
    ASSERT_TRUE(watcher.waitFor(QStringLiteral("activated"))) << watcher.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(std::any_of(watcher.lines.cbegin(), watcher.lines.cend(),
                            [](const QString& l) { return l.startsWith(QLatin1String("registered ")); }));
    EXPECT_TRUE(watcher.lines.contains(QStringLiteral("tooltip Korvella — offline (1 change queued)")))
        << watcher.lines.join(QLatin1Char('\n')).toStdString();
    // Nothing else in this test shows the window, so its visibility proves that Activate reached
    // showApp.
    EXPECT_TRUE(test::pumpUntil([&] { return window.isVisible(); }, 5000)) << "activating the icon shows the window";
    EXPECT_TRUE(tray.available());
    // The window is declared after the tray and so destroyed before it; disposing here ends the
    // tray's work while the window that showApp refers to still exists.
    tray.dispose();
}

} // namespace
} // namespace korvella
