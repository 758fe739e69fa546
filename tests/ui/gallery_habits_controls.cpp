// Gallery pages of the habit controls, rows and page: check-in buttons in their states and sizes, the week strip,
// the period chips, dots and streak badges, the log-amount dialog, the list rows, the Today habits section and the
// habits page with habits and empty.
#include "app/app_theme.h"
#include "app/stock_widget_styler.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_list_row.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_row_parts.h"
#include "features/habits/habit_week_strip.h"
#include "features/habits/habits_screen.h"
#include "features/habits/log_amount_dialog.h"
#include "features/habits/today_habits_section.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Draws the habit controls, rows and screens from fixed habits around one day, a Tuesday. Variants
// start from galleryHabit and change through copyWith; values, totals and completion are written
// by hand, so a new state must set all that belong together. Simple controls take a Habit
// directly. Rows, section and screens work through habitsGalleryContainer, which replaces clock,
// day and habit list, and settleHabitsGallery must run after their widgets are built so that the
// loaded list reaches them.
const Date kHabitsGalleryToday = Date::fromYmd(2026, 3, 10);

// Static because the override keeps its address. It must fall on the same day as
// kHabitsGalleryToday, as clock and day are overridden separately and would otherwise disagree.
const ManualClock& habitsGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 10, 9));
    return clock;
}

// The habits a gallery page shows, loaded without a server.
class GalleryHabits : public HabitsNotifier {
public:
    explicit GalleryHabits(QList<Habit> habits)
        : m_habits(std::move(habits)) {}
    // Returns a copy and leaves the member whole, so the provider can build again with the same
    // habits.
    QCoro::Task<QList<Habit>> build(Ref&) override {
        QList<Habit> habits = m_habits;
        co_return habits;
    }

private:
    QList<Habit> m_habits;
};

// The base is an untouched habit that is expected today. The day and period figures are set to
// zero rather than left out, so a variant names only what differs.
Habit galleryHabit(const char* id, const char* title, qint64 sortOrder = 0) {
    return Habit(Habit::Fields{.id = QString::fromLatin1(id),
                               .userId = QStringLiteral("u1"),
                               .title = QString::fromUtf8(title),
                               .sortOrder = sortOrder,
                               .createdAt = DateTime::local(2026, 1, 5, 9),
                               .updatedAt = DateTime::local(2026, 1, 5, 9),
                               .todayValue = 0.0,
                               .todaySkipped = false,
                               .periodValue = 0.0,
                               .periodComplete = false,
                               .isExpectedToday = true,
                               .currentStreak = 0});
}

// Partly done, 3 of 8. Several pages use it as it stands, and captions such as "3 of 8 glasses"
// repeat its numbers, so both must change together.
Habit galleryWater() {
    return galleryHabit("w", "Drink water", 1)
        .copyWith({.habitKind = QStringLiteral("measurable"),
                   .periodTarget = 8.0,
                   .unit = QStringLiteral("glasses"),
                   .color = QStringLiteral("#3E7CB1"),
                   .todayValue = 3.0,
                   .periodValue = 3.0,
                   .currentStreak = 12});
}

// An upper limit rather than a goal to reach. It starts with nothing logged; each use sets how
// much of the three is used up.
Habit galleryLimit() {
    return galleryHabit("s", "Fewer than three coffees", 3)
        .copyWith({.periodTarget = 3.0, .goalDirection = QStringLiteral("at_most"), .unit = QStringLiteral("cups")});
}

// Today's value stays at zero while the week already counts 2 of 3, so it is open today but partly
// done for its period.
Habit galleryWeekly() {
    return galleryHabit("r", "Run", 2)
        .copyWith({.scheduleType = QStringLiteral("times_per_period"),
                   .period = QStringLiteral("week"),
                   .periodTarget = 3.0,
                   .color = QStringLiteral("#5B8C5A"),
                   .periodValue = 2.0,
                   .currentStreak = 4});
}

// The sort orders 0 to 4 follow the order of the list, so sorting by them changes nothing. Between
// them the five cover a finished habit with a long title, a partly logged amount, a weekly count,
// a limit passed at 4 of 3, and a weekday schedule.
QList<Habit> galleryHabitList() {
    return {
        galleryHabit("a", "Read twenty pages before bed, with the phone in another room", 0)
            .copyWith({.todayValue = 1.0,
                       .periodValue = 1.0,
                       .periodComplete = true,
                       .isExpectedToday = false,
                       .currentStreak = 9}),
        galleryWater(),
        galleryWeekly(),
        galleryLimit().copyWith({.todayValue = 4.0, .periodValue = 4.0}),
        galleryHabit("m", "Meditate", 4)
            .copyWith({.scheduleType = QStringLiteral("weekdays"), .scheduledWeekdays = QList<qint64>{1, 3, 5}}),
    };
}

// The canvas is given the container and its scope before the caller adds widgets, so those that
// look up a scope find this one. The caller still has to settle the result.
ProviderContainer* habitsGalleryContainer(gallery::Page& page, QList<Habit> habits, bool tracking = true) {
    std::vector<ProviderOverride> overrides;
    overrides.push_back(habitClockProvider.overrideWithValue(&habitsGalleryClock()));
    overrides.push_back(todayAnchorProvider.overrideWith([](Ref&) { return kHabitsGalleryToday; }));
    // The factory keeps the list and copies it into each notifier it makes, so it can be asked
    // more than once.
    overrides.push_back(
        habitsProvider.overrideWith([habits = std::move(habits)] { return std::make_shared<GalleryHabits>(habits); }));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    setProviderScope(page.canvas, *container);
    // Tracking is not overridden but set through its notifier, which needs the container to exist
    // first.
    container->read(habitTrackingProvider.notifier()).setState(tracking);
    return container;
}

// Events and flushes alternate because each may give the other work: a finished load changes
// providers, and changed providers schedule widget updates. Time moves on only after that, so
// animations started by the load are carried forward too.
void settleHabitsGallery(gallery::Page& page, ProviderContainer* container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

QLabel* galleryCaption(const QString& text, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setFont(TextStyle::make(11, 500).font());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    // Five columns of 120 with four gaps of 12 and margins of 20 on both sides make 688, which
    // fits the 720 wide buttons page.
    label->setFixedWidth(120);
    return label;
}

} // namespace

KORVELLA_GALLERY_PAGE(habits_controls_buttons, QSize(720, 560), [](gallery::Page& page) {
    const Habit limit = galleryLimit();
    // With a limit of zero, a single logged unit is already over, which the "One slip" state
    // shows.
    const Habit zero =
        galleryHabit("z", "No smoking").copyWith({.periodTarget = 0.0, .goalDirection = QStringLiteral("at_most")});
    // Completion is given for each state and not worked out here. For a limit it means staying
    // within: 2 of 3 is marked complete, 5 of 3 is not. The weekly state sets only today's tick,
    // since its period count of 2 is already in the base.
    const struct {
        Habit habit;
        const char* caption;
    } states[] = {
        {galleryHabit("y", "Read"), "Yes/no, open"},
        {galleryHabit("y", "Read").copyWith({.todayValue = 1.0, .periodComplete = true}), "Yes/no, done"},
        {galleryWater(), "3 of 8 glasses"},
        {galleryWater().copyWith({.todayValue = 8.0, .periodValue = 8.0, .periodComplete = true}), "8 of 8, done"},
        {limit.copyWith({.todayValue = 2.0, .periodValue = 2.0, .periodComplete = true}), "Limit 2 of 3"},
        {limit.copyWith({.todayValue = 5.0, .periodValue = 5.0}), "Limit over, 5 of 3"},
        {zero, "Zero tolerance, clean"},
        {zero.copyWith({.todayValue = 1.0, .periodValue = 1.0}), "One slip"},
        {galleryWeekly().copyWith({.todayValue = 1.0}), "Weekly, ticked today, 2 of 3"},
        {galleryWater().copyWith({.periodTarget = 2000.0, .todayValue = 1250.0, .periodValue = 1250.0}),
         "A long figure"},
    };
    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int column = 0;
    int row = 0;
    for (const auto& state : states) {
        auto* button = new HabitCheckInButton(state.habit, HabitCheckInButton::listSize, page.canvas);
        grid->addWidget(button, row, column, Qt::AlignHCenter);
        grid->addWidget(galleryCaption(QString::fromUtf8(state.caption), page.canvas), row + 1, column,
                        Qt::AlignHCenter | Qt::AlignTop);
        // Each line of states takes two grid rows, button above caption. Ten states fill two lines
        // exactly and leave column 0 and row 4, so the sizes below start on a free line; a number
        // of states not divisible by five would put them over the last one.
        if (++column == 5) {
            column = 0;
            row += 2;
        }
    }
    // The sizes: the due row's, the list's and the detail page's.
    const Habit sized = galleryWater().copyWith({.todayValue = 5.0, .periodValue = 5.0});
    int sizeColumn = 0;
    for (const int size :
         {HabitCheckInButton::dueRowSize, HabitCheckInButton::listSize, HabitCheckInButton::detailSize}) {
        grid->addWidget(new HabitCheckInButton(sized, size, page.canvas), row, sizeColumn, Qt::AlignCenter);
        grid->addWidget(galleryCaption(QString::number(size) + QStringLiteral(" px"), page.canvas), row + 1, sizeColumn,
                        Qt::AlignHCenter | Qt::AlignTop);
        ++sizeColumn;
    }
    // Row + 2 lies just under the size captions and takes the spare height, which keeps the rows
    // above from spreading out.
    grid->setRowStretch(row + 2, 1);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(habits_controls_week_strip, QSize(600, 300), [](gallery::Page& page) {
    const Date today = kHabitsGalleryToday;
    // Total and completion are passed separately, so a day can hold an amount and still be
    // unfinished, such as 4 of 8.
    const auto summary = [](Date day, double total, bool complete) {
        return HabitDaySummary(
            HabitDaySummary::Fields{.day = DateTime::localMidnight(day), .total = total, .complete = complete});
    };
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    // The strip needs callbacks for logging and clearing a day. These finish at once and change
    // nothing.
    const auto noAction = [](Date, std::optional<double>) -> QCoro::Task<> { co_return; };
    const auto noClear = [](Date) -> QCoro::Task<> { co_return; };
    // A measured habit: done, partly logged, skipped and empty days, today at 3 of 8.
    column->addWidget(new HabitWeekStrip(galleryWater(),
                                         {summary(today.addDays(-1), 8, true), summary(today.addDays(-2), 4, false),
                                          summary(today.addDays(-4), 1, false), summary(today.addDays(-6), 8, true)},
                                         {today.addDays(-3)}, today, noAction, noClear, page.canvas));
    // Monday, Wednesday and Friday, made on Sunday: the days before it and off the schedule are dim.
    const Habit weekdays = galleryHabit("m", "Meditate")
                               .copyWith({.scheduleType = QStringLiteral("weekdays"),
                                          .scheduledWeekdays = QList<qint64>{1, 3, 5},
                                          .createdAt = DateTime::local(2026, 3, 8, 9),
                                          .todayValue = 1.0,
                                          .periodComplete = true});
    // Only Monday 9 March has a summary. Today is a Tuesday, off the schedule, yet the habit
    // carries a logged 1 for it.
    column->addWidget(
        new HabitWeekStrip(weekdays, {summary(today.addDays(-1), 1, true)}, {}, today, noAction, noClear, page.canvas));
    column->addStretch(1);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(habits_controls_chips, QSize(600, 420), [](gallery::Page& page) {
    // Only the streak badges need the container; the chips take their habit directly, so the list
    // can be empty.
    auto* container = habitsGalleryContainer(page, {});
    const Habit limit = galleryLimit();
    // The captions are plain text and do not follow the habits, so a changed target or value needs
    // its caption changed by hand.
    const struct {
        Habit habit;
        const char* caption;
    } chips[] = {
        {galleryWeekly(), "Weekly, 2 of 3: dots"},
        {galleryWeekly().copyWith({.period = QStringLiteral("month"), .periodTarget = 7.0, .periodValue = 7.0}),
         "Monthly, 7 of 7"},
        {galleryWeekly().copyWith({.periodTarget = 8.0}), "Weekly, target 8: chip"},
        {galleryWater(), "Measured, open"},
        {galleryWater().copyWith({.todayValue = 8.0, .periodValue = 8.0, .periodComplete = true}), "Measured, done"},
        {limit.copyWith({.todayValue = 2.0, .periodValue = 2.0, .periodComplete = true}), "Limit, within"},
        {limit.copyWith({.todayValue = 5.0, .periodValue = 5.0}), "Limit, over"},
        {galleryHabit("y", "Read").copyWith({.periodComplete = true}), "Yes/no, done"},
    };
    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const auto& chip : chips) {
        auto* caption = new QLabel(QString::fromUtf8(chip.caption), page.canvas);
        caption->setFont(TextStyle::make(12, 500).font());
        grid->addWidget(caption, row, 0);
        grid->addWidget(new HabitPeriodChip(chip.habit, page.canvas), row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    // No streak, a short one and one of three digits, the widest figure here. They continue the
    // row count after the eight chips, in rows 8 to 10. The values are qint64 to match the streak
    // field without a conversion.
    for (const qint64 streak : {qint64(0), qint64(3), qint64(128)}) {
        auto* caption = new QLabel(QStringLiteral("Streak ") + QString::number(streak), page.canvas);
        caption->setFont(TextStyle::make(12, 500).font());
        grid->addWidget(caption, row, 0);
        grid->addWidget(new HabitStreakBadge(*container, galleryHabit("b", "Read").copyWith({.currentStreak = streak}),
                                             page.canvas),
                        row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    settleHabitsGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_controls_log_amount, QSize(600, 400), [](gallery::Page& page) {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    // The styler goes on the window before the dialog opens, so the dialog is themed from the
    // start. The themes are static, as the styler is one shared instance that outlives this page.
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
    // The callback drops the entered amount, so nothing is stored.
    openLogAmountDialog(page.canvas, galleryWater(), [](std::optional<double>) {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(habits_rows_list, QSize(720, 560), [](gallery::Page& page) {
    auto* container = habitsGalleryContainer(page, galleryHabitList());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    int index = 0;
    // The rows get their habits straight from this list, not from the container. Both come from
    // galleryHabitList, so the ids in a row match those the providers hold.
    for (const Habit& habit : galleryHabitList()) {
        auto* row = new HabitListRow(*container, nullptr, page.canvas);
        row->setHabit(habit, index++);
        column->addWidget(row);
    }
    column->addStretch(1);
    settleHabitsGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_rows_today, QSize(600, 420), [](gallery::Page& page) {
    auto* container = habitsGalleryContainer(page, galleryHabitList());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // No habits are passed in: the section takes them from the container, so it has its rows only
    // once the page has settled.
    column->addWidget(new TodayHabitsSection(
        *container, false, [] {}, page.canvas));
    column->addStretch(1);
    settleHabitsGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_screen_list, QSize(720, 760), [](gallery::Page& page) {
    auto* container = habitsGalleryContainer(page, galleryHabitList());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the screen to the layout makes the canvas its parent, which then owns it.
    column->addWidget(new HabitsScreen(*container, nullptr));
    settleHabitsGallery(page, container);
});

KORVELLA_GALLERY_PAGE(habits_screen_empty, QSize(720, 560), [](gallery::Page& page) {
    // The list is loaded but empty, so after settling the screen shows its empty state and not a
    // loading one.
    auto* container = habitsGalleryContainer(page, {});
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new HabitsScreen(*container, nullptr));
    settleHabitsGallery(page, container);
});
