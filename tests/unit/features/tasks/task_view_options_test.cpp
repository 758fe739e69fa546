/*
 * Checks how a task list is sorted, filtered by priority and labelled, and how those choices are
 * kept for each list. The sorting and filtering tests pass one five-task sample through the
 * functions and compare the resulting ids as a comma-joined string. The persistence tests write
 * raw entries into a store in a temporary directory, then read them through providers whose store
 * is overridden with it. Two containers over the same store, one after the other, stand for a
 * restart of the app.
 */
#include "core/storage/preferences_store.h"
#include "features/tasks/task_view_options.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeTask;

// Joining the ids turns an order into one string, so a failed comparison prints the whole order on
// one line.
QString joinedIds(const QList<Task>& tasks) {
    return test::taskIds(tasks).join(QLatin1Char(','));
}

// The list order is the manual order. Values are picked so that the options give different
// results: h1 and h4 share a due date and a priority to show how ties fall, n0 and m3 have no due
// date, and the titles mix upper and lower case.
QList<Task> sample() {
    return {
        makeTask("n0", 0).copyWith({.title = QStringLiteral("banana"), .createdAt = DateTime::utc(2026, 1, 3)}),
        makeTask("h1", 1).copyWith({.title = QStringLiteral("Apple"),
                                    .dueDate = DateTime::utc(2026, 3, 2),
                                    .priority = TaskPriority::high,
                                    .createdAt = DateTime::utc(2026, 1, 1)}),
        makeTask("l2", 2).copyWith({.title = QStringLiteral("cherry"),
                                    .dueDate = DateTime::utc(2026, 3, 1),
                                    .priority = TaskPriority::low,
                                    .createdAt = DateTime::utc(2026, 1, 2)}),
        makeTask("m3", 3).copyWith({.title = QStringLiteral("apple pie"),
                                    .priority = TaskPriority::medium,
                                    .createdAt = DateTime::utc(2026, 1, 4)}),
        makeTask("h4", 4).copyWith({.title = QStringLiteral("Date"),
                                    .dueDate = DateTime::utc(2026, 3, 2),
                                    .priority = TaskPriority::high,
                                    .createdAt = DateTime::utc(2026, 1, 5)}),
    };
}

struct SortCase {
    TaskSortOption option;
    // Ids in the form joinedIds gives, without spaces.
    const char* expected;
};

class SortOptions : public ::testing::TestWithParam<SortCase> {};

// One run for each SortCase; the option's name is added to the failure message, because the
// parameter alone would not tell which comparator broke.
TEST_P(SortOptions, OrderByTheirComparator) {
    EXPECT_EQ(joinedIds(sortTasks(sample(), GetParam().option)), QString::fromLatin1(GetParam().expected))
        << taskSortOptionName(GetParam().option).toStdString();
}

// Ties keep the manual order in both directions: h1 stays before h4 for dueDateDesc as for
// dueDate. Tasks without the sorted value also stay last both ways, so n0 ends both priority
// orders. Titles compare without regard to case: Apple, apple pie, banana, cherry, Date; a
// comparison by character code would put Date before apple pie.
INSTANTIATE_TEST_SUITE_P(Options, SortOptions,
                         ::testing::Values(SortCase{TaskSortOption::manual, "n0,h1,l2,m3,h4"},
                                           SortCase{TaskSortOption::dueDate,
                                                    "l2,h1,h4,n0,m3"}, // undated last by manual order
                                           SortCase{TaskSortOption::dueDateDesc, "h1,h4,l2,n0,m3"},
                                           SortCase{TaskSortOption::priority, "h1,h4,m3,l2,n0"},
                                           SortCase{TaskSortOption::priorityAsc, "l2,m3,h1,h4,n0"},
                                           SortCase{TaskSortOption::alphabetical, "h1,m3,n0,l2,h4"},
                                           SortCase{TaskSortOption::alphabeticalDesc, "h4,l2,n0,m3,h1"},
                                           SortCase{TaskSortOption::dateCreated, "h4,m3,n0,l2,h1"},
                                           SortCase{TaskSortOption::dateCreatedAsc, "h1,l2,n0,m3,h4"}));

TEST(PriorityFilter, KeepsTheSortedOrderOfOnePriority) {
    // The alphabetical order is h1,m3,n0,l2,h4, so filtering for high must leave h1,h4 in that
    // sequence, and the all filter must hand back the five unchanged.
    const auto sorted = sortTasks(sample(), TaskSortOption::alphabetical);
    EXPECT_EQ(joinedIds(filterByPriority(sorted, TaskPriorityFilter::high)), QStringLiteral("h1,h4"));
    EXPECT_EQ(joinedIds(filterByPriority(sorted, TaskPriorityFilter::all)), joinedIds(sorted));
}

TEST(ViewOptionsMenu, MarksNonDefaultChoicesAndCountsCompleted) {
    // The unmarked combination is manual, all and false. The first and third checks each change
    // one value of it, which is enough to set the mark.
    EXPECT_TRUE(hasNonDefaultViewOptions(TaskSortOption::priority, TaskPriorityFilter::all, false));
    EXPECT_FALSE(hasNonDefaultViewOptions(TaskSortOption::manual, TaskPriorityFilter::all, false));
    EXPECT_TRUE(hasNonDefaultViewOptions(TaskSortOption::manual, TaskPriorityFilter::all, true));
    // A count of zero and an unknown count both give the bare label; the number appears in
    // brackets from a real count such as 3.
    EXPECT_EQ(showCompletedLabel(0), QStringLiteral("Show Completed"));
    EXPECT_EQ(showCompletedLabel(std::nullopt), QStringLiteral("Show Completed"));
    EXPECT_EQ(showCompletedLabel(3), QStringLiteral("Show Completed (3)"));
}

// Choices are kept per list key and survive a restart through the local store.
TEST(ViewOptionsPersistence, ArePerListAndReadBackFromTheStore) {
    QTemporaryDir dir;
    // The containers hold a pointer to this store, so it is declared before them and outlives
    // both.
    PreferencesStore store(dir.path());
    // The text names no sort option, so inbox must fall back to priority, both before and after
    // another list's sort is set.
    store.setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("nonsense"));
    {
        // The inner block destroys this container before the next one is made, so what the later
        // one reads can come from the store alone and not from state held in memory.
        ProviderContainer container{listPreferencesStoreProvider.overrideWithValue(&store)};
        EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("inbox"))), TaskSortOption::priority);
        setTaskSort(container, QStringLiteral("today"), TaskSortOption::dueDateDesc);
        setTaskPriorityFilter(container, QStringLiteral("today"), TaskPriorityFilter::high);
        // Nothing is stored for this list yet, and the first toggle turns it to true; the second
        // one, in the later container, turns it back to false.
        toggleShowCompleted(container, QStringLiteral("project_p1"));
        EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::dueDateDesc);
        EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("inbox"))), TaskSortOption::priority);
        EXPECT_TRUE(container.read(showCompletedProvider).value(QStringLiteral("project_p1")));
    }
    ProviderContainer later{listPreferencesStoreProvider.overrideWithValue(&store)};
    EXPECT_EQ(later.read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::dueDateDesc);
    EXPECT_EQ(later.read(taskPriorityFilterProvider(QStringLiteral("today"))), TaskPriorityFilter::high);
    EXPECT_EQ(later.read(taskPriorityFilterProvider(QStringLiteral("inbox"))), TaskPriorityFilter::all);
    EXPECT_TRUE(later.read(showCompletedProvider).value(QStringLiteral("project_p1")));
    toggleShowCompleted(later, QStringLiteral("project_p1"));
    EXPECT_EQ(store.getBool(QStringLiteral("list_pref_show_completed_project_p1")), false);
}

// Values the local copy holds that are of the wrong kind or name no choice are skipped; each family reads
// the list key after its own prefix.
TEST(ViewOptionsPersistence, SkipCorruptLocalValuesAndReadEachPrefix) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    // Four ways an entry can be unusable: a number where a name is expected, the text true where a
    // bool is expected, a name outside the choices, and a string list, even though the item in it
    // is a valid name.
    store.setInt(QStringLiteral("list_pref_task_sort_inbox"), 3);
    store.setString(QStringLiteral("list_pref_show_completed_inbox"), QStringLiteral("true"));
    store.setString(QStringLiteral("list_pref_task_priority_filter_today"), QStringLiteral("urgent"));
    store.setStringList(QStringLiteral("list_pref_task_sort_today"), {QStringLiteral("manual")});
    // Two good entries among the bad ones show that a bad entry is skipped alone. Their list keys
    // contain an underscore, so the key must be cut right after the prefix: project_p1 stays whole
    // and does not become p1.
    store.setString(QStringLiteral("list_pref_task_priority_filter_project_p1"), QStringLiteral("low"));
    store.setString(QStringLiteral("list_pref_task_sort_area_a1"), QStringLiteral("dateCreatedAsc"));
    store.setString(QStringLiteral("task_sort_someday"), QStringLiteral("manual")); // not a list preference
    ProviderContainer container{listPreferencesStoreProvider.overrideWithValue(&store)};
    EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("inbox"))), TaskSortOption::priority);
    EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::priority);
    EXPECT_EQ(container.read(taskSortProvider(QStringLiteral("someday"))), TaskSortOption::priority);
    EXPECT_FALSE(container.read(showCompletedProvider).contains(QStringLiteral("inbox")));
    EXPECT_EQ(container.read(taskPriorityFilterProvider(QStringLiteral("today"))), TaskPriorityFilter::all);
    // Comparing the whole map shows that the bad entry for today is left out of it, not stored
    // there as the default.
    EXPECT_EQ(container.read(taskPriorityFilterPreferencesProvider),
              (QMap<QString, TaskPriorityFilter>{{"project_p1", TaskPriorityFilter::low}}));
    EXPECT_EQ(container.read(taskSortPreferencesProvider),
              (QMap<QString, TaskSortOption>{{"area_a1", TaskSortOption::dateCreatedAsc}}));
    // A wrong kind is replaced by the next choice, not kept beside it.
    setTaskSort(container, QStringLiteral("inbox"), TaskSortOption::manual);
    EXPECT_EQ(store.getString(QStringLiteral("list_pref_task_sort_inbox")), QStringLiteral("manual"));
}

} // namespace
} // namespace korvella
