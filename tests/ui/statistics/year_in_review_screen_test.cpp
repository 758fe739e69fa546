// The year in review: its title and year menu, the loading, error (with its retry), empty and data states, and the
// sections a summary gives or leaves out.
#include "features/statistics/analytics_providers.h"
#include "features/statistics/year_in_review_parts.h"
#include "features/statistics/year_in_review_screen.h"
#include "features/tasks/task_days.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/utils/motion_settings.h"
#include "support/analytics_fixtures.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// Each key of the patch replaces the whole value of that key in the 2026 fixture. A nullptr
// becomes a JSON null, which is how the tests leave a field out.
YearlySummaryData reviewSummary(Json patch = Json::object()) {
    Json json = test::yearlySummaryJson(2026);
    for (auto it = patch.begin(); it != patch.end(); ++it)
        json[it.key()] = it.value();
    return YearlySummaryData::fromJson(json);
}

TEST(YearInReviewRules, RateYearsAndHighlights) {
    // 0.666 is 66.6 % and rounds up to 67.
    EXPECT_EQ(reviewCompletionRateText(0.666), QStringLiteral("67% completion rate"));
    EXPECT_EQ(reviewCompletionRateText(0), QStringLiteral("0% completion rate"));
    // 0.125 is exact in binary, so 12.5 is a true half; rounding halves to even would give 12.
    EXPECT_EQ(reviewCompletionRateText(0.125), QStringLiteral("13% completion rate")) << "halves away from zero";
    // The given year and the four before it, newest first.
    EXPECT_EQ(reviewYearChoices(2026), (QList<int>{2026, 2025, 2024, 2023, 2022}));

    // Joins label and text, so that one list comparison covers the content, the order and the
    // number of highlights.
    const auto labels = [](const YearlySummaryData& s) {
        QStringList out;
        for (const ReviewHighlight& h : reviewHighlights(s))
            out << h.label + QLatin1Char('=') + h.text;
        return out;
    };
    EXPECT_EQ(labels(reviewSummary()), (QStringList{"Best Month=March", "Standout Day=2025-03-04", "Peak Hour=9 AM",
                                                    "Best Day of Week=Tuesday"}));
    // Each highlight depends on its own field: with three fields null, the fourth still appears.
    EXPECT_EQ(
        labels(reviewSummary({{"best_month", nullptr}, {"best_day", nullptr}, {"most_productive_hour", nullptr}})),
        QStringList{"Best Day of Week=Tuesday"});
    EXPECT_TRUE(labels(reviewSummary({{"best_month", nullptr},
                                      {"best_day", nullptr},
                                      {"most_productive_hour", nullptr},
                                      {"most_productive_day", nullptr}}))
                    .isEmpty());
}

TEST(YearInReviewRules, RankColours) {
    // Gold, silver and bronze for the first three ranks; the ranks after them share the accent
    // colour.
    EXPECT_EQ(reviewRankColor(1), QColor(0xFF, 0xD7, 0x00));
    EXPECT_EQ(reviewRankColor(2), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(reviewRankColor(3), QColor(0xCD, 0x7F, 0x32));
    EXPECT_EQ(reviewRankColor(4), accentColor);
    EXPECT_EQ(reviewRankColor(5), accentColor);
}

// Each year's answer is its own: 2026 is given per test, 2025 has no summary, 2024 fails until retried.
class YearInReviewScreenTest : public ::testing::Test {
protected:
    // Set before open() builds the screen, so nothing checked later is caught halfway through an
    // animation.
    void SetUp() override { MotionSettings::instance().setDisableAnimations(true); }
    void TearDown() override {
        // The screen in the window uses both the container and the navigator. Members are
        // destroyed in reverse order, which would take the navigator before the window, so the
        // window is dropped here by hand.
        window.reset();
        container.reset();
        MotionSettings::instance().setDisableAnimations(false);
    }
    void open(AsyncValue<std::optional<YearlySummaryData>> thisYear) {
        // Today is fixed at 15 June 2026, which makes 2026 the current year and the first in the
        // menu. The menu also offers 2023 and 2022, but these have no override here, so a test
        // that picks one of them has to add it.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            todayAnchorProvider.overrideWith([](Ref&) { return Date::fromYmd(2026, 6, 15); }),
            yearlySummaryProvider(SummaryYear(2026)).overrideWithValue(std::move(thisYear)),
            yearlySummaryProvider(SummaryYear(2025))
                .overrideWithValue(AsyncValue<std::optional<YearlySummaryData>>::data(std::nullopt)),
            yearlySummaryProvider(SummaryYear(2024)).overrideWith([this](Ref&) { return failingSummary(this); })});
        window = std::make_unique<QWidget>();
        window->resize(760, 1400);
        setProviderScope(window.get(), *container);
        // The window owns the screen as its Qt parent, so the plain pointer is valid only as long
        // as the window is.
        screen = new YearInReviewScreen(*container, &navigator, window.get());
        screen->setGeometry(window->rect());
        window->show();
        settle();
    }
    // A coroutine because of the co_return, so the exception ends up in the returned task and
    // reaches the provider as a failed load, not as a throw at the call. The fixture is passed as
    // a parameter, which the coroutine keeps in its own frame.
    static QCoro::Task<std::optional<YearlySummaryData>> failingSummary(YearInReviewScreenTest* test) {
        // The count goes up before the check: request 1 fails and each later one succeeds.
        if (++test->askedFor2024 == 1)
            throw std::runtime_error("offline");
        co_return reviewSummary();
    }
    // Loading and redrawing can set each other off, so events and provider updates take turns for
    // six rounds.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            container->flush();
        }
    }
    // Searches the whole tree below the screen, so it finds widgets at any depth, and the tests
    // rely on the order in which they come back.
    template <class W> QList<W*> all() const { return screen->findChildren<W*>(); }
    QStringList tileLabels() const {
        QStringList out;
        // Tiles without a label are left out of the list.
        for (ReviewStatTile* t : all<ReviewStatTile>())
            if (!t->label().isEmpty())
                out << t->label() + QLatin1Char('=') + t->value();
        return out;
    }

    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    YearInReviewScreen* screen = nullptr;
    test::RecordingNavigator navigator;
    int askedFor2024 = 0;
};

TEST_F(YearInReviewScreenTest, ShowsTheCurrentYearsSummary) {
    // The patch sets a rate that needs rounding and five projects; the other figures checked below
    // come from the fixture.
    open(AsyncValue<std::optional<YearlySummaryData>>::data(
        reviewSummary({{"completion_rate", 0.666},
                       {"top_projects",
                        Json::array({{{"project_id", "p1"}, {"project_name", "Launch"}, {"tasks_completed", 50}},
                                     {{"project_id", "p2"}, {"project_name", "Garden"}, {"tasks_completed", 30}},
                                     {{"project_id", "p3"}, {"project_name", "Taxes"}, {"tasks_completed", 20}},
                                     {{"project_id", "p4"}, {"project_name", "House"}, {"tasks_completed", 9}},
                                     {{"project_id", "p5"}, {"project_name", "Reading"}, {"tasks_completed", 2}}})}})));
    EXPECT_EQ(screen->title(), QStringLiteral("Your 2026 in Korvella"));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("data"));
    auto heroes = all<YearInReviewHero>();
    // Stops the test here if the hero is missing, since the next lines index into the list.
    ASSERT_EQ(heroes.size(), 1);
    EXPECT_EQ(heroes[0]->completedText(), QStringLiteral("240"));
    EXPECT_EQ(heroes[0]->rateText(), QStringLiteral("67% completion rate"));
    EXPECT_EQ(tileLabels(), (QStringList{"Tasks Created=300", "Notes Created=40", "Best Streak=12", "Active Days=180",
                                         "AI Chats=7"}));
    EXPECT_EQ(all<ReviewHighlightRow>().size(), 4);
    // Ranks start at 1 and follow the position in the list. All five projects get a row, including
    // those after the three with medal colours.
    QList<int> ranks;
    for (ReviewTopProjectRow* row : all<ReviewTopProjectRow>())
        ranks << row->rank();
    EXPECT_EQ(ranks, (QList<int>{1, 2, 3, 4, 5})) << "every project, in the server's order";
}

TEST_F(YearInReviewScreenTest, SectionsWithoutEntriesTakeNoPlace) {
    // With all four highlight fields null and no projects, both sections have nothing to list,
    // while the year itself still counts as data.
    open(AsyncValue<std::optional<YearlySummaryData>>::data(reviewSummary({{"best_month", nullptr},
                                                                           {"best_day", nullptr},
                                                                           {"most_productive_hour", nullptr},
                                                                           {"most_productive_day", nullptr},
                                                                           {"top_projects", Json::array()}})));
    EXPECT_EQ(screen->bodyState(), QStringLiteral("data"));
    // The section must not exist at all; a hidden or empty widget of that name would fail here.
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("reviewHighlights")));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("reviewTopProjects")));
}

TEST_F(YearInReviewScreenTest, TheYearMenuOffersFiveYearsAndEachShowsItsOwnState) {
    // 2026 stays in its loading state, so this also shows that the menu works before a summary has
    // arrived.
    open(AsyncValue<std::optional<YearlySummaryData>>::loading());
    EXPECT_EQ(screen->bodyState(), QStringLiteral("loading"));

    QTest::mouseClick(screen->yearMenuButton(), Qt::LeftButton, {}, screen->yearMenuButton()->rect().center());
    settle();
    // Searched from the window, not the screen, so the menu is found even if it is placed outside
    // the screen's own widgets.
    auto* menu = window->findChild<ContextMenu*>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->labels(), (QStringList{"2026", "2025", "2024", "2023", "2022"}));
    menu->choose(QStringLiteral("2025"));
    settle();
    EXPECT_EQ(screen->title(), QStringLiteral("Your 2025 in Korvella"));
    // The answer for 2025 arrived but holds no summary, which is a state of its own and not an
    // error.
    EXPECT_EQ(screen->bodyState(), QStringLiteral("empty"));
    // The message is looked for among the accessible names, so this also checks that it can be
    // read out.
    QStringList texts;
    for (QWidget* w : screen->findChildren<QWidget*>())
        texts << w->accessibleName();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("No data for 2025 yet. Start using Korvella to see your yearly summary!")));

    // Goes to the year directly, since the way through the menu is already covered above.
    screen->selectYear(2024);
    settle();
    EXPECT_EQ(screen->bodyState(), QStringLiteral("error"));
    auto* again = screen->findChild<QWidget*>(QStringLiteral("yearInReviewRetry"));
    ASSERT_TRUE(again);
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
    settle();
    // One failed request and one from the retry make 2. A higher count would mean that the
    // provider asks again by itself.
    EXPECT_EQ(askedFor2024, 2);
    EXPECT_EQ(screen->bodyState(), QStringLiteral("data"));
}

} // namespace
} // namespace korvella
