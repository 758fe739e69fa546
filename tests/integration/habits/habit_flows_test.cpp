// Habits written by the client against a live stand-in server, which computes every figure itself.
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/habit_repository.h"
#include "features/habits/habit_editor_state.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/habits/habit_mutations.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_reminders.h"
#include "features/habits/habit_rules.h"
#include "features/tasks/task_days.h"
#include "support/korvella_server_fixture.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"
#include "unit/features/habits/habit_state_rig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Sends habit changes through HabitMutations to a server started for each test and compares what
// comes back from up to three places: the mutation's own result, the client's list through
// listed(), and a separate read through serverHabit(). SetUp finishes the first load of the list
// before a test changes anything. Days are reckoned from `today`, which the client's providers
// share. The tests cover amounts and skips, edits from the editor's form, past days and streaks,
// and then order, reminders and archiving.
class HabitFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(QStringLiteral("u1"));
        ClientOptions options{server.baseUrl().toString()};
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        client = std::make_shared<ApiClient>(options, transport);
        habits = std::make_shared<HabitRepository>(client, &cache, test::connectivityIn(ConnectivityStatus::online));
        // The account's zone is UTC: the client's today is the UTC date, as the server counts it.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            habitRepositoryProvider.overrideWithValue(habits), habitTimersProvider.overrideWithValue(&timers),
            todayAnchorProvider.overrideWith([day = today](Ref&) { return day; }), authStateProvider.overrideWith([] {
                // This session gives the client its signed-in state and zone. Requests do not take
                // their token from it: the API client already carries the registered account's
                // token in its headers.
                return std::make_shared<test::HabitRigSession>(test::habitRigSignedIn("UTC"));
            })});
        sub = container->listen(habitsProvider, [](const auto&) {});
        runSync(container->future(habitsProvider));
    }

    HabitMutations& mutations() { return container->read(habitMutationsProvider.notifier()); }
    std::optional<Habit> listed(const QString& id) { return container->read(habitsProvider.notifier()).habitById(id); }
    // Goes to the repository and not to the provider's list, so a test can notice when the list
    // and the server disagree.
    Habit serverHabit(const QString& id) { return runSync(habits->getHabit(id)); }
    Habit create(CreateHabitRequest request) { return runSync(mutations().create(std::move(request))); }

    // Read once when the fixture is built and copied into the provider override, so every date in
    // a test derives from the same day.
    const Date today = Clock::system().nowUtc().date();
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<HabitRepository> habits;
    // The container keeps this object's address, so it is declared earlier and destroyed later
    // than the container.
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    Subscription sub;
};

TEST_F(HabitFlows, AmountsASkipAndItsUndoKeepWhatWasLogged) {
    const Habit water = create(CreateHabitRequest({.title = QStringLiteral("Drink water"),
                                                   .habitKind = QStringLiteral("measurable"),
                                                   .scheduleType = QStringLiteral("daily"),
                                                   .period = QStringLiteral("day"),
                                                   .periodTarget = 8,
                                                   .unit = QStringLiteral("glasses")}));
    // The request names no week start, so this value was filled in after the request was made.
    EXPECT_EQ(serverHabit(water.id()).weekStart(), QStringLiteral("monday"));
    EXPECT_EQ(listed(water.id())->isExpectedToday(), true);

    // No date means today. Three glasses of the eight leave the day's period open.
    const std::optional<Habit> logged = runSync(mutations().checkIn(water.id(), std::nullopt, 3.0));
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->todayValue(), 3.0) << "the server's figure";
    EXPECT_EQ(logged->periodComplete(), false);

    // The result carries the id of the check-in that stands for the skip, and the undo below needs
    // it.
    const HabitSkipResult skipped = runSync(mutations().skip(water.id()));
    ASSERT_TRUE(skipped.skipCheckinId);
    EXPECT_EQ(serverHabit(water.id()).todaySkipped(), true);
    EXPECT_EQ(serverHabit(water.id()).isExpectedToday(), false);

    // Naming the skip's own check-in lets the undo remove that one alone and leave the earlier
    // amount in place.
    runSync(mutations().undoSkip(water.id(), skipped.skipCheckinId));
    const Habit after = serverHabit(water.id());
    EXPECT_EQ(after.todaySkipped(), false);
    EXPECT_EQ(after.todayValue(), 3.0) << "taking back the skip keeps the three glasses";
    EXPECT_EQ(listed(water.id())->todayValue(), 3.0);

    // Amounts add up: 3 + 5 reaches the target of 8 and closes the period. If a check-in replaced
    // the amount, the day would stand at 5 and stay open.
    runSync(mutations().checkIn(water.id(), std::nullopt, 5.0));
    EXPECT_EQ(serverHabit(water.id()).periodComplete(), true);
    EXPECT_EQ(listed(water.id())->isExpectedToday(), false);

    // Takes back both amounts, the 3 and the 5. Undoing only the latest check-in would leave 3.0.
    runSync(mutations().undoCheckIn(water.id()));
    EXPECT_EQ(serverHabit(water.id()).todayValue(), 0.0) << "Reset today takes back the day";
}

// The editor's save of a habit whose unit was emptied, then of one made yes/no: the server keeps no unit.
TEST_F(HabitFlows, AUnitTakenAwayInTheEditorIsGoneOnTheServer) {
    const auto measured = [](const QString& title) {
        return CreateHabitRequest({.title = title,
                                   .habitKind = QStringLiteral("measurable"),
                                   .scheduleType = QStringLiteral("daily"),
                                   .period = QStringLiteral("day"),
                                   .periodTarget = 8,
                                   .unit = QStringLiteral("glasses")});
    };
    const Habit water = create(measured(QStringLiteral("Drink water")));
    ASSERT_EQ(serverHabit(water.id()).unit(), QStringLiteral("glasses"));
    HabitEditorState emptied = editorStateForHabit(water);
    emptied.unit.clear();
    // The request is built from the form together with the habit it was opened from. The emptied
    // unit has to arrive as a removal; the title, which the form still holds, must come through
    // unchanged.
    runSync(mutations().update(water.id(), updateRequestFromEditor(emptied, water)));
    EXPECT_EQ(serverHabit(water.id()).unit(), std::nullopt);
    EXPECT_EQ(listed(water.id())->unit(), std::nullopt);
    EXPECT_EQ(serverHabit(water.id()).title(), QStringLiteral("Drink water")) << "the rest as the form has it";

    const Habit tea = create(measured(QStringLiteral("Tea")));
    HabitEditorState yesNo = editorStateForHabit(tea);
    // Only the kind changes and the form's unit is not touched, so it is the switch to yes/no that
    // must drop the unit.
    yesNo.measurable = false;
    runSync(mutations().update(tea.id(), updateRequestFromEditor(yesNo, tea)));
    // The next save starts from this copy and not from `tea`, which is still the habit as created,
    // with its unit.
    const Habit stored = serverHabit(tea.id());
    EXPECT_EQ(stored.habitKind(), QStringLiteral("boolean"));
    EXPECT_EQ(stored.unit(), std::nullopt);

    // Opening it again and saving unchanged keeps it so: nothing comes back.
    runSync(mutations().update(tea.id(), updateRequestFromEditor(editorStateForHabit(stored), stored)));
    EXPECT_EQ(serverHabit(tea.id()).unit(), std::nullopt);
}

TEST_F(HabitFlows, APastDayTheRecordsAndTheStreak) {
    // No kind is given, and the habit behaves as a yes/no one that a single tick completes.
    const Habit floss = create(CreateHabitRequest({.title = QStringLiteral("Floss"), .periodTarget = 1}));
    const Date yesterday = today.addDays(-1);
    // Yesterday lies before the habit was created, yet the tick counts: together with today's it
    // makes the streak of 2 checked below.
    runSync(mutations().checkIn(floss.id(), yesterday));
    runSync(mutations().checkIn(floss.id()));
    EXPECT_EQ(runSync(mutations().checkIn(floss.id())), std::nullopt) << "a ticked yes/no habit sends nothing more";
    const Habit habit = serverHabit(floss.id());
    EXPECT_EQ(habit.currentStreak(), 2);
    // The range includes its last day, as today's record is among the two returned.
    const QList<HabitCheckin> records = runSync(habits->getCheckinRecords(floss.id(), today.addDays(-90), today));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(habitCalendarDay(records[0].localDate()), today) << "newest first";
    EXPECT_EQ(habitCalendarDay(records[1].localDate()), yesterday);
    // Both ends of the range count, so yesterday to today gives two days.
    const HabitHistoryResponse history = runSync(habits->getHistory(floss.id(), yesterday, today));
    ASSERT_EQ(history.days().size(), 2);
    // Both days were ticked, so this holds whichever of them the history puts first.
    EXPECT_TRUE(history.days()[0].complete());

    // Only yesterday's tick goes. Today's stays and is a streak of 1 by itself.
    runSync(mutations().undoCheckInOnDate(floss.id(), yesterday));
    EXPECT_EQ(serverHabit(floss.id()).currentStreak(), 1);
}

TEST_F(HabitFlows, ReorderArchiveAndReminders) {
    const Habit a = create(CreateHabitRequest({.title = QStringLiteral("A"), .periodTarget = 1}));
    const Habit b = create(CreateHabitRequest({.title = QStringLiteral("B"), .periodTarget = 1}));
    EXPECT_LT(serverHabit(a.id()).sortOrder(), serverHabit(b.id()).sortOrder()) << "a new habit goes last";
    // A was created first and had the smaller number. Sending B first turns that round, and the
    // numbers become the positions 0 and 1.
    runSync(mutations().reorder({b.id(), a.id()}));
    EXPECT_EQ(serverHabit(b.id()).sortOrder(), 0);
    EXPECT_EQ(serverHabit(a.id()).sortOrder(), 1);

    // Reminders have one provider per habit, chosen by the habit's id, so this one concerns A
    // alone.
    auto& reminders = container->read(habitRemindersProvider(a.id()).notifier());
    Subscription remindersSub = container->listen(habitRemindersProvider(a.id()), [](const auto&) {});
    // The first load is finished before a reminder is added, so the addition meets a loaded list.
    runSync(container->future(habitRemindersProvider(a.id())));
    runSync(reminders.addReminder(QStringLiteral("19:05:00")));
    // Read from the repository both to confirm that the reminder was stored and to learn its id,
    // which the removal needs.
    QList<HabitReminder> listedReminders = runSync(habits->getReminders(a.id()));
    ASSERT_EQ(listedReminders.size(), 1);
    runSync(reminders.removeReminder(listedReminders[0].id()));
    EXPECT_TRUE(runSync(habits->getReminders(a.id())).isEmpty());

    runSync(mutations().archive(a.id()));
    EXPECT_TRUE(serverHabit(a.id()).archivedAt());
    // With false, archived habits are left out: of the two habits only B comes back.
    const QList<Habit> active = runSync(habits->getHabits(false));
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].id(), b.id());
    EXPECT_TRUE(listed(a.id())->archivedAt()) << "the list keeps archived habits";
}

} // namespace
} // namespace korvella
