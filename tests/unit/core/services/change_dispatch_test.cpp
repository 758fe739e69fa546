#include "support/run_sync.h"
#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"

#include "support/pending_result.h"
#include "support/task_driver.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

const QStringList kRefreshed{"tasksProvider",      "completedTasksProvider", "notesProvider",
                             "dailyNoteProvider",  "peopleProvider",         "organizationsProvider",
                             "projectsProvider",   "areasWithProjectsProvider", "goalsProvider",
                             "habitsProvider",     "tagsProvider",           "favoritesProvider"};
const QStringList kInvalidated{"projectSectionsProvider", "entityLinksProvider", "entitySuggestionsProvider",
                               "entityBacklinksProvider", "suggestionsCountProvider", "graphDataProvider"};

// Every list of the table registered with a refresh that records its call and answers
// as the case says.
class ChangeDispatchTest : public ::testing::Test {
public:
    ChangeDispatchTest() {
        for (const auto& name : kRefreshed) {
            dispatch.registerRefresh(name, [this, name](ProviderContainer&) -> QCoro::Task<bool> {
                return answer(this, name);
            });
        }
        for (const auto& name : kInvalidated) {
            dispatch.registerInvalidation(name, [this, name](ProviderContainer&) { invalidated.append(name); });
        }
    }

    static QCoro::Task<bool> answer(ChangeDispatchTest* self, QString name) {
        self->started.append(name);
        if (self->throwing.contains(name)) {
            throw std::runtime_error("boom");
        }
        co_return !self->failing.contains(name);
    }

    ProviderContainer container;
    ChangeDispatch dispatch;
    QStringList started;
    QStringList invalidated;
    QSet<QString> failing;
    QSet<QString> throwing;
};

TEST_F(ChangeDispatchTest, TurnsKindsIntoRefreshesAndInvalidations) {
    struct Case {
        QStringList kinds;
        QSet<QString> failing;
        QStringList started;
        QStringList invalidated;
        bool result;
    };
    const std::vector<Case> cases{
        {{"tasks", "notes"}, {}, {"tasksProvider", "completedTasksProvider", "notesProvider", "dailyNoteProvider"}, {}, true},
        {{"sections"}, {}, {}, {"projectSectionsProvider"}, true},
        {{"links"},
         {},
         {},
         {"entityLinksProvider", "entitySuggestionsProvider", "entityBacklinksProvider", "suggestionsCountProvider",
          "graphDataProvider"},
         true},
        // The habits list is refreshed once for both of its kinds.
        {{"habits", "habit_checkins"}, {}, {"habitsProvider"}, {}, true},
        {{"habit_checkins", "habits"}, {"habitsProvider"}, {"habitsProvider"}, {}, false},
        {{"calendar_events"}, {}, {}, {}, true},
        // Singular names on the wire mean the same kinds.
        {{"task", "person", "habit_checkin"}, {}, {"tasksProvider", "completedTasksProvider", "peopleProvider", "habitsProvider"}, {}, true},
        {{"areas", "areas"}, {}, {"areasWithProjectsProvider"}, {}, true},
        // The daily note never decides the result; every other refresh does.
        {{"notes"}, {"dailyNoteProvider"}, {"notesProvider", "dailyNoteProvider"}, {}, true},
        {{"notes"}, {"notesProvider"}, {"notesProvider", "dailyNoteProvider"}, {}, false},
        {{"tasks", "tags"}, {"completedTasksProvider"}, {"tasksProvider", "completedTasksProvider", "tagsProvider"}, {}, false},
        {{}, {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds.join(QLatin1Char(',')).toStdString());
        started.clear();
        invalidated.clear();
        failing = c.failing;
        EXPECT_EQ(runSync(dispatch.dispatch(container, c.kinds)), c.result);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(invalidated, c.invalidated);
    }
}

TEST_F(ChangeDispatchTest, ARefreshThatThrowsCountsAsFailed) {
    throwing.insert(QStringLiteral("goalsProvider"));
    EXPECT_FALSE(runSync(dispatch.dispatch(container, {QStringLiteral("goals"), QStringLiteral("people")})));
    EXPECT_EQ(started, (QStringList{"goalsProvider", "peopleProvider"}));
}

TEST_F(ChangeDispatchTest, AKindWhoseListIsNotRegisteredCountsAsRefreshed) {
    dispatch.unregister(QStringLiteral("goalsProvider"));
    failing.insert(QStringLiteral("goalsProvider"));
    EXPECT_TRUE(runSync(dispatch.dispatch(container, {QStringLiteral("goals")})));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(ChangeDispatchTest, StartsEveryRefreshBeforeWaitingForAny) {
    auto tasks = std::make_shared<test::PendingResult<bool>>();
    auto people = std::make_shared<test::PendingResult<bool>>();
    dispatch.registerRefresh(QStringLiteral("tasksProvider"), [tasks](ProviderContainer&) { return tasks->wait(); });
    dispatch.registerRefresh(QStringLiteral("peopleProvider"), [people](ProviderContainer&) { return people->wait(); });
    auto result = test::start(dispatch.dispatch(container, {QStringLiteral("tasks"), QStringLiteral("people")}));
    EXPECT_EQ(tasks->waiterCount(), 1u);
    EXPECT_EQ(people->waiterCount(), 1u);
    EXPECT_EQ(started, (QStringList{"completedTasksProvider"}));
    people->resolve(true);
    EXPECT_FALSE(result->done);
    tasks->resolve(false);
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->get());
}

TEST_F(ChangeDispatchTest, GlobalRefreshStartsEveryMainListInOrderAndIgnoresResults) {
    failing = QSet<QString>(kRefreshed.begin(), kRefreshed.end());
    runSync(dispatch.refreshAll(container));
    EXPECT_EQ(started, kRefreshed);
    EXPECT_TRUE(invalidated.isEmpty());
}

TEST(ChangeDispatchKinds, FullResyncListHoldsThirteenKindsEachWithItsRow) {
    const QStringList kinds = ChangeDispatch::allKinds();
    EXPECT_EQ(kinds.size(), 13);
    EXPECT_EQ(kinds.first(), QStringLiteral("tasks"));
    EXPECT_EQ(kinds.last(), QStringLiteral("links"));
    for (const auto& kind : kinds) {
        EXPECT_FALSE(ChangeDispatch::refreshedProviders(kind).isEmpty() && ChangeDispatch::invalidatedProviders(kind).isEmpty())
            << kind.toStdString();
        EXPECT_EQ(ChangeDispatch::pluralKind(kind), kind);
    }
}

} // namespace
} // namespace korvella
