/*
 * Tests the calendar from its plain rules up to the whole screen. The first tests call label,
 * period, grid and dot functions with tables of cases and need no window. The fixture tests fill a
 * rig with tasks and events, start it, open a screen or a bare grid in a window, push a calendar
 * state and let providers and widgets settle before reading the result. Because the machine's zone
 * differs from the user's, they also show which clock each figure comes from: New York for today
 * and the now-line, Berlin for placing tasks and events.
 */
#include "features/calendar/calendar_header.h"
#include "features/calendar/calendar_month_view.h"
#include "features/calendar/calendar_screen.h"
#include "features/calendar/calendar_timeline.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/motion_settings.h"
#include "support/shell_fakes.h"
#include "ui/calendar/calendar_view_rig.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::calendarAllDayEvent;
using test::calendarTask;
using test::calendarTimedEvent;

// Calendar views in a shown window. The machine runs in New York, the user's zone is Berlin: events and tasks
// are placed in Berlin, today and the now-line follow the machine's clock (10:30 on Tuesday, 10 March 2026).
class CalendarScreenTest : public ::testing::Test {
protected:
    // The setting is shared by the whole process, so TearDown puts it back for tests that run
    // afterwards.
    void SetUp() override { MotionSettings::instance().setDisableAnimations(true); }
    // The widgets hold references to the container, so the window goes first and the container
    // after it.
    void TearDown() override {
        window.reset();
        rig.container.reset();
        MotionSettings::instance().setDisableAnimations(false);
    }
    // Tests that need tasks or events fill the rig before calling this. Data changed later shows
    // up once the provider concerned is invalidated.
    void start() {
        rig.start();
        window = std::make_unique<QWidget>();
        window->resize(1000, 900);
        // Lets widgets inside the window find the container through their parents.
        setProviderScope(window.get(), *rig.container);
    }
    CalendarNotifier& notifier() { return rig.container->read(calendarProvider.notifier()); }
    const CalendarViewState& state() { return rig.container->read(calendarProvider); }
    // Writes the state directly instead of going through the calendar's transitions, so tests that
    // use it also run in builds without them.
    void setState(CalendarViewState s) {
        notifier().setState(s);
        settle();
    }
    // The window owns the screen. Showing and settling first gives the views their geometry before
    // a test measures or clicks them.
    CalendarScreen* openScreen() {
        auto* screen = new CalendarScreen(*rig.container, &navigator, window.get());
        screen->setGeometry(window->rect());
        window->show();
        settle();
        return screen;
    }
    // Events and provider updates can trigger one another: a flush may post widget events, and
    // those may change providers again. Four alternating rounds let such a chain run out.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            rig.container->flush();
        }
    }
    static void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
    // Berlin is one hour ahead of UTC here: berlin(11, 14, 30) is 13:30 UTC on 11 March.
    static DateTime berlin(int day, int hour, int minute = 0) {
        return DateTime::utc(2026, 3, day, hour - 1, minute); // CET until the end of March
    }
    static Date march(int day) { return Date::fromYmd(2026, 3, day); }
    // Copies the current state and moves the focused month to the first of the start's month, so
    // the two dates never disagree.
    CalendarViewState timelineState(Date start, int days) {
        CalendarViewState s = state();
        s.viewMode = CalendarViewMode::timeline;
        s.selectedDate = start;
        s.focusedMonth = Date::fromYmd(start.year(), start.month(), 1);
        s.dayCount = days;
        return s;
    }

    // Declared before window, so it would outlive the widgets even without the explicit order in
    // TearDown.
    test::CalendarViewRig rig;
    test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
};

// The range label runs from the selected date to days - 1 later. Seven days from 30 March end on 5
// April, so the month is named twice; seven from 3 March end on the 9th, and it is named once.
TEST(CalendarPeriod, LabelsTable) {
    struct Case {
        const char* name;
        CalendarViewMode mode;
        Date selected;
        int days;
        const char* label;
    };
    const Date march5 = Date::fromYmd(2025, 3, 5);
    const Case cases[] = {
        {"day", CalendarViewMode::day, march5, 3, "Wednesday, March 5"},
        {"one-day timeline", CalendarViewMode::timeline, march5, 1, "Wednesday, March 5"},
        {"same month", CalendarViewMode::timeline, Date::fromYmd(2025, 3, 3), 7, "Mar 3 \u2013 9"},
        {"across months", CalendarViewMode::timeline, Date::fromYmd(2025, 3, 30), 7, "Mar 30 \u2013 Apr 5"},
        {"across the year", CalendarViewMode::timeline, Date::fromYmd(2025, 12, 28), 7, "Dec 28 \u2013 Jan 3"},
        {"month", CalendarViewMode::month, march5, 3, "March 2025"},
        {"year", CalendarViewMode::year, march5, 3, "2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The focused month is derived from the selected date; the month and year labels describe
        // that period.
        const CalendarViewState s{Date::fromYmd(c.selected.year(), c.selected.month(), 1), c.selected, c.mode, c.days};
        EXPECT_EQ(calendarPeriodLabel(s), QString::fromUtf8(c.label));
    }
}

// Each mode has its own idea of "current": a timeline must contain today, a day must be today, and
// month and year look at the focused month instead of the selected date.
TEST(CalendarPeriod, CurrentPeriodTable) {
    const Date today = Date::fromYmd(2026, 3, 10);
    struct Case {
        const char* name;
        CalendarViewMode mode;
        Date focused, selected;
        int days;
        bool current;
    };
    // With today on the 10th, three days from the 8th end on the 10th and count, while three from
    // the 7th end on the 9th and do not. In day mode a count of 5 from the 9th would reach today,
    // but only the 9th itself is shown.
    const Case cases[] = {
        {"3 days from yesterday", CalendarViewMode::timeline, Date::fromYmd(2026, 3, 1), today.addDays(-1), 3, true},
        {"3 days from tomorrow", CalendarViewMode::timeline, Date::fromYmd(2026, 3, 1), today.addDays(1), 3, false},
        {"last day of the range", CalendarViewMode::timeline, Date::fromYmd(2026, 3, 1), today.addDays(-2), 3, true},
        {"just past the range", CalendarViewMode::timeline, Date::fromYmd(2026, 3, 1), today.addDays(-3), 3, false},
        {"day mode ignores the count", CalendarViewMode::day, Date::fromYmd(2026, 3, 1), today.addDays(-1), 5, false},
        {"this month", CalendarViewMode::month, Date::fromYmd(2026, 3, 1), today.addDays(-30), 3, true},
        {"next month", CalendarViewMode::month, Date::fromYmd(2026, 4, 1), today, 3, false},
        {"this year", CalendarViewMode::year, Date::fromYmd(2026, 11, 1), today, 3, true},
        {"last year", CalendarViewMode::year, Date::fromYmd(2025, 3, 1), today, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCurrentPeriod(CalendarViewState{c.focused, c.selected, c.mode, c.days}, today), c.current);
    }
}

TEST(CalendarTimelineRules, HourLabelsHeightsAndScrollTarget) {
    EXPECT_EQ(timelineHourLabel(0), "12 AM");
    EXPECT_EQ(timelineHourLabel(1), "1 AM");
    EXPECT_EQ(timelineHourLabel(11), "11 AM");
    EXPECT_EQ(timelineHourLabel(12), "12 PM");
    EXPECT_EQ(timelineHourLabel(23), "11 PM");
    // Hours get shorter as columns are added. The values on both sides of each step pin the
    // limits: 60 for one day, 48 for two to seven, 40 from eight.
    EXPECT_EQ(timelineHourHeight(1), 60);
    EXPECT_EQ(timelineHourHeight(2), 48);
    EXPECT_EQ(timelineHourHeight(7), 48);
    EXPECT_EQ(timelineHourHeight(8), 40);
    EXPECT_EQ(timelineHourHeight(14), 40);
    const Date today = Date::fromYmd(2026, 3, 10);
    // A range holding today opens one hour before now, so 10 gives 9. At midnight the result stays
    // at 0 instead of going to -1, and a range without today opens at 7.
    EXPECT_EQ(timelineScrollHour(today.addDays(-1), 3, today, 10), 9);
    EXPECT_EQ(timelineScrollHour(today, 1, today, 0), 0);
    EXPECT_EQ(timelineScrollHour(today.addDays(-7), 3, today, 10), 7);
    // The word is found whatever its case; any other error gets the general message.
    EXPECT_EQ(eventsErrorText(QStringLiteral("Account needs to RECONNECT")),
              "Google account needs reconnection. Open Settings to reconnect.");
    EXPECT_EQ(eventsErrorText(QStringLiteral("timeout")), "Could not load calendar events");
}

// A cell shows at most three dots. Events share a single dot however many there are, and it takes
// one of the three places, which leaves two for tasks.
TEST(CalendarMonthRules, PreviewDotsTable) {
    // Low priority and events have the same colour, so the two cases with four tasks differ only
    // in whether the last dot stands for a task or an event.
    const QColor high(0xB0, 0x43, 0x2A), medium(0xD9, 0x9C, 0x3B), low(0x3E, 0x57, 0x66), event(0x3E, 0x57, 0x66);
    struct Case {
        const char* name;
        QList<TaskPriority> tasks;
        int events;
        QList<QColor> dots;
    };
    // Deliberately out of priority order, so the expected dots show that the highest priorities
    // are picked and not the first tasks in the list.
    const QList<TaskPriority> four{TaskPriority::none, TaskPriority::high, TaskPriority::low, TaskPriority::medium};
    const Case cases[] = {
        {"four tasks, no events: the three highest", four, 0, {high, medium, low}},
        {"four tasks and an event: two task dots and the event", four, 1, {high, medium, event}},
        {"events alone: one dot", {}, 4, {event}},
        {"nothing: no dots", {}, 0, {}},
    };
    const Date day = Date::fromYmd(2026, 3, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TasksByDay tasks;
        int i = 0;
        for (TaskPriority p : c.tasks)
            tasks[day].append(calendarTask(QByteArray::number(i++).constData(), "t", DateTime::utcMidnight(day), false,
                                           std::nullopt, p));
        QList<DayEvents> events;
        if (c.events > 0) {
            DayEvents entry{day, {}};
            // The events are identical down to their id, yet all four must be counted. Their end
            // date is the day after, since all-day ends are exclusive.
            for (int e = 0; e < c.events; ++e)
                entry.events.append(calendarAllDayEvent("e", "Event", "2026-03-12", "2026-03-13"));
            events.append(entry);
        }
        const QList<MonthDayCell> cells =
            monthDayCells(Date::fromYmd(2026, 3, 1), day, Date::fromYmd(2026, 3, 10), tasks, events);
        // Six full weeks, whatever the month's length or first weekday.
        ASSERT_EQ(cells.size(), 42);
        // March's grid starts on Monday 23 February, so 12 March is at index 17.
        const MonthDayCell& cell = cells.at(monthGridStart(day).daysTo(day));
        EXPECT_EQ(cell.taskCount, c.tasks.size());
        EXPECT_EQ(cell.eventCount, c.events);
        EXPECT_EQ(dayPreviewDotColors(cell), c.dots);
    }
}

TEST(CalendarMonthRules, CellsMarkTodayInMonthAndSelection) {
    // April 2026's grid starts on Monday 30 March.
    const Date today = Date::fromYmd(2026, 3, 30);
    // The selected date is 1 April and today is 30 March, so the two marks must land on different
    // cells.
    const QList<MonthDayCell> april =
        monthDayCells(Date::fromYmd(2026, 4, 1), Date::fromYmd(2026, 4, 1), today, {}, {});
    // Today (30 March) sits in the leading days of April's grid: marked, outside the month.
    const auto todayCell = std::find_if(april.begin(), april.end(), [](const MonthDayCell& c) { return c.isToday; });
    ASSERT_NE(todayCell, april.end());
    EXPECT_EQ(todayCell->date, today);
    EXPECT_FALSE(todayCell->inMonth);
    // The selection marks exactly one cell of the 42.
    EXPECT_EQ(std::count_if(april.begin(), april.end(), [](const MonthDayCell& c) { return c.isSelected; }), 1);
}

TEST(CalendarMonthRules, TaskTimeLabelTable) {
    // Keeps the machine's zone apart from the user's, so a label taken from the wrong one would
    // show a different hour.
    ScopedLocalZone machine(QByteArrayLiteral("America/New_York"));
    TimezoneService zone([] { return QStringLiteral("Europe/Berlin"); });
    // The service has to finish reading its zone before a label is asked of it.
    runSync(zone.init());
    struct Case {
        const char* name;
        Task task;
        const char* label;
    };
    // A set time wins over the duration: 8:00 UTC is 9 AM in Berlin, and the 90 minutes are not
    // shown. Durations drop a zero part, so 60 is "1h", 59 is "59m" and 125 is "2h 5m".
    const Case cases[] = {
        {"60 minutes", calendarTask("a", "t", std::nullopt, false, 60), "1h"},
        {"59 minutes", calendarTask("b", "t", std::nullopt, false, 59), "59m"},
        {"125 minutes", calendarTask("c", "t", std::nullopt, false, 125), "2h 5m"},
        {"timed with a duration shows the time in the user's zone",
         calendarTask("d", "t", DateTime::utc(2026, 3, 10, 8), true, 90), "9 AM"},
        {"nothing", calendarTask("e", "t", std::nullopt, false), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskTimeLabel(c.task, zone), QString::fromLatin1(c.label));
    }
}

TEST_F(CalendarScreenTest, StartsOnTheCurrentMonthWithTheTodayPillHidden) {
    start();
    CalendarScreen* screen = openScreen();
    CalendarBody* body = screen->body();
    EXPECT_EQ(body->header()->subtitle(), "March 2026");
    EXPECT_TRUE(body->header()->navControls()->todayPill()->isHidden());
    EXPECT_EQ(body->header()->navControls()->previousButton()->toolTip(), "Previous");
    EXPECT_EQ(body->header()->navControls()->todayPill()->toolTip(), "Go to today");
    ASSERT_NE(body->monthView(), nullptr);
    // The chips are ordered Day, Multi-Day, Month, Year, so index 2 is Month. The day-count
    // stepper is hidden in this mode.
    EXPECT_EQ(body->viewSwitch()->chips().at(2)->isSelected(), true);
    EXPECT_FALSE(body->viewSwitch()->stepperShown());

    // Another month shows the pill.
    CalendarViewState s = state();
    // Only the focused month changes; in month mode that alone decides the heading and the pill.
    s.focusedMonth = Date::fromYmd(2026, 4, 1);
    setState(s);
    EXPECT_EQ(body->header()->subtitle(), "April 2026");
    EXPECT_FALSE(body->header()->navControls()->todayPill()->isHidden());
}

// The controls run the calendar state's transitions; they need its real bodies.
TEST_F(CalendarScreenTest, NavigationButtonsMoveThePeriod) {
    if (!test::CalendarViewRig::transitionsPresent())
        GTEST_SKIP() << "the calendar state's transitions are not in this build";
    start();
    CalendarScreen* screen = openScreen();
    // Held across several period changes, which relies on the header's controls being updated in
    // place and not rebuilt.
    CalendarNavControls* nav = screen->body()->header()->navControls();
    click(nav->nextButton(), nav->nextButton()->rect().center());
    settle();
    EXPECT_EQ(state().focusedMonth, Date::fromYmd(2026, 4, 1));
    EXPECT_FALSE(nav->todayPill()->isHidden());
    // Goes back to today's month and selects today, but keeps the view mode.
    nav->todayPill()->press();
    settle();
    EXPECT_EQ(state().focusedMonth, Date::fromYmd(2026, 3, 1));
    EXPECT_EQ(state().selectedDate, march(10));
    EXPECT_EQ(state().viewMode, CalendarViewMode::month);
    // From March again, so one step back gives February.
    click(nav->previousButton(), nav->previousButton()->rect().center());
    settle();
    EXPECT_EQ(state().focusedMonth, Date::fromYmd(2026, 2, 1));
}

TEST_F(CalendarScreenTest, ViewChipsAndStepperSwitchTheView) {
    if (!test::CalendarViewRig::transitionsPresent())
        GTEST_SKIP() << "the calendar state's transitions are not in this build";
    start();
    CalendarScreen* screen = openScreen();
    ViewModeSwitch* sw = screen->body()->viewSwitch();
    sw->chips().at(1)->press(); // Multi-Day from the first state: three days
    settle();
    ASSERT_NE(screen->body()->timeline(), nullptr);
    EXPECT_EQ(screen->body()->timeline()->dayCount(), 3);
    EXPECT_EQ(sw->dayCountText(), "3d");
    // The switch is kept while the timeline is asked for again after each step, because a new
    // count brings a new grid.
    sw->plusButton()->press();
    settle();
    EXPECT_EQ(screen->body()->timeline()->dayCount(), 4);
    // Day shows a single column although the stepper had reached four.
    sw->chips().at(0)->press(); // Day
    settle();
    EXPECT_EQ(screen->body()->timeline()->dayCount(), 1);
    EXPECT_TRUE(sw->chips().at(0)->isSelected());
    // Index 3 is Year, which has no timeline; the key and the heading are checked instead.
    sw->chips().at(3)->press();
    settle();
    EXPECT_EQ(screen->body()->viewKey(), calendarViewKey(state()));
    EXPECT_EQ(screen->body()->header()->subtitle(), "2026");
}

// Drives the switch from the state alone, without pressing chips, so it needs no transitions.
TEST_F(CalendarScreenTest, ViewSwitchFollowsTheStateAndClampsTheStepper) {
    start();
    CalendarScreen* screen = openScreen();
    ViewModeSwitch* sw = screen->body()->viewSwitch();
    struct Case {
        const char* name;
        CalendarViewMode mode;
        int days;
        int selectedChip;
        const char* count;
        bool minus, plus;
    };
    // The count runs from 1 to 14, and the button that would leave that range is disabled. A
    // timeline of one day selects the Day chip, the same as day mode, but keeps the stepper.
    const Case cases[] = {
        {"one-day timeline selects Day, minus disabled", CalendarViewMode::timeline, 1, 0, "1d", false, true},
        {"five days select Multi-Day", CalendarViewMode::timeline, 5, 1, "5d", true, true},
        {"fourteen days: plus disabled", CalendarViewMode::timeline, 14, 1, "14d", true, false},
        {"day mode: Day chip and no stepper", CalendarViewMode::day, 5, 0, "", true, true},
        {"year", CalendarViewMode::year, 3, 3, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a timeline state and then replaces the mode, so the day count stays in the
        // state even where the mode does not use it.
        CalendarViewState s = timelineState(march(10), c.days);
        s.viewMode = c.mode;
        setState(s);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sw->chips().at(i)->isSelected(), i == c.selectedChip) << i;
        EXPECT_EQ(sw->dayCountText(), QString::fromLatin1(c.count));
        // The button columns of the table matter only while the stepper is shown; day and year
        // modes hide it and give an empty count.
        if (sw->stepperShown()) {
            EXPECT_EQ(sw->minusButton()->isEnabled(), c.minus);
            EXPECT_EQ(sw->plusButton()->isEnabled(), c.plus);
        }
    }
    // The view follows: one day for day mode whatever the count, the year panel for the year.
    CalendarViewState s = timelineState(march(10), 5);
    // The count stays at 5, yet the grid must behave as one day: one column, the full weekday name
    // and the tall 60-pixel hour.
    s.viewMode = CalendarViewMode::day;
    setState(s);
    ASSERT_NE(screen->body()->timeline(), nullptr);
    EXPECT_EQ(screen->body()->timeline()->dayCount(), 1);
    EXPECT_EQ(screen->body()->header()->subtitle(), "Tuesday, March 10");
    EXPECT_EQ(screen->body()->timeline()->weekdayText(0), "Tuesday");
    EXPECT_EQ(screen->body()->timeline()->hourHeight(), 60);
    s.viewMode = CalendarViewMode::year;
    setState(s);
    // The year panel is neither a timeline nor a month view, so it is reached through the general
    // accessor.
    ASSERT_NE(screen->body()->currentView(), nullptr);
    EXPECT_EQ(screen->body()->currentView()->accessibleName(), "2026");
}

TEST_F(CalendarScreenTest, TheSwitcherKeyChangesWithModeAndCountOnly) {
    start();
    CalendarScreen* screen = openScreen();
    setState(timelineState(march(10), 3));
    // Kept only to compare addresses; the grid it points to is replaced by the next state.
    QWidget* first = screen->body()->currentView();
    const QString key = screen->body()->viewKey();
    // A new first date makes a new grid but keeps the key (no cross-fade); a new count changes it.
    setState(timelineState(march(11), 3));
    EXPECT_EQ(screen->body()->viewKey(), key);
    EXPECT_NE(screen->body()->currentView(), first);
    EXPECT_EQ(screen->body()->timeline()->start(), march(11));
    setState(timelineState(march(11), 5));
    EXPECT_NE(screen->body()->viewKey(), key);
    EXPECT_EQ(screen->body()->timeline()->dayCount(), 5);
}

TEST_F(CalendarScreenTest, OverlappingEventsShareTheColumnInSubColumns) {
    // Times carry Berlin's offset. The first two events overlap, and the third starts just as the
    // first ends, so it can take the first one's sub-column. The fourth is on the next day with
    // nothing beside it.
    rig.events = {calendarTimedEvent("a", "Standup", "2026-03-10T09:00:00+01:00", "2026-03-10T10:00:00+01:00"),
                  calendarTimedEvent("b", "Review", "2026-03-10T09:30:00+01:00", "2026-03-10T10:30:00+01:00"),
                  calendarTimedEvent("c", "Lunch", "2026-03-10T10:00:00+01:00", "2026-03-10T11:00:00+01:00"),
                  calendarTimedEvent("d", "Alone", "2026-03-11T14:00:00+01:00", "2026-03-11T15:00:00+01:00")};
    start();
    CalendarScreen* screen = openScreen();
    setState(timelineState(march(10), 3));
    TimelineGrid* grid = screen->body()->timeline();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->days().size(), 3);
    ASSERT_EQ(grid->days().at(0).items.size(), 3);
    // Three days give 48 pixels an hour, so the expected positions below are multiples of that.
    const double hh = grid->hourHeight();
    EXPECT_EQ(hh, 48);
    // The arguments are the day's index in the range and the item's index within that day.
    const QRectF a = grid->itemRect(0, 0), b = grid->itemRect(0, 1), c = grid->itemRect(0, 2);
    // Placed at Berlin's wall time: 9:00 is 9 hours down, whatever the machine's zone.
    EXPECT_DOUBLE_EQ(a.top(), 9 * hh);
    EXPECT_DOUBLE_EQ(a.height(), hh);
    // Half past nine is nine and a half hours down: 456 pixels.
    EXPECT_DOUBLE_EQ(b.top(), 9.5 * hh);
    EXPECT_DOUBLE_EQ(a.width(), b.width());
    EXPECT_DOUBLE_EQ(b.left(), a.left() + a.width());
    // Lunch touches Standup's end without overlapping it, so it returns to the left sub-column
    // instead of opening a third.
    EXPECT_DOUBLE_EQ(c.left(), a.left());
    EXPECT_DOUBLE_EQ(c.top(), 10 * hh);
    const QRectF alone = grid->itemRect(1, 0);
    // With no neighbour the block takes the full width, twice that of a shared one.
    EXPECT_DOUBLE_EQ(alone.width(), 2 * a.width());
    // From one column to the next is a full block width plus a gap of 4 pixels.
    EXPECT_DOUBLE_EQ(alone.left(), a.left() + (2 * a.width() + 4));
    // The canvas's hit test finds the block that is drawn there.
    const auto hit = grid->canvas()->itemAt(b.center().toPoint());
    ASSERT_TRUE(hit.has_value());
    // The pair is day index and item index, the same order itemRect takes.
    EXPECT_EQ(*hit, (std::pair{0, 1}));
}

TEST_F(CalendarScreenTest, TheNowLineShowsInTodaysColumnOnly) {
    start();
    CalendarScreen* screen = openScreen();
    // The range is 9 to 11 March, so today is the second column, index 1.
    setState(timelineState(march(9), 3));
    TimelineGrid* grid = screen->body()->timeline();
    ASSERT_TRUE(grid->nowLineY().has_value());
    EXPECT_EQ(grid->nowLineDay(), 1);
    // 10:30 on the machine's clock, not Berlin's 15:30.
    EXPECT_DOUBLE_EQ(*grid->nowLineY(), 10.5 * 48);
    // Opening a range with today scrolls so that the hour before now is at the top.
    EXPECT_EQ(grid->scrollArea()->verticalScrollBar()->value(), 9 * 48);
    // A minute later the timer moves the line.
    rig.clock.set(DateTime::local(2026, 3, 10, 11, 30));
    // Setting the clock does not move the line by itself; the timer's tick makes the grid read the
    // clock again. 11:30 is then 552 pixels down.
    rig.timers.advance(std::chrono::minutes(1));
    EXPECT_DOUBLE_EQ(*grid->nowLineY(), 11.5 * 48);
    setState(timelineState(march(11), 3));
    // The new first date has replaced the grid, so the earlier pointer must not be used any more.
    grid = screen->body()->timeline();
    EXPECT_FALSE(grid->nowLineY().has_value());
    // Without today in the range the grid opens at 7 AM, 336 pixels down.
    EXPECT_EQ(grid->scrollArea()->verticalScrollBar()->value(), 7 * 48);
}

TEST_F(CalendarScreenTest, AllDayRowErrorNoticeAndCompactGrid) {
    // A task with a date but no time, kept as midnight UTC; it belongs in the all-day row and not
    // at an hour.
    rig.tasks = {calendarTask("t1", "Pay rent", DateTime::utcMidnight(march(12)), false)};
    rig.events = {calendarAllDayEvent("e1", "Trip", "2026-03-09", "2026-03-12")};
    start();
    CalendarScreen* screen = openScreen();
    // Eight days is the first count that uses the compact layout, with 40-pixel hours and short
    // weekday names.
    setState(timelineState(march(9), 8));
    TimelineGrid* grid = screen->body()->timeline();
    EXPECT_TRUE(grid->compact());
    EXPECT_EQ(grid->hourHeight(), 40);
    EXPECT_EQ(grid->weekdayText(0), "Mon");
    EXPECT_TRUE(grid->showsAllDayRow());
    // Monday to Wednesday for an end date of Thursday.
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(grid->days().at(d).allDayEvents.size(), d < 3 ? 1 : 0) << d;
    // The range starts on Monday the 9th, so Thursday the 12th is index 3.
    EXPECT_EQ(grid->days().at(3).allDayTasks.size(), 1);
    EXPECT_TRUE(grid->errorNotice().isEmpty());

    rig.events.clear();
    rig.tasks.clear();
    rig.eventsError = QStringLiteral("The calendar account needs to reconnect");
    // The rig's data changed after the start, so the provider has to be made to load again;
    // otherwise the old events would stay.
    rig.container->invalidate(googleCalendarEventsProvider);
    setState(timelineState(march(16), 3));
    grid = screen->body()->timeline();
    EXPECT_EQ(grid->errorNotice(), "Google account needs reconnection. Open Settings to reconnect.");
    // The notice does not count as all-day content: with no all-day entries the row stays hidden.
    EXPECT_FALSE(grid->showsAllDayRow());
}

TEST_F(CalendarScreenTest, TapsCreateAtTheSlotOpenTasksAndShowTheDay) {
    // Due at 14:30 in Berlin on the 11th, which is the second column of a range starting on the
    // 10th.
    rig.tasks = {calendarTask("t9", "Write report", berlin(11, 14, 30), true, 60, TaskPriority::high)};
    start();
    CalendarScreen* screen = openScreen();
    setState(timelineState(march(10), 3));
    TimelineGrid* grid = screen->body()->timeline();
    TimelineCanvas* canvas = grid->canvas();
    const QRectF block = grid->itemRect(1, 0);
    // 14:30 is 14.5 hours of 48 pixels, 696 from the top.
    EXPECT_DOUBLE_EQ(block.top(), 14.5 * 48);
    // The same place in the Tuesday column is empty: quick add for that date.
    const QPoint free(int(block.center().x() - (block.width() + 4)), int(block.top() + 10));
    // Slots are half hours counted from midnight. The point is at 706 pixels, and 706 / 24 falls
    // in slot 29, which starts at 14:30.
    const auto slot = canvas->slotAt(free);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->first, 0);
    EXPECT_EQ(slot->second, 29); // 14:30
    click(canvas, free);
    settle();
    ASSERT_EQ(rig.quickAdds.size(), 1);
    EXPECT_EQ(rig.quickAdds.at(0).date, std::optional<Date>(march(10)));
    // Slot 29 times 30 minutes is 870, the same as 14 * 60 + 30.
    EXPECT_EQ(rig.quickAdds.at(0).minuteOfDay, std::optional<int>(14 * 60 + 30)) << "the slot's time goes in too";
    // A block takes its own taps: the task's page while the detail panel is not docked.
    click(canvas, block.center().toPoint());
    settle();
    // Still one: the tap on the block must not also count as a tap on the slot beneath it.
    EXPECT_EQ(rig.quickAdds.size(), 1);
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /tasks/t9")});
}

// A tap opens the event's page, the note icon its note; the secondary click offers the note and the page.
TEST_F(CalendarScreenTest, EventBlocksOpenTheirPageTheirNoteAndTheirMenu) {
    const GoogleCalendarEvent planning =
        calendarTimedEvent("p", "Planning", "2026-03-10T13:00:00+01:00", "2026-03-10T15:00:00+01:00");
    const GoogleCalendarEvent review =
        calendarTimedEvent("r", "Review", "2026-03-11T13:00:00+01:00", "2026-03-11T15:00:00+01:00");
    rig.events = {planning, review};
    // Notes are keyed by event id. Planning has one and Review has none, which decides the icon
    // and the first menu entry below.
    rig.notes.insert(QStringLiteral("p"), QStringLiteral("n7"));
    start();
    QStringList done;
    // Each callback only records what was asked for, so the test sees the grid's choices without
    // opening a page or a note.
    TimelineActions actions;
    actions.openEvent = [&done](const GoogleCalendarEvent& e) { done << QStringLiteral("page ") + e.id(); };
    actions.openNote = [&done](const QString& id) { done << QStringLiteral("note ") + id; };
    actions.meetingNote = [&done](const GoogleCalendarEvent& e) { done << QStringLiteral("meeting ") + e.id(); };
    // Built directly so that the test can pass its own actions. It lives on the stack and is
    // destroyed before TearDown deletes the parent window.
    TimelineGrid grid(*rig.container, march(10), 2, actions, window.get());
    grid.setGeometry(window->rect());
    window->show();
    settle();
    TimelineCanvas* canvas = grid.canvas();
    // Day 1 holds Review, which has no note and therefore no icon.
    EXPECT_FALSE(canvas->noteIconRect(1, 0).has_value());
    const auto icon = canvas->noteIconRect(0, 0);
    ASSERT_TRUE(icon.has_value());
    click(canvas, icon->center().toPoint());
    // The block's centre lies outside the icon, so this second click opens the page instead of the
    // note.
    click(canvas, grid.itemRect(0, 0).center().toPoint());
    EXPECT_EQ(done, (QStringList{"note n7", "page p"}));

    done.clear();
    // Sends the context-menu event straight to the canvas and returns the menu on top, or null
    // when the top overlay is something else or there is none.
    const auto menuFor = [&](int day) -> ContextMenu* {
        const QPoint at = grid.itemRect(day, 0).center().toPoint();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
        QApplication::sendEvent(canvas, &menu);
        settle();
        Overlay* top = OverlayHost::of(canvas)->topOverlay();
        return top ? qobject_cast<ContextMenu*>(top->content()) : nullptr;
    };
    ContextMenu* menu = menuFor(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{"Open meeting note", "Open in Google Calendar"}));
    // The entry's key is the same whether it reads "Open" or "Create", and both go to meetingNote,
    // so the record says "meeting p" and not "note n7".
    menu->choose(QStringLiteral("note"));
    settle();
    // Asked for again because each secondary click opens its own menu; the first one was used up
    // by the choice.
    menu = menuFor(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{"Create meeting note", "Open in Google Calendar"}));
    menu->choose(QStringLiteral("external"));
    settle();
    EXPECT_EQ(done, (QStringList{"meeting p", "page r"}));
}

TEST_F(CalendarScreenTest, HeaderTapAsksForThatDaysGrid) {
    start();
    QList<Date> shown;
    TimelineActions actions;
    actions.showDay = [&shown](Date d) { shown.append(d); };
    TimelineGrid grid(*rig.container, march(9), 5, actions, window.get());
    grid.setGeometry(window->rect());
    window->show();
    settle();
    // Header cells are counted from the first date: index 2 from 9 March is the 11th.
    click(&grid, grid.headerCell(2).center());
    EXPECT_EQ(shown, QList<Date>{march(11)});
}

TEST_F(CalendarScreenTest, MonthGridShowsTasksAndEventsAndReportsTaps) {
    rig.tasks = {calendarTask("t1", "Taxes", DateTime::utcMidnight(march(12)), false, std::nullopt, TaskPriority::high),
                 calendarTask("t2", "Call", berlin(12, 9), true, std::nullopt, TaskPriority::low, 1)};
    rig.events = {calendarTimedEvent("e1", "Dentist", "2026-03-12T16:00:00+01:00", "2026-03-12T17:00:00+01:00")};
    // Affects what the providers deliver to the screen. The bare grid below gets the rig's events
    // directly and shows them all the same.
    rig.eventsLoading = true;
    start();
    QList<Date> selected, opened;
    MonthGrid grid([&selected](Date d) { selected.append(d); }, [&opened](Date d) { opened.append(d); }, window.get());
    // The bare grid knows nothing of providers: its cells are worked out here from 42 days of
    // tasks and the events grouped by day in the user's zone.
    grid.setCells(monthDayCells(Date::fromYmd(2026, 3, 1), march(10), march(10),
                                rig.tasksOn(monthGridStart(march(1)), 42), groupEventsByDay(rig.events, rig.zone)));
    grid.setGeometry(0, 0, 700, grid.heightForWidth(700));
    window->show();
    settle();
    // 17 days after Monday 23 February, the grid's first date; the same index serves the screen's
    // grid further down.
    const int index = int(monthGridStart(march(1)).daysTo(march(12)));
    EXPECT_EQ(grid.cells().at(index).taskCount, 2);
    EXPECT_EQ(grid.cells().at(index).eventCount, 1);
    // A leading date of February: selected on a tap, opened on a double tap.
    click(&grid, grid.cellRect(0).center());
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, grid.cellRect(0).center());
    // Only the first selection is compared, since the double click brings presses of its own and
    // may select again. value(0) also copes with an empty list.
    EXPECT_EQ(selected.value(0), Date::fromYmd(2026, 2, 23));
    EXPECT_EQ(opened, QList<Date>{Date::fromYmd(2026, 2, 23)});

    // In the screen, the events still loading: task dots already, no event dots.
    CalendarScreen* screen = openScreen();
    CalendarViewState s = state();
    s.selectedDate = march(12);
    setState(s);
    MonthView* view = screen->body()->monthView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->grid()->cells().at(index).taskCount, 2);
    // The task count above does not wait for the events; a load in progress counts as no events
    // for now.
    EXPECT_EQ(view->grid()->cells().at(index).eventCount, 0);
    EXPECT_EQ(view->dayList()->headingText(), "Thursday, March 12");
    EXPECT_EQ(view->dayList()->countText(), "2 items");
    EXPECT_EQ(view->dayList()->rowTexts(), (QStringList{"Taxes", "Call"}));
    rig.eventsLoading = false;
    // The month view takes its events from this provider, so it must load again now that the rig
    // no longer reports loading.
    rig.container->invalidate(googleEventsByMonthProvider);
    settle();
    EXPECT_EQ(view->grid()->cells().at(index).eventCount, 1);
    // Events are listed before tasks and not merged by time: Dentist at 16:00 comes ahead of Call
    // at 9:00.
    EXPECT_EQ(view->dayList()->rowTexts(), (QStringList{"Dentist", "Taxes", "Call"}));
    EXPECT_EQ(view->dayList()->countText(), "3 items");
}

TEST_F(CalendarScreenTest, EventsWithoutAStartSortLast) {
    // Has an id and nothing else, so there is no start to compare.
    const GoogleCalendarEvent none = GoogleCalendarEvent::fromJsonText(R"({"id":"n"})");
    const GoogleCalendarEvent early = calendarTimedEvent("a", "A", "2026-03-10T08:00:00+01:00", nullptr);
    const GoogleCalendarEvent late = calendarTimedEvent("b", "B", "2026-03-10T18:00:00+01:00", nullptr);
    EXPECT_TRUE(compareEventsByStartNullsLast(early, late));
    EXPECT_FALSE(compareEventsByStartNullsLast(late, early));
    EXPECT_TRUE(compareEventsByStartNullsLast(late, none));
    EXPECT_FALSE(compareEventsByStartNullsLast(none, late));
    // Two events without a start are equal. A comparison used for sorting must never put an
    // element before itself.
    EXPECT_FALSE(compareEventsByStartNullsLast(none, none));
}

// An event at 00:30 on 11 March in Berlin is 19:30 on 10 March in New York and 23:30 on the 10th in UTC: it
// belongs to the 11th, in the column and when opened.
TEST_F(CalendarScreenTest, AnEventOpensOnItsLocalDayAndSitsThereInTheGrid) {
    const GoogleCalendarEvent late =
        calendarTimedEvent("late", "Night call", "2026-03-11T00:30:00+01:00", "2026-03-11T01:30:00+01:00");
    rig.events = {late};
    start();
    // Called without a screen, so the placement is checked even in a build that skips the last
    // step.
    const QList<TimelineDay> days = timelineDays(march(10), 2, {}, rig.events, rig.zone);
    EXPECT_TRUE(days.at(0).items.isEmpty());
    ASSERT_EQ(days.at(1).items.size(), 1);
    // Minutes from Berlin's midnight: 00:30 is 30 and 01:30 is 90.
    EXPECT_EQ(days.at(1).items.at(0).segment, (DaySegment{30, 90}));
    // The block's time line reads the zone that placed it.
    EXPECT_EQ(eventTimeRangeText(late, rig.zone), std::optional<QString>(QStringLiteral("12:30 AM - 1:30 AM")));
    if (!test::CalendarViewRig::transitionsPresent())
        GTEST_SKIP() << "the calendar state's transitions are not in this build";
    // Opening the event must select Berlin's 11 March, although the machine's zone still has the
    // 10th at that moment.
    showEventDay(*rig.container, late);
    EXPECT_EQ(state().selectedDate, march(11));
}

} // namespace
} // namespace korvella
