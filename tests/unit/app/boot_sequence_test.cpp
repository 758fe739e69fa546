#include "app/app_start.h"
#include "app/boot_sequence.h"
#include "app/fatal_start_screen.h"
#include "app/hotkey_presets.h"
#include "app/key_event_error_filter.h"
#include "app/shell/main_window.h"
#include "core/network/api_config.h"
#include "core/network/api_error.h"
#include "core/platform/crash_reporter.h"
#include "core/platform/launch_at_startup.h"
#include "core/services/tray_service.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "support/fake_desktop_backends.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A step that records its name and finishes at once, without suspending.
QCoro::Task<> succeed(QStringList* order, QString name) {
    order->append(name);
    co_return;
}

// Records its name before throwing, so a failed step still counts as having run. The message is
// the name plus " failed", the text the failure tests look for after the fatal marker.
QCoro::Task<> failWith(QStringList* order, QString name) {
    order->append(name);
    throw std::runtime_error(name.toStdString() + " failed");
    co_return;
}

// Notes each opening, not just the first, so the number of "prefs" entries tells how often the
// boot asked for the store.
QCoro::Task<PreferencesStore*> openStore(PreferencesStore* store, QStringList* order) {
    order->append(QStringLiteral("prefs"));
    co_return store;
}

// A start-up whose services record the order they ran in; one of them can be made to fail.
struct BootFixture {
    // Has to stay the first member: the store and the executable path below are initialised from
    // it, and members are initialised in the order of declaration.
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    QStringList order;
    // Just a path; neither the file nor its bin folder is created here.
    QString executable = dir.path() + QStringLiteral("/bin/korvella");

    // An empty name matches no step, so by default all succeed. The lambdas hold this fixture's
    // address, so it must outlive the boot that uses the environment.
    BootEnvironment environment(const QString& failing = {}) {
        BootEnvironment env;
        env.openPreferences = [this] { return openStore(&store, &order); };
        auto step = [this, failing](QString name) {
            // The choice is made when the step is called, and either branch returns a task that
            // has already recorded its name.
            return [this, failing, name] { return name == failing ? failWith(&order, name) : succeed(&order, name); };
        };
        env.initializeConnectivity = step(QStringLiteral("connectivity"));
        env.initializeEntityCache = step(QStringLiteral("cache"));
        env.initializeTimezone = step(QStringLiteral("tz"));
        env.executablePath = executable;
        env.initDesktopWindow = [this, failing](DesktopWindowOptions) {
            return QStringLiteral("window") == failing ? failWith(&order, QStringLiteral("window"))
                                                       : succeed(&order, QStringLiteral("window"));
        };
        return env;
    }
};

// The container's base URL comes from the stored server_url and a --server-url, each checked.
TEST(BootSequence, HandsOverTheCheckedBaseUrl) {
    struct Case {
        const char* stored;  // nullptr: none stored
        const char* given;   // --server-url, empty for none
        const char* baseUrl; // nullptr: the default
        const char* storedAfter;
    };
    // Plain http is accepted for localhost but not for other hosts. A refused stored address gives
    // way to the default yet stays in the store; an accepted argument loses its trailing slash and
    // replaces the stored one; a refused argument leaves the stored address in use.
    const Case cases[] = {
        {nullptr, "", nullptr, nullptr},
        {"https://self.hosted", "", "https://self.hosted", "https://self.hosted"},
        {"http://10.0.0.5", "", nullptr, "http://10.0.0.5"},
        {"https://self.hosted", "http://localhost:8080/", "http://localhost:8080", "http://localhost:8080"},
        {"https://self.hosted", "http://remote.example", "https://self.hosted", "https://self.hosted"},
    };
    for (const auto& c : cases) {
        // A new fixture for each row, so an address stored by one case cannot reach the next.
        BootFixture f;
        test::ScopedLogCapture log;
        if (c.stored)
            f.store.setString(QStringLiteral("server_url"), QString::fromUtf8(c.stored));
        BootEnvironment env = f.environment();
        env.serverUrl = QString::fromUtf8(c.given);
        const BootResult result = runSync(bootMainWindow({}, std::move(env)));
        EXPECT_EQ(result.baseUrl, c.baseUrl ? QString::fromUtf8(c.baseUrl) : ApiConfig::defaultBaseUrl()) << c.given;
        EXPECT_EQ(f.store.getString(QStringLiteral("server_url")),
                  c.storedAfter ? std::optional<QString>(QString::fromUtf8(c.storedAfter)) : std::nullopt)
            << c.given;
    }
}

TEST(BootSequence, RunsTheStepsInOrderAndHandsOverTheQueue) {
    BootFixture f;
    test::ScopedLogCapture log;
    const BootResult result = runSync(bootMainWindow({}, f.environment()));
    // The store is opened twice before the services start and once more before the window is set
    // up. Asking again must be harmless, as each call returns the same store.
    EXPECT_EQ(f.order, (QStringList{"prefs", "prefs", "connectivity", "cache", "tz", "prefs", "window"}));
    EXPECT_EQ(result.preferences, &f.store);
    ASSERT_TRUE(result.offlineQueue);
    const QStringList expectedLog{"[BOOT] ApiConfig.initialize…",
                                  "[BOOT] ApiConfig done",
                                  "[BOOT] parallel init (connectivity, cache, prefs, tz, notifications, audio)…",
                                  "[BOOT] parallel init done",
                                  "[BOOT] desktopServices…",
                                  "[BOOT] desktopServices done"};
    // Other log lines are left out, but the boot lines are compared as a whole, so an added,
    // missing or reordered one fails the test.
    QStringList bootLines;
    for (const QString& line : log.lines())
        if (line.startsWith(QStringLiteral("[BOOT]")))
            bootLines.append(line);
    EXPECT_EQ(bootLines, expectedLog);
}

// A step to break, and whether the window step is still reached. It is for the window's own
// failure, because that step records its name before it throws.
struct FailureCase {
    const char* failing;
    bool reachesWindow;
};

class BootFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BootFailures, EndInTheFatalScreenAfterTheOthersSettle) {
    const FailureCase& c = GetParam();
    BootFixture f;
    test::ScopedLogCapture log;
    MainWindow window;
    MainInterface out;
    // The wait returns normally even though a step threw: the error ends in the window and in the
    // out value, not in an exception to the caller.
    runSync(bootInto(&window, {}, f.environment(QString::fromLatin1(c.failing)), &out));
    EXPECT_TRUE(out.fatal);
    // A failed start hands over no container, so the fatal flag has to be looked at before the
    // container is used.
    EXPECT_FALSE(out.container);
    ASSERT_TRUE(qobject_cast<FatalStartScreen*>(window.content()));
    // The newline belongs to what is searched for, so the error text must end there and the logged
    // entry must go on below it.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[BOOT] FATAL: ") + QString::fromLatin1(c.failing) +
                                 QStringLiteral(" failed\n")));
    // The parallel step lets every task settle before it fails.
    EXPECT_TRUE(f.order.contains(QStringLiteral("tz")));
    EXPECT_EQ(f.order.contains(QStringLiteral("window")), c.reachesWindow);
}

INSTANTIATE_TEST_SUITE_P(Table, BootFailures,
                         ::testing::Values(FailureCase{"connectivity", false}, FailureCase{"cache", false},
                                           FailureCase{"window", true}));

TEST(BootSequence, AStartAtLoginStaysHiddenOnlyWithTheTray) {
    struct Case {
        QStringList arguments;
        std::optional<bool> tray;
        bool hidden;
    };
    // Without a stored setting the tray counts as on, so the first row hides. With the tray off a
    // hidden window could not be reached, so it shows. The last row proves that the argument is
    // compared whole, not by its beginning.
    for (const Case& c : {Case{{QStringLiteral("--autostart")}, std::nullopt, true},
                          Case{{QStringLiteral("--autostart")}, false, false}, Case{{}, true, false},
                          Case{{QStringLiteral("--autostartx")}, true, false}}) {
        BootFixture f;
        if (c.tray)
            f.store.setBool(QStringLiteral("system_tray_enabled"), *c.tray);
        const BootResult result = runSync(bootMainWindow(c.arguments, f.environment()));
        EXPECT_EQ(result.window.startHidden, c.hidden) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.window.trayEnabled, c.tray.value_or(true));
    }
}

TEST(BootSequence, TheInstallerMarkerTurnsStartAtLoginOnOnce) {
    BootFixture f;
    // The marker is looked for beside the executable, in a folder the fixture names but does not
    // make.
    QDir().mkpath(f.dir.path() + QStringLiteral("/bin"));
    const QString marker = f.dir.path() + QStringLiteral("/bin/install-autostart.flag");
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(marker).open(QIODevice::WriteOnly);
    LaunchAtStartup autostart(f.dir.path() + QStringLiteral("/autostart"));
    BootEnvironment env = f.environment();
    env.launchAtStartup = &autostart;
    test::ScopedLogCapture log;
    // The environment is passed as a copy because the second boot below needs it again.
    runSync(bootMainWindow({}, env));
    // Removing the marker is what limits it to one time: the next boot finds none and leaves the
    // setting alone.
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_EQ(f.store.getBool(QStringLiteral("launch_at_startup_enabled")), true);
    EXPECT_TRUE(log.contains(QStringLiteral("[BOOT] applied installer launch-at-startup")));

    // Without clearing, the line from the first boot would still be there and the last check would
    // fail.
    log.clear();
    // Plays a user who switches the start at login off; the boot after it must not switch it on
    // again.
    autostart.disable();
    runSync(bootMainWindow({}, env));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(log.contains(QStringLiteral("[BOOT] applied installer launch-at-startup")));
}

TEST(LaunchAtStartup, QuotesTheExecutablePathSoABlankCannotSplitIt) {
    QTemporaryDir dir;
    LaunchAtStartup autostart(dir.path());
    autostart.setup(QStringLiteral("Korvella"), QStringLiteral("/opt/My Apps/korvella"),
                    {QStringLiteral("--autostart")});
    EXPECT_EQ(autostart.commandLine(), QStringLiteral("\"/opt/My Apps/korvella\" --autostart"));
    autostart.setup(QStringLiteral("Korvella"), QStringLiteral("/usr/bin/korvella"), {QStringLiteral("--autostart")});
    EXPECT_EQ(autostart.commandLine(), QStringLiteral("\"/usr/bin/korvella\" --autostart"));
    // Inside the quotes a double quote and a dollar sign each get a backslash, so a"b$c becomes
    // a\"b\$c. With no arguments, nothing follows the closing quote.
    autostart.setup(QStringLiteral("Korvella"), QStringLiteral("/tmp/a\"b$c"), {});
    EXPECT_EQ(autostart.commandLine(), QStringLiteral("\"/tmp/a\\\"b\\$c\""));
    // Writes the entry from the latest setup call, so the file is expected to hold the path with
    // the escaped characters.
    ASSERT_TRUE(autostart.enable());
    QFile entry(autostart.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"/tmp/a\\\"b\\$c\"\n"));
}

TEST(HotkeyPresets, AnIndexOutsideTheTableFallsBackToTheFirst) {
    struct Case {
        std::optional<qint64> index;
        const char* scratchPad;
        const char* createTask;
    };
    // One index is tried on both tables. 1 and 2 pick their own rows; 3, just past the end, as
    // well as -1 and a missing value give the first row.
    for (const Case& c : {Case{2, "Ctrl+Shift+.", "Ctrl+Shift+T"}, Case{1, "Ctrl+Alt+Space", "Ctrl+Alt+A"},
                          Case{3, "Ctrl+Shift+Space", "Ctrl+Shift+A"}, Case{-1, "Ctrl+Shift+Space", "Ctrl+Shift+A"},
                          Case{std::nullopt, "Ctrl+Shift+Space", "Ctrl+Shift+A"}}) {
        EXPECT_EQ(hotkeyPresetAt(c.index, scratchPadHotkeyPresets()).label, QString::fromLatin1(c.scratchPad));
        EXPECT_EQ(hotkeyPresetAt(c.index, createTaskHotkeyPresets()).label, QString::fromLatin1(c.createTask));
    }
    // Pins the number as well as the label: 0x07 shifted up by 16 bits together with 0x37 gives
    // 0x00070037.
    EXPECT_EQ(scratchPadHotkeyPresets()[2].physicalKey, (0x07u << 16) | 0x37u);
}

TEST(CrashReporter, ConflictsAndQueuedWritesAreNeverReportedEvenWrapped) {
    // Wraps an error in an otherwise empty event, so the decision can depend on nothing but the
    // error.
    auto eventOf = [](std::exception_ptr error) {
        CrashEvent event;
        event.throwable = std::move(error);
        return event;
    };
    // The two silent errors are known by different marks: the conflict by its status 409, the
    // queued write by its message, as it is given no status.
    const auto conflict = std::make_exception_ptr(ApiError(QStringLiteral("Conflict"), 409));
    const auto queued = std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    const auto server = std::make_exception_ptr(ApiError(QStringLiteral("Server error"), 500));
    EXPECT_FALSE(crashReportBeforeSend(eventOf(conflict)));
    EXPECT_FALSE(crashReportBeforeSend(eventOf(queued)));
    // The wrapper carries the original error inside it, so the filter has to look through to the
    // inner one instead of judging the outer type.
    EXPECT_FALSE(crashReportBeforeSend(
        eventOf(std::make_exception_ptr(MechanismWrappedError(conflict, QStringLiteral("zone"))))));
    EXPECT_FALSE(
        crashReportBeforeSend(eventOf(std::make_exception_ptr(MechanismWrappedError(queued, QStringLiteral("zone"))))));
    // The counterpart: an ApiError with another status is still reported, so being an ApiError
    // alone silences nothing.
    EXPECT_TRUE(crashReportBeforeSend(eventOf(server)));
    EXPECT_TRUE(crashReportBeforeSend(eventOf(std::make_exception_ptr(std::runtime_error("boom")))));
}

TEST(CrashReporter, WithoutADsnReportsGoToTheLocalFolderWithBreadcrumbs) {
    QTemporaryDir dir;
    CrashReporter::Options options;
    options.reportFolder = dir.path();
    bool sent = false;
    // This sender would claim success if called. That sent stays false below shows that reports
    // take the folder when no DSN is set.
    options.sender = [&sent](const Json&) { return sent = true; };
    CrashReporter reporter(options);
    reporter.run([&reporter] {
        // Logged inside run and before the capture, so that it is among the breadcrumbs when the
        // report is written.
        logLine(QStringLiteral("[Sync] cycle started"));
        // A filtered error returns false and must leave no file, which is why exactly one report
        // is expected further down.
        EXPECT_FALSE(reporter.capture(std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED"))),
                                      QStringLiteral("test")));
        EXPECT_TRUE(reporter.capture(std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("test")));
        return 0;
    });
    EXPECT_FALSE(sent);
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.json")});
    ASSERT_EQ(files.size(), 1);
    QFile report(dir.path() + QLatin1Char('/') + files.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const Json json = Json::parse(report.readAll().toStdString());
    EXPECT_EQ(json["message"], "boom");
    EXPECT_EQ(json["environment"], "production");
    EXPECT_NE(json["breadcrumbs"].dump().find("[Sync] cycle started"), std::string::npos);
}

TEST(KeyEventErrorFilter, DropsOnlyTheStalePressedKeyReport) {
    // The first text is the stale key report itself; the second is an unrelated Qt warning that
    // has to get through.
    EXPECT_TRUE(isStalePressedKeyReport(
        QStringLiteral("A key down event was dispatched, but the physical key is already pressed.")));
    EXPECT_FALSE(isStalePressedKeyReport(QStringLiteral("QPainter::begin: Paint device returned engine == 0")));
}

TEST(MainWindowListener, CloseHidesOnlyWhileARealTrayIconExists) {
    auto backend = std::make_shared<test::FakeTrayBackend>();
    backend->hostPresent = false;
    TrayService tray(backend);
    tray.initialize({});
    QWidget window;
    MainWindowListener listener(&window, nullptr);
    int quits = 0;
    listener.setQuitAction([&quits] { ++quits; });
    // The tray is wanted, but no tray service has been given to the listener yet.
    listener.attach(true);
    window.show();
    window.close();
    EXPECT_EQ(quits, 1) << "no tray icon: close quits instead of hiding for good";
    // Now there is a service but still no host to display the icon. The window stayed open after
    // the first close, since the action merely counts, so it can be closed again.
    listener.setTray(&tray);
    window.close();
    EXPECT_EQ(quits, 2);
    // The host appears after the listener was attached. The next close hides, so its presence is
    // looked up at each close and not remembered.
    backend->hostPresent = true;
    window.close();
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(window.isVisible());
    // Attaching again with the tray switched off replaces the earlier choice, and closing quits
    // although the host is there.
    listener.attach(false);
    window.show();
    window.close();
    EXPECT_EQ(quits, 3);
}

TEST(WindowBounds, RestoreRaisesTheSizeAndSaveKeepsTheNormalBounds) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    // Both sizes lie below the minimum, so 120 by 200 becomes 400 by 300, and the position is far
    // off any ordinary screen.
    store.setDouble(QStringLiteral("window_width"), 120);
    store.setDouble(QStringLiteral("window_height"), 200);
    store.setDouble(QStringLiteral("window_x"), -5000);
    store.setDouble(QStringLiteral("window_y"), 20000);
    QWidget window;
    restoreWindowBounds(&window, &store);
    EXPECT_EQ(window.size(), QSize(400, 300));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window.geometry()))
        << "brought back onto the screen";

    MainWindowListener listener(&window, &store);
    window.setGeometry(10, 20, 640, 480);
    // Saves at once when called directly; neither attach nor a timer is needed for it.
    listener.saveBounds();
    EXPECT_EQ(store.getDouble(QStringLiteral("window_width")), 640);
    EXPECT_EQ(store.getDouble(QStringLiteral("window_y")), 20);
}

TEST(WindowBounds, AreSavedOnce500MsAfterTheLastMoveOrResize) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    ManualTimers timers;
    QWidget window;
    // The starting geometry is set before the listener exists, so it does not count as a change to
    // be saved.
    window.setGeometry(10, 20, 640, 480);
    window.show();
    MainWindowListener listener(&window, &store, nullptr, &timers);
    listener.attach(false);
    window.resize(700, 500);
    // Qt delivers window events through the loop. Without this the listener might not have seen
    // the resize when the manual time moves on.
    QCoreApplication::processEvents();
    timers.advance(std::chrono::milliseconds(400));
    window.resize(720, 520);
    QCoreApplication::processEvents();
    // The first resize is at 0 ms and the second at 400 ms, so the time is now 899 ms. A wait that
    // was not restarted would have saved at 500 ms; the restarted one ends at 900 ms.
    timers.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(store.getDouble(QStringLiteral("window_width")), std::nullopt) << "each change restarts the wait";
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(store.getDouble(QStringLiteral("window_width")), 720);
    EXPECT_EQ(store.getDouble(QStringLiteral("window_height")), 520);
    // Nothing is left running after the save: the wait is used up and does not repeat.
    EXPECT_EQ(timers.activeCount(), 0u);
}

} // namespace
} // namespace korvella
