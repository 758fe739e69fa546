// The profile's "Your Activity" card: four all-time figures, "--" while a source has nothing, the last value kept
// while it reloads.
#include "features/knowledge/knowledge_providers.h"
#include "features/statistics/activity_card.h"
#include "features/statistics/analytics_providers.h"
#include "support/analytics_fixtures.h"
#include "support/knowledge_fixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// Stands in for the real knowledge list with a given number of entries, since the card shows just
// how many there are.
class ActivityKnowledge : public KnowledgeEntitiesNotifier {
public:
    explicit ActivityKnowledge(int count)
        : m_count(count) {}
    QCoro::Task<QList<KnowledgeEntity>> build(Ref&) override {
        QList<KnowledgeEntity> entries;
        for (int i = 0; i < m_count; ++i)
            entries << test::makeKnowledgeEntity(QStringLiteral("k%1").arg(i));
        co_return entries;
    }

private:
    int m_count;
};

struct ActivityCase {
    const char* label;
    AsyncValue<AnalyticsStats> stats;
    int knowledge;
    QStringList values;
};

TEST(ActivityCard, FourFiguresOrDashes) {
    const AnalyticsStats stats = AnalyticsStats::fromJson(test::analyticsStatsJson(12));
    const auto failed = AsyncValue<AnalyticsStats>::error(std::make_exception_ptr(std::runtime_error("offline")));
    // The first three figures come from the statistics and the fourth from the knowledge list, so
    // a failure in the statistics leaves the fourth in place. A loaded but empty list shows "0",
    // not dashes. While reloading, the previous figures 20, 12 and 3 stay.
    const ActivityCase cases[] = {
        {"both loaded", AsyncValue<AnalyticsStats>::data(stats), 3, {"20", "12", "3", "3"}},
        {"the statistics failed", failed, 3, {"--", "--", "--", "3"}},
        {"still loading", AsyncValue<AnalyticsStats>::loading(), 0, {"--", "--", "--", "0"}},
        {"reloading keeps the last figures",
         AsyncValue<AnalyticsStats>::loading().withPrevious(AsyncValue<AnalyticsStats>::data(stats)),
         0,
         {"20", "12", "3", "0"}},
    };
    for (const ActivityCase& c : cases) {
        SCOPED_TRACE(c.label);
        ProviderContainer container(std::vector<ProviderOverride>{
            allTimeStatsProvider.overrideWithValue(c.stats), knowledgeEntitiesProvider.overrideWith([n = c.knowledge] {
                return std::make_shared<ActivityKnowledge>(n);
            })});
        ActivityCard card(container);
        // The card's sources settle in steps: handling events can leave provider updates to flush,
        // and a flush can queue further events. Several rounds let both run out before the figures
        // are read.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
        QStringList values, labels;
        for (ActivityStatItem* item : card.items()) {
            values << item->value();
            labels << item->label();
        }
        // The labels are compared in order too, so each value is known to stand under its own
        // heading.
        EXPECT_EQ(labels, (QStringList{"Tasks Created", "Completed", "Notes", "Knowledge"}));
        EXPECT_EQ(values, c.values);
    }
}

} // namespace
} // namespace korvella
