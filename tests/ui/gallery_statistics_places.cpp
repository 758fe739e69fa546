// Gallery pages of the statistics places outside the statistics screen: the calendar's year heatmap, the year in
// review (a full year, the empty state), the profile's activity card, the goal celebration's XP badge and the
// completed goals' summary.
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/statistics/activity_card.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/goal_completion_figures.h"
#include "features/statistics/xp_award_badge.h"
#include "features/statistics/year_heatmap_data.h"
#include "features/statistics/year_heatmap_view.h"
#include "features/statistics/year_in_review_screen.h"
#include "features/tasks/task_days.h"
#include "shared/components/scope/provider_scope.h"
#include "support/analytics_fixtures.h"
#include "support/knowledge_fixtures.h"
#include "support/machine_zone.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace korvella;

namespace {

// Events and provider updates can set each other off: a finished task changes a provider, and the
// flush may post new events to the widgets. Six rounds let such a chain run out. The number is
// fixed, so a widget that keeps posting events can't hold the page up, but a longer chain would be
// cut off.
void placesGallerySettle(ProviderContainer& container) {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        container.flush();
    }
}

YearHeatmapData placesGalleryHeatmap() {
    YearHeatmapData data;
    // A year of work up to 10 March 2026: busier weekdays, a quiet February week, a streak into yesterday.
    const Date first = Date::fromYmd(2026, 1, 1);
    // The loop stops before this day, so the last day with a count is 9 March. The page below sets
    // its own anchor to the same date, and the two must be changed together.
    const Date today = Date::fromYmd(2026, 3, 10);
    for (Date d = first; d < today; d = d.addDays(1)) {
        const int weekday = d.weekday();
        // A repeatable stand for chance: values from 0 to 10 that move by 7 from day to day and
        // repeat after 11 days. Day number 20 gives 143 % 11 = 0, and 21 gives 150 % 11 = 7.
        const qint64 n = (d.daysSinceEpoch() * 7 + 3) % 11;
        // On weekdays numbered 5 and up only the values 0, 3, 6 and 9 pass. A skipped day gets no
        // key at all, which is not the same as a stored zero.
        if (weekday >= 5 && n % 3 != 0)
            continue;
        // Both ends are included, which leaves a gap of seven days.
        if (d >= Date::fromYmd(2026, 2, 9) && d <= Date::fromYmd(2026, 2, 15))
            continue;
        // The remainder turns 9 into 0 and 10 into 1, so counts run from 0 to 8. The total adds
        // the same remainder, so it stays equal to the sum of the stored counts.
        data.completedCounts.insert(heatmapDayKey(d), n % 9);
        data.totalCompleted += n % 9;
    }
    // Every key has ten characters, so the sum is 1 + 10 % 5 = 1 for each of these days. Only 13
    // March, set below, stands out with 6. All of the dates lie after the anchor day.
    for (const char* key : {"2026-03-11", "2026-03-12", "2026-03-16", "2026-03-20", "2026-04-02", "2026-04-15"})
        data.scheduledCounts.insert(QString::fromLatin1(key), 1 + qint64(std::strlen(key) % 5));
    data.scheduledCounts.insert(QStringLiteral("2026-03-13"), 6);
    data.currentStreak = 0;
    data.bestStreak = 9;
    // 1 January to 10 March is 31 + 28 + 10 = 69 days, with the anchor day counted although it has
    // no entry. Changing the date range means changing this divisor. The streak figures above are
    // set by hand and don't follow from the counts.
    data.averagePerDay = double(data.totalCompleted) / 69.0;
    return data;
}

// Replaces the knowledge list with 27 entries, k0 to k26, so the activity card has a known number
// to show.
class PlacesGalleryKnowledge : public KnowledgeEntitiesNotifier {
public:
    // Being a coroutine through co_return, it delivers its list as a task but never waits on
    // anything, so settling the container is enough to get the result to the card.
    QCoro::Task<QList<KnowledgeEntity>> build(Ref&) override {
        QList<KnowledgeEntity> entries;
        for (int i = 0; i < 27; ++i)
            entries << test::makeKnowledgeEntity(QStringLiteral("k%1").arg(i));
        co_return entries;
    }
};

} // namespace

KORVELLA_GALLERY_PAGE(statistics_year_heatmap, QSize(900, 1080), [](gallery::Page& page) {
    // The canvas is the container's parent, so it stays alive after this function returns and goes
    // when the canvas goes.
    auto* container = new ProviderContainer(
        std::vector<ProviderOverride>{
            todayAnchorProvider.overrideWith([](Ref&) { return Date::fromYmd(2026, 3, 10); }),
            yearHeatmapProvider(HeatmapYear(2026))
                .overrideWithValue(AsyncValue<YearHeatmapData>::data(placesGalleryHeatmap()))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    // The year must match the HeatmapYear key above; for another year the view would ask a
    // provider that isn't overridden.
    column->addWidget(new YearHeatmapView(*container, 2026, page.canvas));
    placesGallerySettle(*container);
});

KORVELLA_GALLERY_PAGE(statistics_year_in_review, QSize(760, 1320), [](gallery::Page& page) {
    Json json = test::yearlySummaryJson(2026);
    // Overwrites two parts of the fixture: a rate that doesn't come out as a round percentage, and
    // five projects in falling order, the fourth with a name too long for one line.
    json["completion_rate"] = 0.666;
    json["top_projects"] =
        Json::array({{{"project_id", "p1"}, {"project_name", "Launch the spring catalogue"}, {"tasks_completed", 58}},
                     {{"project_id", "p2"}, {"project_name", "Garden"}, {"tasks_completed", 31}},
                     {{"project_id", "p3"}, {"project_name", "Taxes"}, {"tasks_completed", 20}},
                     {{"project_id", "p4"},
                      {"project_name", "A project with a very long name that cannot fit on one line of the card"},
                      {"tasks_completed", 9}},
                     {{"project_id", "p5"}, {"project_name", "Reading"}, {"tasks_completed", 2}}});
    // Only the year 2026 has a summary, and the anchor date lies in that year. The screen is given
    // no year here, so it relies on the two agreeing.
    auto* container = new ProviderContainer(
        std::vector<ProviderOverride>{todayAnchorProvider.overrideWith([](Ref&) { return Date::fromYmd(2026, 6, 15); }),
                                      yearlySummaryProvider(SummaryYear(2026))
                                          .overrideWithValue(AsyncValue<std::optional<YearlySummaryData>>::data(
                                              YearlySummaryData::fromJson(json)))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new YearInReviewScreen(*container, nullptr, page.canvas));
    placesGallerySettle(*container);
});

KORVELLA_GALLERY_PAGE(statistics_year_in_review_states, QSize(760, 640), [](gallery::Page& page) {
    // One container serves both screens, as the two years are separate provider keys: 2026 loads
    // but holds no summary, while 2025 fails. An empty result and an error are therefore shown
    // side by side.
    auto* container = new ProviderContainer(
        std::vector<ProviderOverride>{
            todayAnchorProvider.overrideWith([](Ref&) { return Date::fromYmd(2026, 6, 15); }),
            yearlySummaryProvider(SummaryYear(2026))
                .overrideWithValue(AsyncValue<std::optional<YearlySummaryData>>::data(std::nullopt)),
            yearlySummaryProvider(SummaryYear(2025))
                .overrideWithValue(AsyncValue<std::optional<YearlySummaryData>>::error(
                    std::make_exception_ptr(std::runtime_error("offline"))))},
        page.canvas);
    setProviderScope(page.canvas, *container);
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new YearInReviewScreen(*container, nullptr, page.canvas));
    auto* failed = new YearInReviewScreen(*container, nullptr, page.canvas);
    // Moves the second screen to the failing year before the container is settled; the first one
    // is left on the year it starts with.
    failed->selectYear(2025);
    row->addWidget(failed);
    placesGallerySettle(*container);
});

KORVELLA_GALLERY_PAGE(statistics_activity_card, QSize(560, 380), [](gallery::Page& page) {
    // A provider has one value per container, so the loaded and the failed statistics need a
    // container each. The knowledge list works in both, so the second card shows what happens when
    // just one of its two sources fails.
    auto* loaded = new ProviderContainer(
        std::vector<ProviderOverride>{
            allTimeStatsProvider.overrideWithValue(
                AsyncValue<AnalyticsStats>::data(AnalyticsStats::fromJson(test::analyticsStatsJson(1184)))),
            knowledgeEntitiesProvider.overrideWith([] { return std::make_shared<PlacesGalleryKnowledge>(); })},
        page.canvas);
    auto* failed = new ProviderContainer(
        std::vector<ProviderOverride>{
            allTimeStatsProvider.overrideWithValue(
                AsyncValue<AnalyticsStats>::error(std::make_exception_ptr(std::runtime_error("offline")))),
            knowledgeEntitiesProvider.overrideWith([] { return std::make_shared<PlacesGalleryKnowledge>(); })},
        page.canvas);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new ActivityCard(*loaded, ActivityCardColors(), page.canvas));
    column->addWidget(new ActivityCard(*failed, ActivityCardColors(), page.canvas));
    column->addStretch(1);
    // Each container is flushed separately; settling one doesn't deliver the other's updates.
    placesGallerySettle(*loaded);
    placesGallerySettle(*failed);
});

KORVELLA_GALLERY_PAGE(statistics_goal_figures, QSize(520, 300), [](gallery::Page& page) {
    // Static because the summary widget stays on the canvas after this function has returned.
    static const ManualClock clock(DateTime::local(2026, 3, 20, 12));
    // The start also serves as creation time and the completion as last update, so the goal's
    // dates agree with each other.
    const auto goal = [](const char* id, DateTime start, DateTime done) {
        return Goal(Goal::Fields{.id = QString::fromLatin1(id),
                                 .userId = QStringLiteral("u1"),
                                 .title = QStringLiteral("Goal"),
                                 .status = QStringLiteral("completed"),
                                 .startDate = start,
                                 .completedAt = done,
                                 .createdAt = start,
                                 .updatedAt = done});
    };
    // The goals took 3, 4 and 10 days, 17 in all. Two were completed in the clock's month and one
    // in the year before, so a count limited to this month or year differs from the total. The
    // dates are local times, in line with the machine's zone passed to the summary.
    const QList<Goal> goals{goal("a", DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 5)),
                            goal("b", DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 14)),
                            goal("c", DateTime::local(2025, 6, 1), DateTime::local(2025, 6, 11))};
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(20);
    auto* badges = new QHBoxLayout;
    badges->addStretch(1);
    // A two-digit and a four-digit award, to compare the badge at both widths. AlignTop keeps each
    // badge at its own height in the row.
    badges->addWidget(new XpAwardBadge(25, false, page.canvas), 0, Qt::AlignTop);
    badges->addSpacing(40);
    badges->addWidget(new XpAwardBadge(1250, true, page.canvas), 0, Qt::AlignTop);
    badges->addStretch(1);
    column->addLayout(badges);
    column->addWidget(new GoalCompletionSummary(goals, clock, test::machineZone(), page.canvas));
    auto* figures = new QHBoxLayout;
    figures->addStretch(1);
    // Rounds to the nearest whole number, so a value on its way up never shows decimals: 11.6
    // becomes "12".
    const auto whole = [](double v) { return QString::number(qint64(std::llround(v))); };
    figures->addWidget(new CountUpFigure(12, whole, QStringLiteral("of 12 tasks"), true, true, page.canvas));
    figures->addSpacing(20);
    // Six digits beside the two of the first figure show how much room a wide number needs.
    figures->addWidget(new CountUpFigure(123456, whole, QStringLiteral("days in the making"), true, true, page.canvas));
    figures->addStretch(1);
    column->addLayout(figures);
    column->addStretch(1);
});
