// The start-up reads preferences.json as a hand or another version left it: a value of another type is taken as
// absent, and the app starts. A signed-in start shows the cached tasks while no request has answered.
#include "app/app_root.h"
#include "app/app_start.h"
#include "app/boot_sequence.h"
#include "app/fatal_start_screen.h"
#include "app/shell/main_window.h"
#include "core/services/hotkey_service.h"
#include "core/services/quick_capture_service.h"
#include "core/services/tray_service.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "data/session/secure_storage.h"
#include "data/session/session_prefetch.h"
#include "data/session/session_providers.h"
#include "features/tasks/task_providers.h"
#include "support/fake_desktop_backends.h"
#include "support/fake_network_parts.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace korvella {
namespace {

QCoro::Task<PreferencesStore*> openedStore(PreferencesStore* store) {
    co_return store;
}

QCoro::Task<> startUpStep() {
    co_return;
}

// The main window's start-up as the process runs it, on a data folder of its own, signed in (a stored session),
// against a server address nothing answers on; the platform's tray and hotkeys are fakes.
class StartUpRun {
public:
    explicit StartUpRun(const Json& preferences, QString serverUrl = QStringLiteral("http://127.0.0.1:9"))
        : m_serverUrl(std::move(serverUrl)) {
        QFile file(dir.filePath(QStringLiteral("preferences.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(preferences.dump()));
        file.close();
        store = std::make_unique<PreferencesStore>(dir.path());
        cache = std::make_unique<EntityCache>(dir.path() + QStringLiteral("/entity_cache"));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        keyring->entries.insert(
            QString::fromLatin1(SecureStorage::sessionKey),
            QString::fromStdString(Json{{"access_token", test::jwtExpiringAt(now + 3600).toStdString()},
                                        {"refresh_token", "r1"},
                                        {"user",
                                         {{"id", "u1"},
                                          {"email", "a@example.com"},
                                          {"display_name", "A"},
                                          {"timezone", "UTC"},
                                          {"created_at", "2026-01-01T00:00:00Z"},
                                          {"updated_at", "2026-01-01T00:00:00Z"}}}}
                                       .dump()));
    }
    ~StartUpRun() {
        window.setContent(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        out.container.reset();
    }

    // Runs the start-up to its end; its pages and services go on from there.
    void boot() {
        BootEnvironment env;
        env.openPreferences = [s = store.get()] { return openedStore(s); };
        env.initializeConnectivity = [] { return startUpStep(); };
        env.entityCache = cache.get();
        env.initializeEntityCache = [c = cache.get()] { return c->initialize(); };
        env.desktop.quickCapture = std::make_shared<QuickCaptureService>(
            std::make_shared<HotkeyService>(std::make_shared<test::FakeHotkeyBackend>()),
            std::make_shared<TrayService>(std::make_shared<test::FakeTrayBackend>()));
        env.executablePath = dir.filePath(QStringLiteral("bin/korvella"));
        env.serverUrl = m_serverUrl;
        auto* listener = new MainWindowListener(&window, nullptr, &window);
        out.listener = listener;
        env.initDesktopWindow = [this, listener, services = env.desktop](DesktopWindowOptions options) {
            listener->setStore(options.preferences);
            return initDesktopWindow(&window, listener, services, options);
        };
        env.prefetchSession = [keyring = keyring] {
            return SessionPrefetch::start(std::make_shared<SecureStorage>(keyring));
        };
        runSync(bootInto(&window, {}, std::move(env), &out));
    }

    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<EntityCache> cache;
    std::shared_ptr<test::FakeSecureStore> keyring = std::make_shared<test::FakeSecureStore>();
    MainWindow window;
    MainInterface out;

private:
    QString m_serverUrl;
};

bool pumpUntil(const std::function<bool()>& done, int budgetMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > budgetMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

enum class Kind { text, flag, number };

// The preferences the main window's start reads, signed in, up to its first pages and its first sync cycle.
struct StartPreference {
    const char* key;
    Kind kind;
};
const StartPreference startPreferences[] = {
    {"server_url", Kind::text},
    {"system_tray_enabled", Kind::flag},
    {"scratch_pad_hotkey_preset", Kind::number},
    {"create_task_hotkey_preset", Kind::number},
    {"window_maximized", Kind::flag},
    {"window_width", Kind::number},
    {"window_height", Kind::number},
    {"window_x", Kind::number},
    {"window_y", Kind::number},
    {"theme_mode", Kind::text},
    {"sidebar_collapsed", Kind::flag},
    {"sidebar_item_notes", Kind::flag},
    {"sidebar_section_areas", Kind::flag},
    {"detail_panel_width", Kind::number},
    {"ai_chat_width", Kind::number},
    {"ai_enabled", Kind::flag},
    {"update_rollout_cohort", Kind::number},
    {"last_update_check_ms", Kind::number},
    {"sync_cursor", Kind::text},
};

// One kind of value a hand or another version may leave, put under every key that wants another kind.
struct WrongValueCase {
    const char* name;
    Json value;
    std::optional<Kind> rightFor; // the kind of preference this value is right for: left out there
};

void PrintTo(const WrongValueCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUpWithWrongTypes : public ::testing::TestWithParam<WrongValueCase> {};

// A member of another type is logged and read as absent, every other member is kept, the stored queue that is no
// list is announced, the sync cursor starts from "0": the app starts, and never stops at a preference value.
TEST_P(StartUpWithWrongTypes, StartsAndReadsEachAsAbsent) {
    const WrongValueCase& c = GetParam();
    Json file{{"onboarding_completed_u1", true}, {"kept_by_the_user", "still here"}};
    QStringList expected;
    for (const StartPreference& preference : startPreferences) {
        if (c.rightFor == preference.kind)
            continue;
        file[preference.key] = c.value;
        expected.append(QString::fromLatin1(preference.key));
    }
    file["offline_queue"] = c.value;
    test::ScopedLogCapture log;
    StartUpRun run(file);
    run.boot();
    ASSERT_FALSE(run.out.fatal) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(qobject_cast<AppRoot*>(run.window.content()));
    EXPECT_FALSE(qobject_cast<FatalStartScreen*>(run.window.content()));

    const auto readAsAbsent = [&log](const QString& key) {
        const QString start =
            QStringLiteral("PreferencesStore: Preference \"") + key + QStringLiteral("\" is of type ");
        const QStringList lines = log.lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(start) && line.endsWith(QStringLiteral("; read as absent"));
        }));
    };
    // Read as the start goes on: the pages after the session, the sync after the first replay.
    EXPECT_TRUE(pumpUntil([&] {
        return std::all_of(expected.begin(), expected.end(), [&](const QString& key) { return readAsAbsent(key) > 0; });
    }));
    for (const QString& key : expected) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(readAsAbsent(key), 1) << "logged once";
    }
    EXPECT_TRUE(log.containsPart(QStringLiteral("[Offline] Stored queue unreadable, discarded")) ||
                log.containsPart(QStringLiteral("[Offline] Dropped a stored operation that cannot be replayed")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("SyncService: unexpected poll error")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("[BOOT] FATAL")));

    QFile stored(run.store->filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const Json after = Json::parse(stored.readAll().toStdString());
    EXPECT_EQ(after.value("kept_by_the_user", ""), "still here");
    EXPECT_EQ(after.value("onboarding_completed_u1", false), true);
}

// The first list is built while the stored session is still being read: it waits for the session's user and reads
// that user's cached tasks, instead of finding no user and waiting for the server. No request here ever answers.
TEST(StartUpFromTheCache, ShowsTheCachedTasksWhileNoRequestAnswers) {
    QTcpServer holding;
    ASSERT_TRUE(holding.listen(QHostAddress::LocalHost));
    QObject::connect(&holding, &QTcpServer::newConnection, &holding, [&holding] {
        while (QTcpSocket* socket = holding.nextPendingConnection())
            socket->setParent(&holding); // kept open and never answered
    });
    StartUpRun run(Json{{"onboarding_completed_u1", true}},
                   QStringLiteral("http://127.0.0.1:%1").arg(holding.serverPort()));
    {
        EntityCache seed(run.dir.path() + QStringLiteral("/entity_cache"));
        runSync(seed.initialize());
        seed.setUser(QStringLiteral("u1"));
        runSync(seed.putAll(QStringLiteral("task"), {Json{{"id", "t1"},
                                                          {"title", "From the cache"},
                                                          {"created_at", "2026-01-01T00:00:00Z"},
                                                          {"updated_at", "2026-01-01T00:00:00Z"}}}));
        runSync(seed.whenWritesSettle());
    }
    run.boot();
    ASSERT_FALSE(run.out.fatal);
    const auto cachedShown = [&run] {
        const QList<Task>* tasks = run.out.container->read(tasksProvider).valuePtr();
        return tasks && tasks->size() == 1 && tasks->first().title() == QStringLiteral("From the cache");
    };
    EXPECT_TRUE(pumpUntil(cachedShown, 5000));
}

INSTANTIATE_TEST_SUITE_P(Values, StartUpWithWrongTypes,
                         ::testing::Values(WrongValueCase{"a number", Json(5), Kind::number},
                                           WrongValueCase{"a text", Json("yes"), Kind::text},
                                           WrongValueCase{"a bool", Json(true), Kind::flag},
                                           WrongValueCase{"an object", Json{{"a", 1}}, std::nullopt},
                                           WrongValueCase{"a list", Json::array({1}), std::nullopt},
                                           WrongValueCase{"null", Json(nullptr), std::nullopt}),
                         [](const ::testing::TestParamInfo<WrongValueCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
} // namespace korvella
