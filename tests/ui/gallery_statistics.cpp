/*
 * Draws the statistics cards and sections as gallery pages, from the filled cases to the empty and
 * narrow ones. Each page asks for one padded column and adds its widgets to it from top to bottom.
 * The figures come from test fixtures and go straight into the constructors, so no provider
 * container is involved. The goal sections also need a clock and a time zone; these are fixed and
 * static, so the pages don't depend on the day or the machine and the objects outlive the function
 * that builds the page.
 */
#include "core/time/clock.h"
#include "core/time/timezone_service.h"
#include "features/statistics/achievements_section.h"
#include "features/statistics/stats_breakdown_sections.h"
#include "features/statistics/stats_insight.h"
#include "features/statistics/task_activity_chart.h"
#include "features/statistics/time_patterns_card.h"
#include "features/statistics/xp_level_card.h"
#include "support/goal_fixtures.h"
#include "support/stats_view_fixtures.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

namespace korvella {
namespace {

using namespace std::chrono_literals;
namespace sv = test::statsView;

// A column of blocks at the page's width, each as high as it asks.
StatsColumn* statsGalleryColumn(gallery::Page& page) {
    auto* layout = new QVBoxLayout(page.canvas);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* column = new StatsColumn(16);
    layout->addWidget(column);
    // The stretch takes the height left over, so the column isn't pulled to the full height of the
    // page.
    layout->addStretch(1);
    return column;
}

// Starts from the shared goal fixture and overwrites just the fields the summary pages vary. The
// status is only a field here: a caller that puts a goal in the completed list must pass
// "completed" itself.
Goal statsGalleryGoal(const char* id, const char* title, const char* type, double current, double target,
                      const char* status = "active") {
    Json json = test::goalJson(QString::fromLatin1(id), QString::fromLatin1(title));
    json["goal_type"] = type;
    json["current_value"] = current;
    json["target_value"] = target;
    json["status"] = status;
    return Goal::fromJson(json);
}

} // namespace

KORVELLA_GALLERY_PAGE(statistics_summary, QSize(640, 460), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // The insight and the summary row below get the same stats, so their figures can be compared.
    // 1.714 is 12 / 7 to three places, which fits the week range.
    column->add(new StatsInsight(sv::stats(12, 15, 5, 1.714), sv::streaks(6, 9), StatsRange::week,
                                 sv::patterns({}, {}, 14, 2), sv::projects({})));
    column->add(new StatsSummaryRow(sv::stats(12, 15, 5, 1.714)));
    column->add(makeStatsSection(QStringLiteral("Streaks"),
                                 new StreaksRow(sv::streaks(6, 9, QStringLiteral("2026-03-05T00:00:00Z"), 4))));
    // A second row without a heading or the optional arguments, to show a zero beside a non-zero
    // figure.
    column->add(new StreaksRow(sv::streaks(0, 5)));
});

KORVELLA_GALLERY_PAGE(statistics_activity, QSize(640, 760), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // The pairs run (2, 1), (3, 2), (4, 0), (2, 4), (3, 5), (4, 6), (2, 7) for indexes 0 to 6.
    // Index 2 has a zero in the second series, and from index 3 on the second value is above the
    // first, so neither series may be taken as the chart's maximum.
    column->add(new TaskActivityChart(sv::history(
        Date::fromYmd(2026, 3, 11), 7, [](int i) { return std::make_pair(2 + i % 3, i == 2 ? 0 : 1 + i); })));
    // A whole year tests the dense form of the chart. The first series repeats 0, 2, 4, 1, 3; the
    // second is 2 at every fourth index and 0 elsewhere.
    column->add(new TaskActivityChart(sv::history(Date::fromYmd(2026, 12, 14), 365, [](int i) {
        return std::make_pair((i * 7) % 5, (i * 3) % 4 == 0 ? 2 : 0);
    })));
    // Seven days that exist but hold only zeros, which differs from an empty history: a scale
    // taken from the maximum would be zero here.
    column->add(
        new TaskActivityChart(sv::history(Date::fromYmd(2026, 3, 11), 7, [](int) { return std::make_pair(0, 0); })));
});

KORVELLA_GALLERY_PAGE(statistics_time_patterns, QSize(640, 720), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    column->add(new StatsChartCard(
        sv::patterns(sv::sampleHours(), sv::sampleDays(), 10, 2, QStringLiteral("10:00 AM - 12:00 PM"))));
    // Time moves on after the card is in the column, so that the charts are captured after 800 ms
    // and not in their first frame.
    page.advance(800ms);
});

KORVELLA_GALLERY_PAGE(statistics_time_patterns_empty, QSize(480, 620), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // No hours at all and just two weekdays, 1 against 40, so the smaller bar is a fortieth of the
    // larger. The two missing optionals leave the card without those figures.
    column->add(
        new StatsChartCard(sv::patterns({}, {{1, "Monday", 1}, {2, "Tuesday", 40}}, std::nullopt, std::nullopt)));
    page.advance(800ms);
});

KORVELLA_GALLERY_PAGE(statistics_breakdown, QSize(640, 900), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // The first name is too long for its line, "Taxes" has zeros with extra values set, and
    // "Reading list" has a zero in the first figure only. A share worked out from these figures
    // has to cope with a zero.
    column->add(makeStatsSection(
        QStringLiteral("Projects"),
        new ProjectsSection(sv::projects({{"Website relaunch with a very long project name that must be cut", 12, 9},
                                          {"Garden", 5, 1},
                                          {"Taxes", 0, 0, true, 23},
                                          {"Reading list", 0, 3}},
                                         7, 4))));
    // The colours come with a leading hash, without one, and not at all, so the section meets all
    // three forms.
    column->add(makeStatsSection(QStringLiteral("Areas"), new AreasSection(sv::areas({{"Work", "#3E5766", 6, 9, 3},
                                                                                      {"Home", "E2725B", 2, 4, 1},
                                                                                      {"Health", {}, 0, 2}}))));
    static ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    static TimezoneService zone([] { return QStringLiteral("UTC"); });
    // The active goals stand at 3 of 12 (25%), 0 of 1 and 900 of 1000 (90%). The finished goal
    // goes into the second list, with its status set to match.
    column->add(makeStatsSection(
        QStringLiteral("Goals"),
        new GoalsSummarySection({statsGalleryGoal("g1", "Read 12 books", "numeric", 3, 12),
                                 statsGalleryGoal("g2", "Run a marathon", "binary", 0, 1),
                                 statsGalleryGoal("g3", "Save for a trip", "numeric", 900, 1000)},
                                {statsGalleryGoal("g4", "Learn to juggle", "binary", 1, 1, "completed")}, clock,
                                zone)));
});

KORVELLA_GALLERY_PAGE(statistics_breakdown_empty, QSize(480, 420), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    static ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    static TimezoneService zone([] { return QStringLiteral("UTC"); });
    // The project list isn't empty: it has one entry with zero figures. The areas and both goal
    // lists below have no entries at all.
    column->add(makeStatsSection(QStringLiteral("Projects"), new ProjectsSection(sv::projects({{"Quiet", 0, 0}}))));
    column->add(makeStatsSection(QStringLiteral("Areas"), new AreasSection(sv::areas({}))));
    column->add(makeStatsSection(QStringLiteral("Goals"), new GoalsSummarySection({}, {}, clock, zone)));
});

KORVELLA_GALLERY_PAGE(statistics_xp_achievements, QSize(640, 980), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // 420 points lie between 300 and 500, so 420 - 300 = 120 are gained in this level and 120 /
    // 200 makes 60% of it. The last argument has to agree with the first and fourth.
    column->add(new XpLevelCard(sv::progress(420, 3, "Achiever", 300, 500, 120)));
    // The highest level has no upper bound, so the optional is empty and no share towards a next
    // level can be worked out; 9000 - 8000 = 1000 still holds.
    column->add(new XpLevelCard(sv::progress(9000, 8, "Legend", 8000, std::nullopt, 1000)));
    // Mixes earned and open entries, with and without a date, and two long descriptions. "Trend
    // Setter" is earned but has no date, so an earned entry can't be assumed to carry one.
    column->add(new AchievementsSection(
        {sv::achievement({"First Steps", true, "looks_one", "2026-03-05T09:00:00Z"}),
         sv::achievement({"On Fire", true, "local_fire_department", "2026-03-07T09:00:00Z",
                          "Keep a seven-day completion streak going without a single day off"}),
         sv::achievement({"Crowned", false, "crown", std::nullopt,
                          "Reach the highest level and stay there for a long, long while"}),
         sv::achievement({"Trend Setter", true, "trending_up"}), sv::achievement({"Unknown", false, "unicorn"}),
         sv::achievement({"Diamond", false, "diamond"})}));
});

KORVELLA_GALLERY_PAGE(statistics_achievements_narrow, QSize(420, 560), [](gallery::Page& page) {
    StatsColumn* column = statsGalleryColumn(page);
    // The column is 380 pixels wide here, 420 less 20 on each side. All four entries are earned,
    // and only the first has a date.
    column->add(new AchievementsSection({sv::achievement({"First Steps", true, "looks_one", "2026-03-05T09:00:00Z"}),
                                         sv::achievement({"Early Bird", true, "schedule"}),
                                         sv::achievement({"Sprinter", true, "timer"}),
                                         sv::achievement({"Flag Bearer", true, "flag"})}));
});

} // namespace korvella
