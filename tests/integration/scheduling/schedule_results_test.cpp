// Schedule panel results written through the task mutations to a live stand-in server, and read back by a
// fresh container as after a restart.
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "features/scheduling/schedule_dialog_state.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "support/korvella_server_fixture.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A test changes tasks through `container` and then reads them through a second container from
// fresh(). The two share the account, the cache, the transport and the timers but no provider
// state, so a value seen in the second one must have gone through the repository.
class ScheduleResults : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences
        // `container` while it is still null.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(QStringLiteral("u1"));
        container = fresh();
    }
    // Builds a new client, repository and container, signed in with the account SetUp registered,
    // so it must run after registerUser(). The cache and the timers are handed over by address,
    // which means a container must not outlive the fixture.
    std::unique_ptr<ProviderContainer> fresh() {
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        auto client = std::make_shared<ApiClient>(options, transport);
        auto repository = std::make_shared<TaskRepository>(
            client, &cache, test::connectivityIn(ConnectivityStatus::online), &test::machineZone());
        auto c = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            taskRepositoryProvider.overrideWithValue(repository), taskTimersProvider.overrideWithValue(&timers)});
        // Waits for the first load of the task list. current() reads that list synchronously and
        // would find nothing if the load were still under way.
        runSync(c->future(tasksProvider));
        return c;
    }
    // Looks the task up by id and returns a copy. An id that is not in the list marks the test as
    // failed and yields a placeholder task, so the caller carries on without a null case.
    Task current(ProviderContainer& c, const QString& id) {
        for (const Task& t : c.read(tasksProvider.notifier()).currentList())
            if (t.id() == id)
                return t;
        ADD_FAILURE() << "no task " << id.toStdString();
        return test::makeTask(id);
    }
    // Opens the panel's state on the task as it is now, applies `edit` and writes each reported result.
    void edit(const QString& id, const std::function<ScheduleDialogState::Reports(ScheduleDialogState&)>& change) {
        const Task task = current(*container, id);
        // The panel works in the same zone the repository was given, so a picked hour means the
        // same wall-clock time on both sides.
        ScheduleDialogState state = ScheduleDialogState::load(scheduleRequestFor(task, {}), test::machineZone());
        // The task is looked up again for each result, because the write before it may have
        // changed it. When a change reports two results, the second is applied to the task as the
        // first one left it.
        for (const ScheduleResult& r : change(state))
            runSync(container->read(taskMutationsProvider.notifier()).applyScheduleResult(current(*container, id), r));
    }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    ManualTimers timers;
    // Declared last so that it is destroyed first, while the cache and the timers it points to
    // still exist.
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ScheduleResults, EachChangeIsWrittenAtOnceAndReadBackAfterARestart) {
    // The rule's day, 15, agrees with the due date of 15 March, so the first due date already lies
    // on the rule.
    SetRecurrenceRequest::Fields monthly;
    monthly.frequency = RecurrenceFrequency::monthly;
    monthly.monthDay = 15;
    const Task created = *runSync(container->read(taskMutationsProvider.notifier())
                                      .createTask(CreateTaskRequest({.title = QStringLiteral("rent"),
                                                                     .dueDate = DateTime::utc(2026, 3, 15),
                                                                     .recurrence = SetRecurrenceRequest(monthly)})));
    ASSERT_TRUE(created.isRecurring());
    ASSERT_EQ(created.recurrenceMonthDay(), 15);

    // The 30 passed along with the preset comes back as a stored reminder, and the 60 toggled next
    // joins it. That is why {30, 60} is expected after the restart.
    edit(created.id(), [](ScheduleDialogState& s) { return s.pickTimePreset(TimePreset::noon, {30}); });
    edit(created.id(), [](ScheduleDialogState& s) { return s.toggleReminder(60); });
    edit(created.id(), [](ScheduleDialogState& s) { return s.pickDurationPreset(DurationPreset::oneHour); });

    const auto restarted = fresh();
    const Task stored = current(*restarted, created.id());
    EXPECT_TRUE(stored.hasDueTime());
    ASSERT_TRUE(stored.dueDate());
    // Noon was picked on the local wall clock, so the stored instant is converted back before its
    // hour is compared. In a zone away from UTC the hour in UTC would differ.
    EXPECT_EQ(stored.dueDate()->toLocal().wall().hour, 12);
    // The task was created with a bare date at midnight UTC. Adding a time must not move it to the
    // 14th or the 16th in the local zone.
    EXPECT_EQ(stored.dueDate()->toLocal().date(), Date::fromYmd(2026, 3, 15));
    EXPECT_EQ(stored.reminderOffsets(), (QList<qint64>{30, 60}));
    EXPECT_EQ(stored.durationMinutes(), 60);
    // The day of the month of the rule outlives the edits of the date around it.
    EXPECT_TRUE(stored.isRecurring());
    EXPECT_EQ(stored.recurrenceFrequency(), RecurrenceFrequency::monthly);
    EXPECT_EQ(stored.recurrenceMonthDay(), 15);

    // "No date" and then switching the repeat off leave a plain undated task.
    edit(created.id(), [](ScheduleDialogState& s) {
        // Both steps run on one panel state, and their results are joined in order, so edit()
        // writes the removed date first and the ended repeat second.
        auto out = s.pickNoDate();
        out += s.setRepeatEnabled(false);
        return out;
    });
    // The temporary container lives until the end of this statement, which is enough because
    // current() returns the task by value.
    const Task plain = current(*fresh(), created.id());
    EXPECT_EQ(plain.dueDate(), std::nullopt);
    EXPECT_FALSE(plain.hasDueTime());
    EXPECT_FALSE(plain.isRecurring());
}

} // namespace
} // namespace korvella
