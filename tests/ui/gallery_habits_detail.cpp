// Gallery pages of the habit page: a daily yes/no habit, a measurable habit with its history, check-ins and
// reminders, an at-most habit over its limit, and "Habit not found".
#include "core/state/provider_container.h"
#include "core/time/zone_provider.h"
#include "features/habits/habit_detail_screen.h"
#include "features/habits/habit_detail_sections.h"
#include "features/habits/habit_providers.h"
#include "features/tasks/task_days.h"
#include "shared/components/scope/provider_scope.h"
#include "support/fake_habit_repository.h"
#include "support/manual_time.h"
#include "support/run_sync.h"
#include "ui/gallery.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Puts the habit detail page on screen over an in-memory repository, in the state a gallery page
// wants to show. A page body makes a rig from one habit, writes history, check-ins or reminders
// into the rig's repository where it needs them, then calls the show helper, which loads the
// habits and runs events and time forward. The order matters: making the rig sets the local zone
// that the generated midnights depend on, and the data is written before anything loads. Today is
// a fixed date, so the days do not move with the real calendar.
Date habitDetailGalleryToday() {
    return Date::fromYmd(2026, 3, 10);
}

// The habits served from memory, kept for the gallery's run.
struct HabitDetailGalleryRig {
    // The container gets the repository under its interface type, while the rig keeps a pointer to
    // the same object, so pages can add data after construction.
    explicit HabitDetailGalleryRig(QList<Habit> habits)
        : repository(std::make_shared<test::FakeHabitRepository>())
        , container({habitRepositoryProvider.overrideWithValue(std::shared_ptr<HabitRepository>(repository)),
                     habitClockProvider.overrideWithValue(&time.clock),
                     todayAnchorProvider.overrideWithValue(habitDetailGalleryToday())}) {
        repository->habits = std::move(habits);
    }
    void load() {
        list = container.listen(habitsProvider, [](const auto&) {});
        runSync(container.future(habitsProvider));
    }

    // Stands before the container, which is given the address of its clock: members are built in
    // this order and destroyed in reverse.
    test::ManualTime time{DateTime::utc(2026, 3, 10, 12)};
    std::shared_ptr<test::FakeHabitRepository> repository;
    ProviderContainer container;
    Subscription list;
};

HabitDetailGalleryRig& habitDetailGalleryRig(QList<Habit> habits) {
    static ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    // Growing this vector moves the pointers and not the rigs, so references handed out earlier
    // and the clock addresses given to the containers stay valid.
    static std::vector<std::unique_ptr<HabitDetailGalleryRig>> kept;
    kept.push_back(std::make_unique<HabitDetailGalleryRig>(std::move(habits)));
    return *kept.back();
}

// Half a year of days before today: most complete, some partly done, a few missed.
QList<HabitDaySummary> habitDetailGalleryHistory(double target) {
    QList<HabitDaySummary> days;
    for (int back = 180; back >= 1; --back) {
        // 7 and 11 share no factor, so any eleven days in a row take each mark from 0 to 10 once:
        // six full, three partial, two missed. With a target of 8, one day back has mark 10 and
        // totals 0, two days back has mark 6 and totals 2, three days back has mark 2 and totals
        // 8.
        const int mark = (back * 7 + 3) % 11;
        const double total = mark < 6 ? target : mark < 9 ? target * (mark - 5) / 4.0 : 0;
        days << HabitDaySummary({.day = DateTime::localMidnight(habitDetailGalleryToday().addDays(-back)),
                                 .total = total,
                                 .complete = total >= target});
    }
    return days;
}

QList<HabitCheckin> habitDetailGalleryRecords(const QString& habitId, int count) {
    QList<HabitCheckin> records;
    for (int i = 0; i < count; ++i) {
        // Two records share a day: 0 and 1 fall on today, 2 and 3 on yesterday, so a count of 14
        // covers seven days.
        const Date day = habitDetailGalleryToday().addDays(-i / 2);
        records << HabitCheckin({.id = QStringLiteral("c%1").arg(i),
                                 .habitId = habitId,
                                 .value = i % 3 == 0 ? 2.0 : 1.0,
                                 .skipped = i == 5,
                                 .localDate = DateTime::localMidnight(day),
                                 .checkedAt = DateTime::utc(day.year(), day.month(), day.day(), 8 + i % 10, 15)});
    }
    return records;
}

HabitDetailPage* showHabitDetailGalleryPage(gallery::Page& page, HabitDetailGalleryRig& rig, const QString& id,
                                            bool expandCheckins = false) {
    rig.load();
    setProviderScope(page.canvas, rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* habitPage = new HabitDetailPage(rig.container, nullptr, id, page.canvas);
    column->addWidget(habitPage);
    // Work done in one round can queue more for the next, so events, container and time move on
    // together six times, 600 ms in all.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        rig.container.flush();
        page.advance(std::chrono::milliseconds(100));
    }
    // The null check covers a page that has built no screen, where there is no section to open.
    if (expandCheckins && habitPage->screen()) {
        habitPage->screen()->checkinsSection()->toggle();
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            rig.container.flush();
            page.advance(std::chrono::milliseconds(100));
        }
    }
    return habitPage;
}

} // namespace

KORVELLA_GALLERY_PAGE(habits_detail_daily, QSize(900, 1250), [](gallery::Page& page) {
    const Habit read = test::makeHabit(QStringLiteral("h1"), QStringLiteral("Read twenty pages before bed"))
                           .copyWith({.color = QStringLiteral("#4A7C59"), .currentStreak = 6, .longestStreak = 21});
    auto& rig = habitDetailGalleryRig({read});
    // A yes/no habit counts to 1, so its partly done days total 0.25, 0.5 or 0.75 and stay
    // incomplete.
    rig.repository->history[QStringLiteral("h1")] = habitDetailGalleryHistory(1);
    showHabitDetailGalleryPage(page, rig, QStringLiteral("h1"));
});

KORVELLA_GALLERY_PAGE(habits_detail_measurable, QSize(900, 1900), [](gallery::Page& page) {
    // Today's 3.0 matches the records below, whose two check-ins for today are worth 2 and 1.
    const Habit water =
        test::makeMeasurableHabit(QStringLiteral("h1"), 8)
            .copyWith({.todayValue = 3.0, .periodValue = 3.0, .currentStreak = 12, .longestStreak = 40});
    auto& rig = habitDetailGalleryRig({water});
    rig.repository->history[QStringLiteral("h1")] = habitDetailGalleryHistory(8);
    rig.repository->records[QStringLiteral("h1")] = habitDetailGalleryRecords(QStringLiteral("h1"), 14);
    rig.repository->reminders[QStringLiteral("h1")] = {
        HabitReminder(
            {.id = QStringLiteral("r1"), .habitId = QStringLiteral("h1"), .remindAt = QStringLiteral("09:30:00")}),
        HabitReminder(
            {.id = QStringLiteral("r2"), .habitId = QStringLiteral("h1"), .remindAt = QStringLiteral("13:00:00")}),
        HabitReminder(
            {.id = QStringLiteral("r3"), .habitId = QStringLiteral("h1"), .remindAt = QStringLiteral("21:07:00")}),
    };
    showHabitDetailGalleryPage(page, rig, QStringLiteral("h1"), true);
});

KORVELLA_GALLERY_PAGE(habits_detail_at_most, QSize(900, 1250), [](gallery::Page& page) {
    // Starts from the yes/no fixture and turns it measurable; 3 against a target of 2 is one over.
    const Habit coffee = test::makeHabit(QStringLiteral("h1"), QStringLiteral("Coffee"))
                             .copyWith({.habitKind = QStringLiteral("measurable"),
                                        .periodTarget = 2,
                                        .goalDirection = QStringLiteral("at_most"),
                                        .color = QStringLiteral("#8D6E63"),
                                        .todayValue = 3.0,
                                        .periodValue = 3.0});
    auto& rig = habitDetailGalleryRig({coffee});
    rig.repository->history[QStringLiteral("h1")] = habitDetailGalleryHistory(2);
    showHabitDetailGalleryPage(page, rig, QStringLiteral("h1"));
});

KORVELLA_GALLERY_PAGE(habits_detail_not_found, QSize(600, 600), [](gallery::Page& page) {
    // One habit does load, so the result comes from the unknown id and not from an empty list.
    auto& rig = habitDetailGalleryRig({test::makeHabit()});
    showHabitDetailGalleryPage(page, rig, QStringLiteral("missing"));
});
