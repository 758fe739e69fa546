// Gallery pages of the calendar screen: the month view with tasks and events, a three-day timeline with
// overlapping blocks and the now-line, the one-day view and the year heatmap.
#include "core/state/provider_container.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_screen.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_timeline.h"
#include "features/statistics/year_heatmap_data.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/motion_settings.h"
#include "ui/calendar/calendar_view_rig.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Both zones UTC, so the pictures read the same on every machine.
test::CalendarViewRig& calendarGalleryRig() {
    // The vector is static and nothing is removed from it, so a rig outlives this call and stays
    // usable by the page's widgets. Holding unique_ptr keeps its address fixed when a later page
    // makes the vector grow.
    static std::vector<std::unique_ptr<test::CalendarViewRig>> kept;
    test::CalendarRigOptions options;
    options.machineZone = QByteArrayLiteral("UTC");
    options.userZone = QStringLiteral("UTC");
    options.nowHour = 11;
    options.nowMinute = 20;
    kept.push_back(std::make_unique<test::CalendarViewRig>(options));
    test::CalendarViewRig& rig = *kept.back();
    using test::calendarAllDayEvent;
    using test::calendarTask;
    using test::calendarTimedEvent;
    const auto at = [](int day, int hour, int minute = 0) { return DateTime::utc(2026, 3, day, hour, minute); };
    // e1 and e3 merely touch at 10:00, while e2 (09:30 to 10:30) overlaps both, so the three
    // blocks form one chain. e5 runs from 22:00 to 02:00 and so falls on two days.
    rig.events = {
        calendarTimedEvent("e1", "Design review", "2026-03-10T09:00:00Z", "2026-03-10T10:00:00Z", "#4285F4"),
        calendarTimedEvent("e2", "Interview with a candidate for the platform team", "2026-03-10T09:30:00Z",
                           "2026-03-10T10:30:00Z", "#7A8560"),
        calendarTimedEvent("e3", "Lunch", "2026-03-10T10:00:00Z", "2026-03-10T11:00:00Z", "#D99C3B"),
        calendarTimedEvent("e4", "Quarterly planning", "2026-03-11T13:00:00Z", "2026-03-11T15:30:00Z", "#4285F4"),
        calendarTimedEvent("e5", "Late deploy", "2026-03-11T22:00:00Z", "2026-03-12T02:00:00Z", "#9C27B0"),
        calendarTimedEvent("e6", "1:1", "2026-03-12T08:00:00Z", "2026-03-12T08:30:00Z"),
        calendarAllDayEvent("e7", "Team offsite", "2026-03-11", "2026-03-13"),
        calendarTimedEvent("e8", "Dentist", "2026-03-17T16:00:00Z", "2026-03-17T17:00:00Z"),
        calendarTimedEvent("e9", "Standup", "2026-03-03T09:00:00Z", "2026-03-03T09:15:00Z"),
    };
    rig.tasks = {
        calendarTask("t1", "Send the invoice", at(10, 9, 0), true, std::nullopt, TaskPriority::high),
        calendarTask("t2", "Write the release notes", at(10, 13, 0), true, 90, TaskPriority::medium),
        calendarTask("t3", "Pay rent", DateTime::utcMidnight(Date::fromYmd(2026, 3, 10)), false),
        calendarTask("t4", "Prepare slides", at(11, 10, 0), true, 120, TaskPriority::none),
        calendarTask("t5", "Book flights", at(12, 15, 30), true, 45, TaskPriority::low),
        calendarTask("t6", "Call the plumber", at(12, 9, 0), true, std::nullopt, TaskPriority::low),
        calendarTask("t7", "Renew passport", DateTime::utcMidnight(Date::fromYmd(2026, 3, 18)), false, std::nullopt,
                     TaskPriority::high),
        calendarTask("t8", "Gym", at(18, 18, 0), true, 60, TaskPriority::medium),
        calendarTask("t9", "Taxes", DateTime::utcMidnight(Date::fromYmd(2026, 3, 18)), false, std::nullopt,
                     TaskPriority::medium),
        calendarTask("t10", "Groceries", DateTime::utcMidnight(Date::fromYmd(2026, 3, 18)), false),
        calendarTask("t11", "Water plants", DateTime::utcMidnight(Date::fromYmd(2026, 3, 18)), false, std::nullopt,
                     TaskPriority::low),
    };
    rig.notes.insert(QStringLiteral("e4"), QStringLiteral("n1"));
    // The year mode's figures: a few busy days before today, the tasks above due after it.
    YearHeatmapData year;
    // The totals below are typed by hand, not derived from this map, so a changed count has to be
    // carried into them: 3 + 6 + 9 + 2 + 4 + 1 = 25.
    year.completedCounts = {{"2026-01-12", 3}, {"2026-02-03", 6}, {"2026-02-04", 9},
                            {"2026-03-02", 2}, {"2026-03-03", 4}, {"2026-03-09", 1}};
    year.scheduledCounts = {{"2026-03-12", 2}, {"2026-03-16", 4}, {"2026-03-18", 2}};
    year.totalCompleted = 25;
    year.bestStreak = 2;
    // 69 is the number of days from 1 January to 10 March 2026 (31 + 28 + 10), which gives about
    // 0.36 a day.
    year.averagePerDay = 25.0 / 69.0;
    // The override is keyed by year, so these figures answer for 2026 alone, and the year page has
    // to select a date in 2026.
    rig.extraOverrides.push_back(
        yearHeatmapProvider(HeatmapYear(2026)).overrideWithValue(AsyncValue<YearHeatmapData>::data(year)));
    // Starting comes after the events, tasks, notes and overrides are filled in, and the caller
    // uses rig.container straight afterwards. New fixtures belong above this line.
    rig.start();
    return rig;
}

// Sets the state and the scope first, so the screen is built in the wanted mode, then lets pending
// work settle and places the scroll position last. The rig is not returned; a page gets the
// container back through the canvas.
void showCalendarGalleryScreen(gallery::Page& page, CalendarViewState state) {
    test::CalendarViewRig& rig = calendarGalleryRig();
    // The setting is a shared instance, so it also reaches pages drawn later. An early return
    // added before the last line of this function would leave animations off.
    MotionSettings::instance().setDisableAnimations(true);
    rig.container->read(calendarProvider.notifier()).setState(state);
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* screen = new CalendarScreen(*rig.container, nullptr, page.canvas);
    column->addWidget(screen);
    // activate() does the layout now instead of waiting for a layout event, so the screen has its
    // size before the turns below.
    column->activate();
    // Finished work can trigger more work, so one pass may not be enough. A turn delivers queued
    // Qt events, flushes provider changes and advances the page by 100 ms, 600 ms in all.
    for (int turn = 0; turn < 6; ++turn) {
        QCoreApplication::processEvents();
        rig.container->flush();
        page.advance(std::chrono::milliseconds(100));
    }
    // The gallery lays the page out without showing it: run the grid's first scroll by hand.
    if (TimelineGrid* grid = screen->body()->timeline()) {
        // The content needs its full height first: a scroll bar clamps its value to its range, so
        // scrolling over unsized content would stop short.
        grid->scrollArea()->widget()->adjustSize();
        grid->scrollToStartHour();
    }
    MotionSettings::instance().setDisableAnimations(false);
}

// The first field is cut back to the start of the month: 10 March 2026 gives 1 March, while the
// selected date stays 10 March.
CalendarViewState calendarGalleryState(CalendarViewMode mode, Date selected, int days) {
    return {Date::fromYmd(selected.year(), selected.month(), 1), selected, mode, days};
}

} // namespace

KORVELLA_GALLERY_PAGE(calendar_views_month, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::month, Date::fromYmd(2026, 3, 10), 3));
});

KORVELLA_GALLERY_PAGE(calendar_views_timeline_3, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::timeline, Date::fromYmd(2026, 3, 10), 3));
});

KORVELLA_GALLERY_PAGE(calendar_views_day, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::day, Date::fromYmd(2026, 3, 11), 3));
});

// 9 March 2026 is a Monday. Eight days share the 1000-pixel width that the three-day page gives to
// three.
KORVELLA_GALLERY_PAGE(calendar_views_week_compact, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::timeline, Date::fromYmd(2026, 3, 9), 8));
});

KORVELLA_GALLERY_PAGE(calendar_views_year, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::year, Date::fromYmd(2026, 3, 10), 3));
});

// One calendar of the account could not be refreshed: its saved events show, and the screen says so.
KORVELLA_GALLERY_PAGE(calendar_views_month_stale_calendar, QSize(1000, 900), [](gallery::Page& page) {
    showCalendarGalleryScreen(page, calendarGalleryState(CalendarViewMode::month, Date::fromYmd(2026, 3, 10), 3));
    if (ProviderContainer* container = providerContainerOf(page.canvas)) {
        container->read(staleCalendarsProvider.notifier())
            .setState({{QStringLiteral("a1|team"), QStringLiteral("Team rota")}});
        // The helper's own turns are already over, so this late change needs its own flush before
        // time moves on.
        container->flush();
    }
    page.advance(std::chrono::milliseconds(100));
});
