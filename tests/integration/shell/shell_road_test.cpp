/*
 * Drives the application's real root view with typed text and mouse clicks against one live server
 * shared by the suite. Each Machine has its own preferences, keyring, cache and provider
 * container, so two of them in one test act as two devices that meet only through the server.
 * Clicks start work that ends later, so the tests pump the event loop until the router and the
 * view both show the expected location. Settings are changed through the providers' notifiers,
 * checked in the server's raw answer and then loaded on a second Machine. The server has to be up
 * before a Machine asks for its base URL.
 */
#include "app/app_composition.h"
#include "app/app_root.h"
#include "app/app_router.h"
#include "app/router_view.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/desktop_sidebar.h"
#include "app/shell/main_frame.h"
#include "app/shell/sidebar_config.h"
#include "core/network/api_config.h"
#include "core/network/network_providers.h"
#include "core/services/service_providers.h"
#include "core/storage/entity_cache.h"
#include "core/storage/offline_queue_service.h"
#include "core/storage/preferences_store.h"
#include "data/session/session_providers.h"
#include "features/auth/auth_form.h"
#include "features/auth/sign_in_screen.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/onboarding/welcome_page.h"
#include "shared/components/sidebar/sidebar_destination_row.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_secure_store.h"
#include "support/korvella_server_fixture.h"
#include "support/run_sync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using testing::KorvellaServerFixture;

// Keeps the queue's text in memory, so queued operations end with their Machine. Nothing is stored
// until the first write, and read() then gives an empty optional rather than an empty string.
class MemoryQueue final : public OfflineQueueStorage {
public:
    std::optional<QString> read() const override { return text; }
    bool write(const QString& t) override {
        text = t;
        return true;
    }
    bool remove() override {
        text.reset();
        return true;
    }
    std::optional<QString> text;
};

// Tests the condition before the time, so one that already holds returns true without handling any
// event. Returns false once timeoutMs has passed, which turns a hang into a failed assertion.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Handles events in slices of about 5 ms, so the condition is looked at often even when
        // many events are waiting.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Declared ahead because Machine needs the address, while its definition needs ShellRoad, which
// comes after Machine.
QString liveServerUrl();

// One machine: its own preferences, keyring and cache, running the root view against the live server.
struct Machine {
    explicit Machine(std::shared_ptr<test::FakeSecureStore> keyring = std::make_shared<test::FakeSecureStore>())
        : store(std::make_unique<PreferencesStore>(dir.path() + QStringLiteral("/prefs")))
        , secure(std::move(keyring))
        , cache(std::make_unique<EntityCache>(dir.path() + QStringLiteral("/entity_cache")))
        , connectivity(std::make_shared<ConnectivityService>(
              std::make_unique<test::FakeConnectivityMonitor>(QList<ConnectionType>{ConnectionType::wifi})))
        , queue(std::make_shared<OfflineQueueService>(std::make_unique<MemoryQueue>())) {
        // Connectivity and cache are made ready before the container exists, since the overrides
        // hand them over as finished services.
        runSync(connectivity->initialize());
        runSync(cache->initialize());
        // The store and the cache go in as plain pointers and stay owned by the Machine, so they
        // must outlive the container. The other services are shared.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure)),
            appPreferencesProvider.overrideWithValue(store.get()),
            entityCacheProvider.overrideWithValue(cache.get()),
            connectivityServiceProvider.overrideWithValue(connectivity),
            offlineQueueServiceProvider.overrideWithValue(queue),
            apiBaseUrlProvider.overrideWith([] { return std::make_shared<ApiBaseUrlNotifier>(liveServerUrl()); }),
        });
        composeApp(*container);
    }
    ~Machine() {
        // Requests still in flight end before their container goes.
        pumpUntil([this] { return !container->read(onboardingControllerProvider).isLoading(); }, 3000);
        // The condition never holds, so this simply handles events for about 50 ms and lets late
        // answers arrive.
        pumpUntil([] { return false; }, 50);
        // The root view works on a reference to the container and therefore has to go first.
        root.reset();
        container.reset();
    }
    // Nothing is on screen until this is called; before it, page() gives null and reaches() cannot
    // succeed.
    void showRoot() {
        root = std::make_unique<AppRoot>(*container, AppRoot::Options{.backgroundServices = false});
        root->resize(1400, 900);
        root->show();
    }
    AppRouter& router() { return *container->read(appRouterProvider); }
    QString location() { return router().location(); }
    // Waits for the router and for the view. The router's location alone would not show that the
    // view has followed, and page() reads the view.
    bool reaches(const QString& location) {
        return pumpUntil(
            [&] { return this->location() == location && root && root->routerView()->shownLocation() == location; });
    }
    // Null when there is no root yet or when the page shown is of another type, so a caller can
    // poll it until the wanted page appears.
    template <typename T> T* page() { return root ? qobject_cast<T*>(root->routerView()->page()) : nullptr; }
    // Fills in the form and clicks, but does not wait for the outcome; callers follow it with a
    // wait of their own. A failed assertion in here leaves only this helper, not the test that
    // called it.
    void signIn(const QString& email, const QString& password) {
        ASSERT_TRUE(pumpUntil([&] { return page<SignInScreen>() != nullptr; }));
        auto* screen = page<SignInScreen>();
        screen->emailField()->setText(email);
        screen->passwordField()->setText(password);
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    }
    // Shows the root, signs in as a newcomer and waits for the welcome page.
    bool signInToOnboarding(const QString& email, const QString& password) {
        showRoot();
        signIn(email, password);
        // Looks at the router's location alone. That is enough for its callers, which go on to use
        // providers and not the page.
        return pumpUntil([&] { return location() == QStringLiteral("/onboarding"); });
    }

    // Declared first because the store and the cache build their paths from it. Members are
    // destroyed in reverse order, so the folder is removed after both are closed.
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<test::FakeSecureStore> secure;
    std::unique_ptr<EntityCache> cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<OfflineQueueService> queue;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<AppRoot> root;
};

// One server serves all tests of the suite, and accounts made by one test are still there for the
// next. Each test therefore signs up or registers users of its own.
class ShellRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new KorvellaServerFixture(QStringLiteral(KORVELLA_SERVER_BIN));
        ASSERT_TRUE(server->start()) << server->errorString().toStdString();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

public:
    // Public because the free function liveServerUrl() reads it from outside the fixture.
    static KorvellaServerFixture* server;
};
KorvellaServerFixture* ShellRoad::server = nullptr;

QString liveServerUrl() {
    return ShellRoad::server->baseUrl().toString();
}

TEST_F(ShellRoad, ANewcomerSignsUpSignsInPassesTheWelcomeMovesAroundAndSignsOut) {
    Machine m;
    m.showRoot();
    ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
    // The button is looked up by its object name, not by its label.
    QTest::mouseClick(m.root->findChild<QPushButton*>(QStringLiteral("Sign Up")), Qt::LeftButton);
    ASSERT_TRUE(m.reaches(QStringLiteral("/register")));

    auto* signUp = m.page<SignUpScreen>();
    ASSERT_TRUE(signUp);
    signUp->displayNameField()->setText(QStringLiteral("Newcomer"));
    signUp->emailField()->setText(QStringLiteral("newcomer@example.com"));
    signUp->passwordField()->setText(QStringLiteral("walk1ngIn"));
    signUp->confirmField()->setText(QStringLiteral("walk1ngIn"));
    QTest::mouseClick(signUp->submitButton(), Qt::LeftButton);
    // Signing up does not sign the user in: the road leads back to the sign-in form.
    ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
    // The form keeps the address just signed up with; only the password is left to type.
    ASSERT_TRUE(pumpUntil([&] { return m.page<SignInScreen>() != nullptr; }));
    auto* signInForm = m.page<SignInScreen>();
    EXPECT_EQ(signInForm->emailField()->text(), QStringLiteral("newcomer@example.com"));
    EXPECT_TRUE(signInForm->passwordField()->text().isEmpty());

    // The helper sets both fields, replacing the address that the form had kept.
    m.signIn(QStringLiteral("newcomer@example.com"), QStringLiteral("walk1ngIn"));
    ASSERT_TRUE(m.reaches(QStringLiteral("/onboarding")));
    auto* welcome = m.page<WelcomePage>();
    ASSERT_TRUE(welcome);
    QTest::mouseClick(welcome->enterButton(), Qt::LeftButton);
    ASSERT_TRUE(m.reaches(QStringLiteral("/tasks/today")));

    for (const char* name : {"row_inbox", "row_tomorrow", "row_completed"}) {
        SidebarDestinationRow* row = nullptr;
        // The row is assigned inside the condition, so the pointer is the one found by the last,
        // successful look.
        ASSERT_TRUE(pumpUntil([&] {
            return (row = m.root->findChild<SidebarDestinationRow*>(QString::fromLatin1(name))) != nullptr;
        })) << name;
        // Copied before the click, because the row may be gone by the time the route is compared.
        const QString route = row->destination().route;
        // The sidebar rebuilds its rows for the new location, so the row is not used after the click.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->boxRect().center().toPoint());
        ASSERT_TRUE(m.reaches(route)) << name;
        // Looked up afresh: this is the row built for the new location, and it must be marked as
        // selected.
        auto* current = m.root->findChild<SidebarDestinationRow*>(QString::fromLatin1(name));
        ASSERT_TRUE(current);
        EXPECT_TRUE(current->destination().selected) << name;
    }

    // Sign out through the footer's profile menu.
    auto* profile = m.root->findChild<QWidget*>(QStringLiteral("sidebarProfileButton"));
    ASSERT_TRUE(profile);
    QTest::mouseClick(profile, Qt::LeftButton);
    QWidget* signOut = nullptr;
    // Searched from the top-level window, as the menu need not be a child of the root view, and
    // polled because it appears only after the click.
    ASSERT_TRUE(pumpUntil(
        [&] { return (signOut = m.root->window()->findChild<QWidget*>(QStringLiteral("menu_signout"))) != nullptr; }));
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
    // Polled, since the sign-in page may show before the keyring entry has been removed.
    EXPECT_TRUE(pumpUntil([&] { return !m.secure->entries.contains(QStringLiteral("auth_data_v1")); }));
    // Handed over once: the sign-in form after a sign-out starts empty.
    ASSERT_TRUE(pumpUntil([&] { return m.page<SignInScreen>() != nullptr; }));
    EXPECT_TRUE(m.page<SignInScreen>()->emailField()->text().isEmpty());
}

TEST_F(ShellRoad, TheFormsShowTheirValidatorsAndTheServersErrors) {
    const auto account = server->registerUser();
    Machine m;
    m.showRoot();
    ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
    auto* signIn = m.page<SignInScreen>();
    ASSERT_TRUE(signIn);
    // Both fields are empty. The messages are read right after the click without pumping, so the
    // validators have to answer within the click itself.
    QTest::mouseClick(signIn->submitButton(), Qt::LeftButton);
    EXPECT_EQ(signIn->emailField()->errorText(), QStringLiteral("Please enter your email"));
    EXPECT_EQ(signIn->passwordField()->errorText(), QStringLiteral("Please enter your password"));

    // The same wrong sign-in is first sent straight to the server. Its message becomes the
    // expected text, so the test does not fix the wording itself.
    const auto wrong =
        server->request("POST", QStringLiteral("/auth/login"),
                        Json{{"email", account.email.toStdString()}, {"password", "wrong-password1"}}.dump().c_str());
    // A missing message falls back to an empty string, which the next assertion catches; comparing
    // with an empty text would prove nothing.
    const QString serverMessage =
        QString::fromStdString(Json::parse(wrong.body.toStdString()).value("message", std::string()));
    ASSERT_FALSE(serverMessage.isEmpty());
    m.signIn(account.email, QStringLiteral("wrong-password1"));
    ASSERT_TRUE(pumpUntil([&] { return !signIn->errorBox()->message().isEmpty(); }));
    EXPECT_EQ(signIn->errorBox()->message(), serverMessage);
    // The button is back to its normal label once the attempt has failed.
    EXPECT_EQ(signIn->submitButton()->text(), QStringLiteral("Sign In"));
    EXPECT_EQ(signIn->emailField()->text(), account.email) << "the fields keep their contents";

    QTest::mouseClick(m.root->findChild<QPushButton*>(QStringLiteral("Sign Up")), Qt::LeftButton);
    ASSERT_TRUE(m.reaches(QStringLiteral("/register")));
    auto* signUp = m.page<SignUpScreen>();
    // Three rules are broken in one go: "A" has 1 character where 2 are needed, "abcdefgh" has no
    // digit, and the confirmation differs in its last letter. All three messages must show after a
    // single click.
    signUp->displayNameField()->setText(QStringLiteral("A"));
    signUp->passwordField()->setText(QStringLiteral("abcdefgh"));
    signUp->confirmField()->setText(QStringLiteral("abcdefgx"));
    QTest::mouseClick(signUp->submitButton(), Qt::LeftButton);
    EXPECT_EQ(signUp->displayNameField()->errorText(), QStringLiteral("Name must be at least 2 characters"));
    EXPECT_EQ(signUp->passwordField()->errorText(), QStringLiteral("Password must include at least one number"));
    EXPECT_EQ(signUp->confirmField()->errorText(), QStringLiteral("Passwords do not match"));

    // Now the fields satisfy those validators, and the address is one already registered. The
    // refusal comes from the server, so it lands in the error box after a wait and not under a
    // field.
    signUp->displayNameField()->setText(QStringLiteral("Again"));
    signUp->emailField()->setText(account.email);
    signUp->passwordField()->setText(QStringLiteral("abcdefg1"));
    signUp->confirmField()->setText(QStringLiteral("abcdefg1"));
    QTest::mouseClick(signUp->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !signUp->errorBox()->message().isEmpty(); }));
    EXPECT_EQ(m.location(), QStringLiteral("/register"));
}

TEST_F(ShellRoad, TheWelcomePageShowsOncePerUser) {
    // Two accounts, to tell a mark kept per user from one kept per machine.
    const auto first = server->registerUser();
    const auto second = server->registerUser();
    {
        Machine m;
        m.showRoot();
        m.signIn(first.email, first.password);
        ASSERT_TRUE(m.reaches(QStringLiteral("/onboarding")));
        QTest::mouseClick(m.page<WelcomePage>()->enterButton(), Qt::LeftButton);
        ASSERT_TRUE(m.reaches(QStringLiteral("/tasks/today")));
        // Signs out through the notifier and not the menu; runSync returns when the sign-out has
        // finished.
        runSync(m.container->read(authStateProvider.notifier()).logout());
        ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
        m.signIn(first.email, first.password);
        ASSERT_TRUE(m.reaches(QStringLiteral("/tasks/today"))) << "the same user on the same machine";
        runSync(m.container->read(authStateProvider.notifier()).logout());
        ASSERT_TRUE(m.reaches(QStringLiteral("/login")));
        // Same machine, same preferences folder, other user: a mark stored for the machine as a
        // whole would send this one past the welcome page.
        m.signIn(second.email, second.password);
        ASSERT_TRUE(m.reaches(QStringLiteral("/onboarding"))) << "another user still sees it";
    }
    // Starts with an empty folder and keyring, so only the server can tell it that the first user
    // has already been welcomed.
    Machine fresh;
    fresh.showRoot();
    fresh.signIn(first.email, first.password);
    ASSERT_TRUE(fresh.reaches(QStringLiteral("/tasks/today"))) << "a new machine reads the server copy";
}

TEST_F(ShellRoad, TheSidebarConfigurationMakesTheRoundTripThroughTheServer) {
    const auto account = server->registerUser();
    {
        // This Machine is closed before the server is asked, so what is read below no longer
        // depends on it.
        Machine m;
        ASSERT_TRUE(m.signInToOnboarding(account.email, account.password));
        // A toggle, not a set: the value true expected below means that the notes item started out
        // hidden.
        runSync(m.container->read(sidebarConfigProvider.notifier()).toggleItemVisible(SidebarItem::notes));
        runSync(m.container->read(sidebarConfigProvider.notifier()).setSectionVisible(SidebarSection::areas, true));
    }
    // Read with the token from the registration and without the client, so the check does not lean
    // on the code under test.
    const auto stored = server->request("GET", QStringLiteral("/users/me/preferences"), {}, account.accessToken);
    const Json preferences = Json::parse(stored.body.toStdString());
    EXPECT_EQ(preferences["sidebar_config"]["item_notes"], true);
    EXPECT_EQ(preferences["sidebar_config"]["section_areas"], true);

    Machine other;
    ASSERT_TRUE(other.signInToOnboarding(account.email, account.password));
    // Loads explicitly and waits, so the checks below do not depend on when the view would have
    // fetched the configuration.
    runSync(other.container->read(sidebarConfigProvider.notifier()).load());
    EXPECT_TRUE(other.container->read(sidebarConfigProvider).isItemVisible(SidebarItem::notes));
    EXPECT_TRUE(other.container->read(sidebarConfigProvider).isSectionCollapsed(SidebarSection::areas));
}

TEST_F(ShellRoad, TheBottomBarOrderMakesTheRoundTripAndLeavesTheSidebarFlagsAlone) {
    using D = NavDestinationId;
    const auto account = server->registerUser();
    {
        Machine m;
        ASSERT_TRUE(m.signInToOnboarding(account.email, account.password));
        // Sets a sidebar flag first, so that a later write of the whole configuration by the
        // bottom bar could be noticed.
        runSync(m.container->read(sidebarConfigProvider.notifier()).toggleItemVisible(SidebarItem::notes));
        runSync(m.container->read(bottomBarConfigProvider.notifier()).setOrder({D::next7Days, D::aiChat, D::settings}));
    }
    const auto stored = server->request("GET", QStringLiteral("/users/me/preferences"), {}, account.accessToken);
    const Json preferences = Json::parse(stored.body.toStdString());
    // The order is stored as an array of names in the sequence given, next to the sidebar's flags
    // in the same object.
    EXPECT_EQ(preferences["sidebar_config"]["bottombar_order"], (Json{"next7Days", "aiChat", "settings"}));
    EXPECT_EQ(preferences["sidebar_config"]["item_notes"], true) << "the bar's write sends only its own member";

    Machine other;
    ASSERT_TRUE(other.signInToOnboarding(account.email, account.password));
    runSync(other.container->read(bottomBarConfigProvider.notifier()).load());
    // Compares the whole list, so a changed sequence, a lost entry or an added one fails.
    EXPECT_EQ(other.container->read(bottomBarConfigProvider).items, (QList<D>{D::next7Days, D::aiChat, D::settings}));
}

} // namespace
} // namespace korvella
