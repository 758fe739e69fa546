// The calendar's year mode shows the year heatmap: its states, the current month's tile, the scales of past,
// today and future days, and the taps that open a day or a month.
#include "features/calendar/calendar_screen.h"
#include "features/statistics/year_heatmap_data.h"
#include "features/statistics/year_heatmap_parts.h"
#include "features/statistics/year_heatmap_rules.h"
#include "features/statistics/year_heatmap_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "support/shell_fakes.h"
#include "ui/calendar/calendar_view_rig.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The figures fit a today of 10 March: 2 + 8 + 1 = 11 completed over 69 days gives about 0.16 a
// day. Tasks are scheduled for today and for 12 March, so both sides of the today rule can be
// checked.
YearHeatmapData heatmapSample() {
    YearHeatmapData data;
    data.completedCounts = {{"2026-03-08", 2}, {"2026-03-09", 8}, {"2026-01-02", 1}};
    data.scheduledCounts = {{"2026-03-10", 3}, {"2026-03-12", 5}};
    data.totalCompleted = 11;
    data.currentStreak = 0;
    data.bestStreak = 2;
    data.averagePerDay = 0.16;
    return data;
}

// Hosts a real CalendarScreen in a window and gives the heatmap's provider a ready value, so no
// data is loaded. A test calls open() once its data is ready and settle() after each action.
class YearHeatmapInCalendar : public ::testing::Test {
protected:
    void SetUp() override { MotionSettings::instance().setDisableAnimations(true); }
    void TearDown() override {
        // The widgets in the window hold on to the container, so the window has to go first.
        window.reset();
        rig.container.reset();
        MotionSettings::instance().setDisableAnimations(false);
    }
    void open(int year, AsyncValue<YearHeatmapData> value) {
        // Has to be added before rig.start(), after which the container is in use. The override
        // covers this one year only.
        rig.extraOverrides.push_back(yearHeatmapProvider(HeatmapYear(year)).overrideWithValue(std::move(value)));
        rig.start();
        window = std::make_unique<QWidget>();
        window->resize(1000, 1100);
        setProviderScope(window.get(), *rig.container);
        // The calendar is set to year mode before the screen exists, so the screen opens on the
        // heatmap without a switch of views.
        CalendarViewState s = rig.container->read(calendarProvider);
        s.viewMode = CalendarViewMode::year;
        s.focusedMonth = Date::fromYmd(year, 1, 1);
        rig.container->read(calendarProvider.notifier()).setState(s);
        // Owned by the window as its Qt parent, which is why the fixture keeps no pointer to it.
        auto* screen = new CalendarScreen(*rig.container, &navigator, window.get());
        screen->setGeometry(window->rect());
        window->show();
        settle();
    }
    void settle() {
        // Handling events can change providers, and a flush can cause new events, so both are run
        // for several rounds.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            rig.container->flush();
        }
    }
    // Null when the calendar shows another mode. The tests assert on it first because tile() uses
    // it unchecked.
    YearHeatmapView* view() const { return window->findChild<YearHeatmapView*>(); }
    // Months count from 1 and tiles from 0, so March is tile 2 of the grid.
    MonthHeatTile* tile(int month) const { return view()->grid()->tiles().at(month - 1); }
    const CalendarViewState& state() const { return rig.container->read(calendarProvider); }

    test::CalendarViewRig rig; // today is Tuesday 10 March 2026
    test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
};

TEST_F(YearHeatmapInCalendar, TwelveTilesWithTheYearsFiguresAndTheScales) {
    open(2026, AsyncValue<YearHeatmapData>::data(heatmapSample()));
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->year(), 2026);
    ASSERT_EQ(view()->grid()->tiles().size(), 12);
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(tile(month)->input().currentMonth, month == 3) << month;
    using Figures = QList<std::pair<QString, QString>>;
    // The average of 0.16 is shown with one decimal as 0.2, and a streak of 0 is still shown.
    EXPECT_EQ(view()->statsRow()->figures(),
              (Figures{{"11", "COMPLETED"}, {"0", "STREAK"}, {"2", "BEST"}, {"0.2", "AVG/DAY"}}));

    const Date today = Date::fromYmd(2026, 3, 10);
    // The date picks the scale: past days and today use the completed one, and a later day with
    // tasks due the scheduled one. Today therefore counts as 0 completed despite its 3 due tasks,
    // and so does a later day without any entry.
    EXPECT_EQ(tile(3)->cellColor(Date::fromYmd(2026, 3, 8)), completedHeatColor(2, 0.16));
    EXPECT_EQ(tile(3)->cellColor(Date::fromYmd(2026, 3, 9)), completedHeatColor(8, 0.16)) << "the 85 % step";
    EXPECT_EQ(tile(3)->cellColor(today), completedHeatColor(0, 0.16)) << "today: 3 due, nothing done";
    EXPECT_EQ(tile(3)->cellColor(Date::fromYmd(2026, 3, 12)), scheduledHeatColor(5));
    EXPECT_EQ(tile(3)->cellColor(Date::fromYmd(2026, 3, 20)), completedHeatColor(0, 0.16)) << "in neither map";
}

TEST_F(YearHeatmapInCalendar, ADayTapShowsThatDayAndATileTapItsMonth) {
    open(2026, AsyncValue<YearHeatmapData>::data(heatmapSample()));
    ASSERT_TRUE(view());
    // The rectangle is in the tile's own coordinates, as the click expects. An empty one would
    // send the click to the wrong place, hence the check.
    const QRectF cell = tile(3)->cellRect(Date::fromYmd(2026, 3, 12));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(tile(3), Qt::LeftButton, {}, cell.center().toPoint());
    settle();
    EXPECT_EQ(state().viewMode, CalendarViewMode::timeline);
    EXPECT_EQ(state().dayCount, 1);
    EXPECT_EQ(state().selectedDate, Date::fromYmd(2026, 3, 12));

    CalendarViewState s = state();
    // Back to year mode for the second tap. The day count of 3 differs from the 1 set by the day
    // tap, so a later 3 shows that the month tap left it alone.
    s.viewMode = CalendarViewMode::year;
    s.dayCount = 3;
    rig.container->read(calendarProvider.notifier()).setState(s);
    settle();
    ASSERT_TRUE(view());
    // Copied before the tap, because state() returns a reference to the provider's current value.
    const Date selected = state().selectedDate;
    QTest::mouseClick(tile(7), Qt::LeftButton, {}, QPoint(tile(7)->width() - 4, 4)); // the corner, not a day
    settle();
    EXPECT_EQ(state().viewMode, CalendarViewMode::month);
    EXPECT_EQ(state().focusedMonth, Date::fromYmd(2026, 7, 1));
    EXPECT_EQ(state().selectedDate, selected) << "kept";
    EXPECT_EQ(state().dayCount, 3) << "kept";
}

TEST_F(YearHeatmapInCalendar, APastYearHasNoCurrentMonthAndUsesTheCompletedScale) {
    YearHeatmapData data;
    data.completedCounts = {{"2025-11-20", 4}};
    data.scheduledCounts = {{"2025-12-30", 5}}; // an open task overdue since then
    data.totalCompleted = 4;
    // The divisor is a double: with integers 4 / 365 would be 0, and the expected colours would be
    // worked out from the wrong average.
    data.averagePerDay = 4 / 365.0;
    open(2025, AsyncValue<YearHeatmapData>::data(data));
    ASSERT_TRUE(view());
    for (MonthHeatTile* t : view()->grid()->tiles())
        EXPECT_FALSE(t->input().currentMonth);
    // In a past year even a day with 5 scheduled tasks takes the completed scale, here with a
    // count of 0.
    EXPECT_EQ(tile(12)->cellColor(Date::fromYmd(2025, 12, 30)), completedHeatColor(0, data.averagePerDay));
    EXPECT_EQ(tile(11)->cellColor(Date::fromYmd(2025, 11, 20)), completedHeatColor(4, data.averagePerDay));
}

TEST_F(YearHeatmapInCalendar, LoadingAndFailure) {
    open(2027, AsyncValue<YearHeatmapData>::loading());
    ASSERT_TRUE(view());
    EXPECT_TRUE(view()->showsLoading());
    // open() runs twice in this test, so the first window and container are torn down in the same
    // order as in TearDown(). The overrides are cleared as well, or 2027 would have two.
    window.reset();
    rig.container.reset();
    rig.extraOverrides.clear();
    open(2027, AsyncValue<YearHeatmapData>::error(std::make_exception_ptr(std::runtime_error("offline"))));
    ASSERT_TRUE(view());
    EXPECT_TRUE(view()->showsError());
}

} // namespace
} // namespace korvella
