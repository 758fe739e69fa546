// A task completion's award from the stand-in reaches the level-up toast, whose "View" opens the statistics page:
// the first completion names its achievement, the one that reaches the next level names the level.
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "features/statistics/level_up_listener.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/korvella_server_fixture.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The fixture joins a live server to one provider container. An award comes back with the
// completion, LevelUpListener turns it into a toast, and the toast subscription records it in
// `shown`.
class LevelUpLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        // The cache gets a fixed user name, while the server knows the account by the bearer token
        // set below.
        cache.setUser(QStringLiteral("u1"));
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        auto client = std::make_shared<ApiClient>(options, transport);
        auto repository = std::make_shared<TaskRepository>(
            client, &cache, test::connectivityIn(ConnectivityStatus::online), &test::machineZone());
        // Both timer providers get the same ManualTimers, so one advance in completeOne moves the
        // task timers and the toast's pause together. No delay passes by itself.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskRepositoryProvider.overrideWithValue(repository), taskTimersProvider.overrideWithValue(&timers),
            levelUpTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            levelUpsAnnouncedProvider.overrideWithValue(true)});
        // Both lists are loaded before the listener exists, so completions start from settled
        // lists.
        runSync(container->future(tasksProvider));
        runSync(container->future(completedTasksProvider));
        listener = std::make_unique<LevelUpListener>(*container, &navigator, nullptr);
        // The toast state is optional. Only states that hold a toast are kept, so a cleared toast
        // adds nothing to `shown`.
        toasts = container->listen(toastProvider, [this](const std::optional<Toast>& toast) {
            if (toast)
                shown << *toast;
        });
    }
    void TearDown() override {
        // The listener was built on a reference to the container, so it has to go first.
        listener.reset();
        container.reset();
    }

    // Completes a new task and lets the toast's pause pass.
    void completeOne(int i) {
        const Task task =
            *runSync(taskMutations().createTask(CreateTaskRequest({.title = QStringLiteral("task %1").arg(i)})));
        runSync(taskMutations().completeTask(task.id()));
        // The first flush passes the award on before the timers move, so that the pause is already
        // running when 1500 ms go by. The second flush delivers what the timer changed to the
        // subscription.
        container->flush();
        timers.advance(std::chrono::milliseconds(1500));
        container->flush();
    }
    TaskMutations& taskMutations() { return container->read(taskMutationsProvider.notifier()); }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    ManualTimers timers;
    test::RecordingNavigator navigator;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<LevelUpListener> listener;
    QList<Toast> shown;
    Subscription toasts;
};

TEST_F(LevelUpLive, TheFirstAchievementAndTheNextLevelAreAnnounced) {
    completeOne(0);
    // This stops the test unless there is exactly one toast, because the next lines index
    // shown[0].
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message(), QStringLiteral("First Step \u2014 Complete your first task"));
    ASSERT_EQ(shown[0].action().kind(), ToastAction::Kind::view);
    shown[0].action().callback()();
    EXPECT_EQ(navigator.went, QStringList{"push /statistics"});
    // The award is used up once it has been announced, so it can't be announced again.
    EXPECT_FALSE(container->read(pendingXpAwardProvider));

    // Ten points a task without a due date: the tenth completion reaches the second level.
    for (int i = 1; i < 10; ++i)
        completeOne(i);
    // Toasts in between are not counted, because only the last one has to name the level: 10
    // completions of 10 points make 100.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().message(), QStringLiteral("Level up! You're now Apprentice"));
    shown.last().action().callback()();
    // Two entries in all: the nine later completions opened nothing by themselves, only the two
    // callbacks did.
    EXPECT_EQ(navigator.went, (QStringList{"push /statistics", "push /statistics"}));
}

} // namespace
} // namespace korvella
