// A secondary window's start-up on fakes: its window and options, its log lines, its own container, and the steps
// that fail without stopping it.
#include "app/secondary_app_root.h"
#include "app/secondary_window_boot.h"
#include "app/shell/main_window.h"
#include "core/network/api_config.h"
#include "core/network/network_providers.h"
#include "core/platform/fake_multi_window_host.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/storage/preferences_store.h"
#include "data/session/secure_storage.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"
#include "features/notes/scratch_pad_window_view.h"
#include "shared/components/theme/app_colors.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/pump_until.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The throw happens inside a coroutine body, so the error is held in the returned task and comes
// out where the start-up awaits it, as a real open that fails would. Callers get a task back from
// the call itself, not an exception.
QCoro::Task<PreferencesStore*> failingPreferences() {
    throw PreferencesOpenError("the folder is a file");
    // Never reached, but the co_return is what makes this function a coroutine. Without it the
    // throw would leave the plain call, before there was a task to await.
    co_return static_cast<PreferencesStore*>(nullptr);
}

// A free function rather than a coroutine lambda: the pointer is a parameter and so lives in the
// coroutine's own frame, whatever becomes of the std::function that made the call.
QCoro::Task<PreferencesStore*> givenPreferences(PreferencesStore* store) {
    co_return store;
}

// One secondary window started on fakes; the window is the test's, the container the start-up's.
struct SecondaryRig {
    // The members are already initialised here, so the host hands out the same definition (id 3)
    // that boot() passes on. The monitor reports wifi, which lets the status reach online once the
    // service watches it.
    SecondaryRig() {
        host->definition = definition;
        connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi}));
    }
    // The order matters: the content goes first, then the deletions still queued by deleteLater
    // are carried out, and the container is dropped last. Resetting it earlier would leave widgets
    // alive that may still read from it.
    ~SecondaryRig() {
        window.setContent(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        out.container.reset();
    }

    // Reads failPreferences and prefetch at the moment of the call, so a test sets them before
    // boot(); a later change has no effect. The environment points into the rig (store, cache,
    // this), which therefore has to outlive whatever uses it.
    SecondaryBootEnvironment environment() {
        SecondaryBootEnvironment env;
        PreferencesStore* prefs = &store;
        // The two branches are a function and a capturing lambda, which share no common type;
        // naming std::function on the first one gives the conditional its type.
        env.openPreferences = failPreferences ? std::function<QCoro::Task<PreferencesStore*>()>(failingPreferences)
                                              : [prefs] { return givenPreferences(prefs); };
        env.entityCache = &cache;
        env.initializeEntityCache = [this] { return cache.initialize(); };
        env.initializeConnectivity = [this] { return connectivity->initialize(); };
        env.host = host;
        env.sessionPrefetch = prefetch;
        env.overrides.push_back(secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure)));
        env.overrides.push_back(connectivityServiceProvider.overrideWithValue(connectivity));
        // The page's scratch pad asks for its note: answered here, never from the network.
        env.overrides.push_back(httpTransportProvider.overrideWithValue(std::shared_ptr<HttpTransport>(transport)));
        return env;
    }
    // Runs the whole start-up to its end. The argument given here reaches the start-up as parsed
    // args, while the definition stays the rig's own, with its plain scratch_pad text. An ASSERT
    // failing in this helper only returns from the helper, so the tests check page() or the
    // handler themselves before they use it.
    void boot(const char* argument) {
        const auto args = SecondaryWindowArgs::parse(QString::fromUtf8(argument));
        ASSERT_TRUE(args);
        runSync(bootSecondaryWindow(*args, definition, environment(), &window, out));
        QCoreApplication::processEvents(); // the show runs after the window step
    }
    // Null when the window has no content or content of another type, as qobject_cast gives null
    // for both. Tests assert on it before dereferencing.
    ScratchPadWindowView* page() const {
        auto* root = qobject_cast<SecondaryAppRoot*>(window.content());
        return root ? root->page() : nullptr;
    }

    // Declared first and so destroyed last: the store and the cache have their paths inside this
    // folder and are gone before it is removed.
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<test::FakeSecureStore> secure = std::make_shared<test::FakeSecureStore>();
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<FakeMultiWindowHost> host = std::make_shared<FakeMultiWindowHost>();
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    // The id is the "id=3" the tests look for in the log lines.
    WindowDefinition definition{QStringLiteral("3"), QStringLiteral(R"({"kind":"scratch_pad"})")};
    // Left null unless a test starts the session read itself before boot().
    std::shared_ptr<SessionPrefetch> prefetch;
    bool failPreferences = false;
    MainWindow window;
    SecondaryInterface out;
};

TEST(SecondaryWindowBoot, ShowsTheScratchPadWindowWithItsOptionsAndOwnContainer) {
    test::ScopedLogCapture log;
    SecondaryRig rig;
    rig.boot(R"({"kind":"scratch_pad"})");

    EXPECT_EQ(rig.window.windowTitle(), QStringLiteral("Scratch Pad — Korvella"));
    EXPECT_EQ(rig.window.size(), QSize(560, 720));
    EXPECT_EQ(rig.window.minimumSize(), QSize(360, 400));
    EXPECT_TRUE(rig.window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(rig.window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(rig.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(rig.window.isVisible());
    // An ASSERT, since the next lines dereference the page.
    ASSERT_TRUE(rig.page());
    EXPECT_EQ(rig.page()->titleLabel()->text(), QStringLiteral("Scratch Pad"));
    EXPECT_EQ(rig.page()->definition(), rig.definition);

    // Whole lines in the order they must be logged: the window is shown before the session is
    // hydrated, so reading the session does not hold up the display.
    const QStringList expected = {
        QStringLiteral("[SEC] boot id=3 kind=scratch_pad"), QStringLiteral("[SEC] services initialized id=3"),
        QStringLiteral("[SEC] window shown id=3"), QStringLiteral("[SEC] auth hydrated id=3")};
    // Keeps the matching lines in log order, repeats included, and skips others. A line that is
    // missing, doubled or out of order makes the lists differ.
    QStringList seen;
    for (const QString& line : log.lines())
        if (expected.contains(line))
            seen.append(line);
    EXPECT_EQ(seen, expected);

    // Its own container: the queue on the shared store, connectivity watched once the page is on screen (so writes
    // are sent), signed out.
    ASSERT_TRUE(rig.out.container);
    EXPECT_NO_THROW(rig.out.container->read(offlineQueueServiceProvider));
    const auto connectivity = rig.out.container->read(connectivityServiceProvider);
    // The status changes through events, so the loop pumps them in slices of at most 5 ms and
    // gives up after 5 seconds; the check after it then reports the failure instead of a hang.
    QElapsedTimer waited;
    waited.start();
    while (connectivity->status() != ConnectivityStatus::online && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(connectivity->status(), ConnectivityStatus::online);
    EXPECT_EQ(rig.out.container->read(authStateProvider).status, AuthStatus::unauthenticated);
}

// The window's page takes the theme the user chose in the app (the shared preferences' copy), not only the system's
// brightness, and sits inside a one-pixel border with the shadow's room around it.
TEST(SecondaryWindowBoot, TheWindowTakesTheChosenThemeAndDrawsItsBorder) {
    // Whichever brightness the system has, one of the two modes contradicts it, so a page that
    // followed the system alone would fail one round.
    for (const char* mode : {"dark", "light"}) {
        SCOPED_TRACE(mode);
        SecondaryRig rig;
        // Written before the boot, so the choice is already in the store when the start-up opens
        // it.
        rig.store.setString(QStringLiteral("theme_mode"), QString::fromLatin1(mode));
        rig.boot(R"({"kind":"scratch_pad"})");
        ASSERT_TRUE(rig.page());
        const QColor wanted =
            QLatin1String(mode) == QLatin1String("dark") ? AppColors::dark().background : AppColors::light().background;
        EXPECT_TRUE(test::pumpUntil([&] { return AppColors::of(rig.page()).background == wanted; }, 5000));
        auto* root = qobject_cast<SecondaryAppRoot*>(rig.window.content());
        ASSERT_TRUE(root);
        // One pixel is left free on each side for the border: a card 300 wide holds a page 298
        // wide that starts one pixel further in.
        EXPECT_EQ(rig.page()->geometry(), root->cardRect().adjusted(1, 1, -1, -1));
        EXPECT_EQ(root->cardRect(),
                  root->rect().adjusted(SecondaryAppRoot::shadowMargin, SecondaryAppRoot::shadowMargin,
                                        -SecondaryAppRoot::shadowMargin, -SecondaryAppRoot::shadowMargin));
    }
}

// The session's read begun before the fonts and the window is the one the window's hydration takes: the keyring is
// asked once, not again once the container is there.
TEST(SecondaryWindowBoot, TheHydrationTakesTheSessionReadBegunFirst) {
    SecondaryRig rig;
    // The prefetch has a SecureStorage of its own over the rig's fake store, so its reads and any
    // made by the container land in the same list and can be counted together.
    rig.prefetch = SessionPrefetch::start(std::make_shared<SecureStorage>(std::shared_ptr<SecureStore>(rig.secure)));
    // Waits until the early read has reached the store. The count taken next is the baseline, and
    // a hydration that asked the keyring again would raise it.
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.secure->reads.isEmpty(); }, 5000));
    const qsizetype reads = rig.secure->reads.size();
    rig.boot(R"({"kind":"scratch_pad"})");
    ASSERT_TRUE(rig.page());
    EXPECT_EQ(rig.secure->reads.size(), reads);
    EXPECT_FALSE(runSync(rig.prefetch->take()).has_value()); // taken by the hydration
    EXPECT_EQ(rig.out.container->read(authStateProvider).status, AuthStatus::unauthenticated);
}

// The shared preferences as a hand or another version left them: the window starts with every service, its queue
// on the shared store, the server_url of another type read as absent.
TEST(SecondaryWindowBoot, APreferenceOfAnotherTypeStopsNoService) {
    // One value of each JSON type other than text, put under both keys at once.
    for (const Json& value : {Json(5), Json(true), Json{{"a", 1}}, Json::array({1}), Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        test::ScopedLogCapture log;
        SecondaryRig rig;
        // The file is written directly, past the store's typed setters, then closed so that the
        // bytes are on disk before reload() reads them.
        QFile file(rig.store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(Json{{"server_url", value}, {"offline_queue", value}}.dump()));
        file.close();
        ASSERT_TRUE(rig.store.reload());
        rig.boot(R"({"kind":"scratch_pad"})");
        EXPECT_TRUE(log.contains(QStringLiteral("[SEC] services initialized id=3")));
        EXPECT_FALSE(log.containsPart(QStringLiteral("[SEC] service init failed")));
        ASSERT_TRUE(rig.out.container);
        EXPECT_NO_THROW(rig.out.container->read(offlineQueueServiceProvider));
        EXPECT_EQ(rig.out.container->read(apiBaseUrlProvider), ApiConfig::defaultBaseUrl());
    }
}

// The option has to be the JSON boolean true: the text "true" and a missing key both leave the
// window at its normal level. The rig's definition is the same in each case, so the difference
// comes from the parsed argument.
TEST(SecondaryWindowBoot, IsPutOnTopOnlyForAnExactTrue) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"kind":"scratch_pad","alwaysOnTop":true})", true},
        {R"({"kind":"scratch_pad","alwaysOnTop":"true"})", false},
        {R"({"kind":"scratch_pad"})", false},
    };
    for (const auto& [argument, onTop] : cases) {
        SCOPED_TRACE(argument);
        SecondaryRig rig;
        rig.boot(argument);
        EXPECT_EQ(rig.window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_TRUE(rig.window.isVisible());
    }
}

TEST(SecondaryWindowBoot, FocusAndCloseMessagesReachTheWindowAndOthersAreRefused) {
    SecondaryRig rig;
    rig.boot(R"({"kind":"scratch_pad"})");
    ASSERT_TRUE(rig.host->handler);
    // Hidden first, so that being visible afterwards can only be the focus message's doing.
    rig.window.hide();
    runSync(rig.host->deliver(QStringLiteral("korvella_focus")));
    EXPECT_TRUE(rig.window.isVisible());
    try {
        // The refusal comes back to the sender as a WindowHostError naming the message. The line
        // after it runs only if nothing was thrown.
        runSync(rig.host->deliver(QStringLiteral("korvella_resize")));
        ADD_FAILURE() << "an unknown message must be refused";
    } catch (const WindowHostError& error) {
        EXPECT_STREQ(error.what(), "Not implemented: korvella_resize");
    }
    EXPECT_TRUE(rig.window.isVisible());
    runSync(rig.host->deliver(QStringLiteral("korvella_close")));
    // Gives the close a turn of the event loop before the visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.window.isVisible());
}

TEST(SecondaryWindowBoot, StepsThatFailAreLoggedAndTheWindowStillShows) {
    test::ScopedLogCapture log;
    SecondaryRig rig;
    // Three independent failures in one start: the preferences do not open, the host refuses the
    // handler, and the secure store has no keyring. They are set before boot(), which builds the
    // environment from them.
    rig.failPreferences = true;
    rig.host->registerError = QStringLiteral("the main window went away");
    rig.secure->noKeyring = true;
    rig.boot(R"({"kind":"scratch_pad"})");

    EXPECT_TRUE(rig.window.isVisible());
    EXPECT_TRUE(rig.page());
    // The text after the id is the exception's own message from failingPreferences, so the cause
    // is kept in the log.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SEC] service init failed (continuing) id=3: the folder is a file")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("[SEC] services initialized")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[SEC] close handler install failed id=3: the main window went away")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SEC] window shown id=3")));
    // Without an opened store there is no offline queue in the container.
    EXPECT_THROW(rig.out.container->read(offlineQueueServiceProvider), std::logic_error);
    // A keyring that cannot be read ends as signed out, not as a session left undecided.
    EXPECT_EQ(rig.out.container->read(authStateProvider).status, AuthStatus::unauthenticated);
}

// The log is judged apart from the result: an ordinary main window, an unreadable argument and an
// unknown kind are all "not secondary" without a failure line, while a host with no definition to
// give is also logged.
struct ProbeCase {
    const char* name;
    std::optional<WindowDefinition> definition;
    bool secondary;
    bool logsFailure;
};

TEST(SecondaryWindowProbe, IsASecondaryWindowOnlyWithADefinitionAndAReadableArgument) {
    const ProbeCase cases[] = {
        {"scratch pad", WindowDefinition{QStringLiteral("2"), QStringLiteral(R"({"kind":"scratch_pad"})")}, true,
         false},
        {"main window", WindowDefinition{QStringLiteral("0"), QString()}, false, false},
        {"not JSON", WindowDefinition{QStringLiteral("2"), QStringLiteral("scratch")}, false, false},
        {"other kind", WindowDefinition{QStringLiteral("2"), QStringLiteral(R"({"kind":"note"})")}, false, false},
        {"no definition", std::nullopt, false, true},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged by one cannot count for the next.
        test::ScopedLogCapture log;
        FakeMultiWindowHost host;
        host.definition = c.definition;
        const SecondaryWindowProbe probe = probeSecondaryWindow(host);
        EXPECT_EQ(probe.isSecondary(), c.secondary);
        EXPECT_EQ(log.containsPart(QStringLiteral("[SEC] probe failed: Failed to get window definition")),
                  c.logsFailure);
    }
}

} // namespace
} // namespace korvella
