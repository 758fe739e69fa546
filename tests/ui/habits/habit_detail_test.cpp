/*
 * Runs the whole habit detail page in a window over an in-memory repository, from loading to the
 * writes that its buttons send. HabitDetailRig overrides the provider container with the fake
 * repository, a hand-set clock and a fixed day, and the page works through that container. A
 * typical test fills the repository, calls open(), acts on the screen, calls settle(), and then
 * checks widgets, recorded calls, toast or navigation. Writes can be held back or made to fail,
 * which shows the page between a tap and its answer.
 */
#include "core/state/provider_container.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_detail_controls.h"
#include "features/habits/habit_detail_screen.h"
#include "features/habits/habit_detail_sections.h"
#include "features/habits/habit_editor.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_reminders.h"
#include "features/scheduling/time_picker_dialog.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/pending_delete.h"
#include "support/fake_habit_repository.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeHabitRepository;
using test::makeHabit;

Date habitDetailTestToday() {
    return Date::fromYmd(2026, 3, 10);
}

// The habit page over the habit state and writes and a habit server in memory, in a shown window.
class HabitDetailRig {
public:
    // Members are built in the order they are declared. time and repository stand before
    // container, so the overrides can use them; with another order the container would get a clock
    // not yet built.
    explicit HabitDetailRig(QList<Habit> habits)
        : repository(std::make_shared<FakeHabitRepository>())
        , container({habitRepositoryProvider.overrideWithValue(std::shared_ptr<HabitRepository>(repository)),
                     habitClockProvider.overrideWithValue(&time.clock),
                     todayAnchorProvider.overrideWithValue(habitDetailTestToday())}) {
        repository->habits = std::move(habits);
        // The empty listeners keep both providers listened to for the rig's whole life, whether or
        // not a widget happens to watch them.
        list = container.listen(habitsProvider, [](const auto&) {});
        toasts = container.listen(toastProvider, [](const auto&) {});
        // Waiting for the list here means the page opens over loaded habits, so an id that is
        // missing is really unknown and not just still loading.
        runSync(container.future(habitsProvider));
    }
    // The window has no parent, so the rig owns it. It has to go before the members do, because
    // its page was given the container and a pointer to the navigator.
    ~HabitDetailRig() { delete window; }

    // Replaces any earlier window, so widget pointers from before a second open() are dead. The
    // tests fill the repository before this call.
    HabitDetailPage* open(const char* id = "h1") {
        delete window;
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new HabitDetailPage(container, &navigator, QString::fromLatin1(id), window);
        layout->addWidget(page);
        setProviderScope(window, container);
        window->resize(900, 1400);
        window->show();
        settle();
        return page;
    }
    // Valid only after open(), because page is null until then.
    HabitDetailScreen* screen() { return page->screen(); }
    void settle() {
        // Events and provider updates feed each other: a finished write changes providers, and
        // flush() can make widgets queue new events. Ten rounds give such a chain room to run out.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }
    std::optional<Toast> toast() { return container.read(toastProvider); }
    bool showsNotFound() const {
        // The page may hold other empty states, or this one while hidden, so both the visibility
        // and the title must match.
        for (const EmptyState* state : window->findChildren<EmptyState*>())
            if (state->isVisible() && state->content().title == QStringLiteral("Habit not found"))
                return true;
        return false;
    }

    test::ManualTime time{DateTime::utc(2026, 3, 10, 12)};
    std::shared_ptr<FakeHabitRepository> repository;
    ProviderContainer container;
    test::RecordingNavigator navigator;
    // Declared after the container, so both subscriptions are dropped before it is destroyed.
    Subscription list;
    Subscription toasts;
    QWidget* window = nullptr;
    HabitDetailPage* page = nullptr;
};

// Makes the record of index days ago, with an amount of 2 even for a skip. checkedAt uses 10 -
// index % 9 to stay within March: index 8 gives day 2, and index 9 is back at day 10. localDate
// follows the index all the way, so index 13 is February 25.
HabitCheckin habitDetailRecord(int index, bool skipped = false) {
    const Date day = habitDetailTestToday().addDays(-index);
    return HabitCheckin({.id = QStringLiteral("c%1").arg(index),
                         .habitId = QStringLiteral("h1"),
                         .value = 2,
                         .skipped = skipped,
                         .localDate = DateTime::localMidnight(day),
                         .checkedAt = DateTime::utc(2026, 3, 10 - index % 9, 9)});
}

TEST(HabitDetailPage, AnAtMostHabitHasNoWeekStripAndNeverOffersASkip) {
    const Habit limit = makeHabit().copyWith({.title = QStringLiteral("Coffee"),
                                              .habitKind = QStringLiteral("measurable"),
                                              .periodTarget = 2,
                                              .goalDirection = QStringLiteral("at_most")});
    HabitDetailRig rig({limit});
    rig.open();
    ASSERT_EQ(rig.page->state(), HabitDetailPage::State::habit);
    HabitDetailScreen* screen = rig.screen();
    EXPECT_FALSE(screen->showsWeekStrip());
    const QStringList labels = screen->todayPanel()->actionLabels();
    EXPECT_TRUE(labels.contains(QStringLiteral("Log one"))) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Log amount…")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Skip today")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Reset today")));
}

TEST(HabitDetailPage, AWeeklyHabitShowsItsWeekStripAndStreaksInWeeks) {
    const Habit weekly = makeHabit().copyWith({.title = QStringLiteral("Long run"),
                                               .period = QStringLiteral("week"),
                                               .periodTarget = 3,
                                               .currentStreak = 4,
                                               .longestStreak = 9});
    HabitDetailRig rig({weekly});
    // Only the day 3 days back falls within the last 30. The one 40 days back is there to be left
    // out, so the third tile reads 1 and not 2.
    rig.repository->history[QStringLiteral("h1")] = {
        HabitDaySummary(
            {.day = DateTime::localMidnight(habitDetailTestToday().addDays(-3)), .total = 1, .complete = true}),
        HabitDaySummary(
            {.day = DateTime::localMidnight(habitDetailTestToday().addDays(-40)), .total = 1, .complete = true}),
    };
    rig.open();
    HabitDetailScreen* screen = rig.screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->showsWeekStrip());
    const QList<HabitStatTile*> tiles = screen->streakStats()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    // The streaks 4 and 9 come from the habit's own fields and take the wk suffix from its weekly
    // period. The history above has no part in them.
    EXPECT_EQ(tiles[0]->content().value, QStringLiteral("4wk"));
    EXPECT_TRUE(tiles[0]->content().highlighted);
    EXPECT_EQ(tiles[1]->content().value, QStringLiteral("9wk"));
    EXPECT_EQ(tiles[2]->content().value, QStringLiteral("1"));
    EXPECT_EQ(tiles[0]->accessibleName(), QStringLiteral("Current: 4wk"));

    HabitHistoryGrid* grid = screen->historyGrid();
    EXPECT_FALSE(grid->isLoading());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->height(), 7 * 18 - 4);
    EXPECT_EQ(grid->cellFor(habitDetailTestToday().addDays(-3)).fill, HabitGridCell::Fill::complete);
    EXPECT_EQ(grid->cellFor(habitDetailTestToday().addDays(1)).fill, HabitGridCell::Fill::future);
    EXPECT_EQ(grid->columns(), habitGridColumns(grid->width()));
}

// Today's check-in from the page: the grid's cell and "Last 30d" move with the ring while the write is on its way,
// and show the server's day once it answered.
TEST(HabitDetailPage, ATodayCheckinMovesEveryFigureOnThePage) {
    const struct {
        const char* name;
        Habit habit;
        // An ASSERT inside one of these functions leaves only that function, so the test body goes
        // on to its later checks.
        std::function<void(HabitDetailScreen&)> checkIn;
    } cases[] = {
        {"the ring of a yes/no habit", makeHabit(),
         [](HabitDetailScreen& screen) {
             static_cast<HabitCheckInButton*>(screen.todayPanel()->checkInButton())->tap();
         }},
        {"the last glass of a measurable habit",
         test::makeMeasurableHabit(QStringLiteral("h1"), 3).copyWith({.todayValue = 2.0, .periodValue = 2.0}),
         [](HabitDetailScreen& screen) { ASSERT_TRUE(screen.todayPanel()->press(QStringLiteral("Add glasses"))); }},
    };
    const Date today = habitDetailTestToday();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HabitDetailRig rig({c.habit});
        const double before = c.habit.todayValue().value_or(0);
        // One complete day and an incomplete today give a starting count of 1, so a check-in that
        // completes today has to turn it into 2.
        rig.repository->history[QStringLiteral("h1")] = {
            HabitDaySummary({.day = DateTime::localMidnight(today.addDays(-2)), .total = 1, .complete = true}),
            HabitDaySummary({.day = DateTime::localMidnight(today), .total = before, .complete = false}),
        };
        rig.open();
        HabitDetailScreen* screen = rig.screen();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->streakStats()->tiles()[2]->content().value, QStringLiteral("1"));
        ASSERT_NE(screen->historyGrid()->cellFor(today).fill, HabitGridCell::Fill::complete);

        // Turned on after loading, so that only the check-in's write is held on its way. What the
        // next checks see is the page's own expectation, not an answer.
        rig.repository->holdWrites = true;
        c.checkIn(*screen);
        rig.settle();
        EXPECT_EQ(screen->historyGrid()->cellFor(today).fill, HabitGridCell::Fill::complete);
        EXPECT_EQ(screen->streakStats()->tiles()[2]->content().value, QStringLiteral("2"));

        // The server's day (a different total) replaces the optimistic one once the answer came.
        rig.repository->history[QStringLiteral("h1")].last() =
            HabitDaySummary({.day = DateTime::localMidnight(today), .total = before + 1, .complete = true});
        // The new history must be in place and the write must have arrived before it is released.
        // Counting the reads just before releaseOne() shows that the answer brings exactly one
        // more.
        ASSERT_TRUE(rig.repository->awaitHeld(1));
        const int reads = rig.repository->count(QStringLiteral("history"));
        rig.repository->releaseOne();
        rig.settle();
        EXPECT_EQ(rig.repository->count(QStringLiteral("history")), reads + 1);
        EXPECT_EQ(screen->historyGrid()->cellFor(today).fill, HabitGridCell::Fill::complete);
        EXPECT_EQ(screen->streakStats()->tiles()[2]->content().value, QStringLiteral("2"));
    }
}

TEST(HabitDetailPage, ASkippedDayOffersOnlyItsUndo) {
    HabitDetailRig rig({makeHabit().copyWith({.todaySkipped = true, .isExpectedToday = false})});
    rig.open();
    HabitTodayPanel* panel = rig.screen()->todayPanel();
    EXPECT_EQ(panel->statusText(), QStringLiteral("Skipped today"));
    const QStringList labels = panel->actionLabels();
    EXPECT_TRUE(labels.contains(QStringLiteral("Undo skip")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Skip today")));
}

TEST(HabitDetailPage, UndoSkipTakesBackOnlyTheSkip) {
    // Two glasses logged, then the day skipped: the Undo removes the skip record and keeps the amounts.
    HabitDetailRig rig({test::makeMeasurableHabit(QStringLiteral("h1"), 8)
                            .copyWith({.todayValue = 2.0, .todaySkipped = true, .periodValue = 2.0})});
    HabitCheckin amount = habitDetailRecord(0);
    // Both records fall on the same day and would share the id c0, so the skip gets its own id to
    // show which one was deleted.
    HabitCheckin skip = habitDetailRecord(0, true).copyWith({.id = QStringLiteral("skip1")});
    rig.repository->records[QStringLiteral("h1")] = {skip, amount};
    rig.open();
    ASSERT_TRUE(rig.screen()->todayPanel()->press(QStringLiteral("Undo skip")));
    rig.settle();
    // undo is the write that Reset today sends. Undo skip must delete the single record skip1
    // instead, which leaves the 2 glasses in the status below.
    EXPECT_EQ(rig.repository->count(QStringLiteral("undo")), 0) << rig.repository->ops().join(", ").toStdString();
    const std::optional<test::HabitCall> call = rig.repository->last(QStringLiteral("deleteCheckin"));
    ASSERT_TRUE(call.has_value()) << rig.repository->ops().join(", ").toStdString();
    EXPECT_EQ(call->otherId, QStringLiteral("skip1"));
    EXPECT_EQ(rig.screen()->todayPanel()->statusText(), QStringLiteral("2 / 8 glasses"));
}

TEST(HabitDetailPage, EachPanelButtonSendsItsWrite) {
    const struct {
        const char* label;
        const char* op;
    } cases[] = {{"Add glasses", "checkin"}, {"Reset today", "undo"}, {"Skip today", "skip"}};
    // A new rig for each button keeps the recorded calls apart. At 2 of 8, adding, resetting and
    // skipping are all on offer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HabitDetailRig rig(
            {test::makeMeasurableHabit(QStringLiteral("h1"), 8).copyWith({.todayValue = 2.0, .periodValue = 2.0})});
        rig.open();
        ASSERT_TRUE(rig.screen()->todayPanel()->press(QString::fromUtf8(c.label)));
        rig.settle();
        const std::optional<test::HabitCall> call = rig.repository->last(QString::fromLatin1(c.op));
        ASSERT_TRUE(call.has_value()) << rig.repository->ops().join(", ").toStdString();
        // The button sends the amount to add, 1, and not the new total of 3.
        if (QLatin1String(c.op) == QLatin1String("checkin")) {
            EXPECT_EQ(call->value, std::optional<double>(1.0));
        }
    }
}

TEST(HabitDetailPage, EditOpensTheEditorForThisHabit) {
    HabitDetailRig rig({makeHabit()});
    rig.open();
    rig.screen()->openEditor();
    rig.settle();
    EXPECT_NE(rig.window->findChild<HabitEditorSheet*>(), nullptr);
}

TEST(HabitDetailPage, AnArchiveLeavesThePageOnceTheServerTookIt) {
    HabitDetailRig rig({makeHabit()});
    rig.open();
    rig.screen()->archive();
    rig.settle();
    EXPECT_EQ(rig.repository->count(QStringLiteral("archive")), 1);
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("/habits")});
    EXPECT_FALSE(rig.toast().has_value());
}

TEST(HabitDetailPage, ABooleanHabitDoneTodayOffersNeitherSkipNorReset) {
    // A done yes/no habit is taken back by tapping its ring, so the panel has no buttons left to
    // show.
    HabitDetailRig rig({makeHabit().copyWith({.todayValue = 1.0, .periodValue = 1.0, .periodComplete = true})});
    rig.open();
    EXPECT_TRUE(rig.screen()->todayPanel()->actionLabels().isEmpty());
}

TEST(HabitDetailPage, CheckinsOpenCollapsedAndShowTheLastTwelve) {
    // 12 is the limit itself and 14 lies above it. Both list 12 rows, but only 14 leaves some out
    // and shows the note. The header counts every record even while collapsed.
    for (const int count : {14, 12}) {
        SCOPED_TRACE(count);
        HabitDetailRig rig({test::makeMeasurableHabit(QStringLiteral("h1"), 8)});
        for (int i = 0; i < count; ++i)
            rig.repository->records[QStringLiteral("h1")] << habitDetailRecord(i, i == 1);
        rig.open();
        HabitCheckinsSection* section = rig.screen()->checkinsSection();
        EXPECT_TRUE(section->isCollapsed());
        EXPECT_TRUE(section->rows().isEmpty());
        EXPECT_EQ(section->headerCount(), count);
        section->toggle();
        rig.settle();
        const QList<HabitCheckinRow*> rows = section->rows();
        ASSERT_EQ(rows.size(), 12);
        EXPECT_EQ(section->showsNote(), count > 12);
        EXPECT_EQ(rows[0]->label(), QStringLiteral("+2 glasses"));
        EXPECT_EQ(rows[1]->label(), QStringLiteral("Skipped"));
    }
}

TEST(HabitDetailPage, RemovingACheckinDeletesThatRecord) {
    HabitDetailRig rig({test::makeMeasurableHabit(QStringLiteral("h1"), 8)});
    rig.repository->records[QStringLiteral("h1")] << habitDetailRecord(0) << habitDetailRecord(1);
    rig.open();
    HabitCheckinsSection* section = rig.screen()->checkinsSection();
    section->toggle();
    rig.settle();
    ASSERT_EQ(section->rows().size(), 2);
    // The second row is yesterday's record. Removing it shows that the row's own id is sent, and
    // not simply that of the latest check-in.
    section->rows()[1]->remove();
    rig.settle();
    const std::optional<test::HabitCall> call = rig.repository->last(QStringLiteral("deleteCheckin"));
    ASSERT_TRUE(call.has_value()) << rig.repository->ops().join(", ").toStdString();
    EXPECT_EQ(call->otherId, QStringLiteral("c1"));
}

TEST(HabitDetailPage, DeletingNeverFlashesNotFound) {
    HabitDetailRig rig({makeHabit()});
    rig.open();
    rig.repository->holdWrites = true;
    rig.screen()->confirmDelete();
    rig.settle();
    auto* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete habit?"));
    EXPECT_EQ(dialog->labels(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Delete")}));
    // choose() takes the option's key in lower case, not the label the dialog shows.
    dialog->choose(QStringLiteral("delete"));
    rig.settle();
    // pendingDelete lasts while the write is on its way and also after it succeeds. Without it, a
    // habit gone from the list would read as notFound on a page still in view.
    EXPECT_EQ(rig.page->state(), HabitDetailPage::State::pendingDelete);
    EXPECT_FALSE(rig.showsNotFound());
    ASSERT_TRUE(rig.repository->awaitHeld(1));
    rig.repository->releaseOne();
    rig.settle();
    EXPECT_EQ(rig.page->state(), HabitDetailPage::State::pendingDelete);
    EXPECT_FALSE(rig.showsNotFound());
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("/habits")});
}

TEST(HabitDetailPage, AFailedArchiveOrDeleteShowsTheErrorAndStays) {
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "delete" : "archive");
        HabitDetailRig rig({makeHabit()});
        rig.open();
        // Queued after open(), so that loading is done and the failure is left for the write.
        rig.repository->failures.push_back(std::make_exception_ptr(test::habitApiError(500)));
        if (deleting)
            rig.screen()->deleteHabit();
        else
            rig.screen()->archive();
        rig.settle();
        ASSERT_TRUE(rig.toast().has_value());
        EXPECT_EQ(rig.toast()->tone(), ToastTone::error);
        // Leaving waits for the write to succeed, so a refused one keeps the page and its habit on
        // screen.
        EXPECT_TRUE(rig.navigator.went.isEmpty());
        EXPECT_EQ(rig.page->state(), HabitDetailPage::State::habit);
    }
}

TEST(HabitDetailPage, AnUnknownHabitIsNotFound) {
    HabitDetailRig rig({makeHabit()});
    rig.open("nope");
    EXPECT_EQ(rig.page->state(), HabitDetailPage::State::notFound);
    EXPECT_TRUE(rig.showsNotFound());
}

TEST(HabitRemindersSection, ShowsTheTimesAndSaysWhenAnAddWaitsOrFails) {
    HabitDetailRig rig({makeHabit()});
    // The stored time is in 24-hour form with seconds, and the chip shows it in 12-hour form
    // without them: 21:07:00 becomes 9:07 PM.
    rig.repository->reminders[QStringLiteral("h1")] = {HabitReminder(
        {.id = QStringLiteral("r1"), .habitId = QStringLiteral("h1"), .remindAt = QStringLiteral("21:07:00")})};
    rig.open();
    HabitRemindersSection* section = rig.screen()->remindersSection();
    EXPECT_EQ(section->chipLabels(), QStringList{QStringLiteral("9:07 PM")});
    section->openAdd();
    rig.settle();
    auto* picker = rig.window->findChild<TimePickerDialog*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->time(), (TimeOfDay{9, 0}));
    picker->cancel();
    rig.settle();
    EXPECT_EQ(rig.repository->count(QStringLiteral("addReminder")), 0);

    // A queued add also arrives as an exception, but the toast tells the user that it waits and
    // not that it failed. No chip is added, because the repository has not taken the reminder yet.
    rig.repository->failures.push_back(std::make_exception_ptr(test::habitQueuedError()));
    section->addAt(19, 5);
    rig.settle();
    ASSERT_TRUE(rig.toast().has_value());
    EXPECT_EQ(rig.toast()->message(), QStringLiteral("Reminder will be added when you're back online"));
    EXPECT_EQ(section->chipLabels(), QStringList{QStringLiteral("9:07 PM")});

    rig.repository->failures.push_back(std::make_exception_ptr(test::habitApiError(500)));
    section->addAt(7, 30);
    rig.settle();
    ASSERT_TRUE(rig.toast().has_value());
    EXPECT_EQ(rig.toast()->tone(), ToastTone::error);
    EXPECT_EQ(section->chipLabels(), QStringList{QStringLiteral("9:07 PM")});

    // Both queued failures are used up, so this add gets through. The new chip goes to the end:
    // 7:05 PM stands after 9:07 PM, so the chips are not sorted by time.
    section->addAt(19, 5);
    rig.settle();
    ASSERT_TRUE(rig.repository->last(QStringLiteral("addReminder")).has_value());
    EXPECT_EQ(section->chipLabels(), (QStringList{QStringLiteral("9:07 PM"), QStringLiteral("7:05 PM")}));
}

// With habit tracking off (the default) no reminder goes off: the section says so where reminders are added.
TEST(HabitRemindersSection, SaysRemindersStaySilentWhileHabitTrackingIsOff) {
    HabitDetailRig rig({makeHabit()});
    rig.open();
    HabitRemindersSection* section = rig.screen()->remindersSection();
    // Tracking is switched both ways on the same open page, so the note must follow each change
    // and not only the first state.
    for (const bool tracking : {false, true, false}) {
        SCOPED_TRACE(tracking ? "tracking on" : "tracking off");
        rig.container.read(habitTrackingProvider.notifier()).setState(tracking);
        rig.settle();
        EXPECT_EQ(section->trackingNote(), habitRemindersTrackingNote(tracking));
        // Checked apart from the helper, whose text alone would not show that the note vanishes
        // when tracking is on.
        EXPECT_EQ(section->trackingNote().isEmpty(), tracking);
        // The add chip stays either way.
        EXPECT_NE(section->findChild<AddReminderChip*>(), nullptr);
    }
}

} // namespace
} // namespace korvella
