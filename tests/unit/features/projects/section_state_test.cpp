/*
 * Checks how a project's sections and its unsectioned group are ordered, changed and remembered,
 * and in which order their tasks are stepped through. Section writes run through the rig's
 * mutations under a chosen outcome, and the sorted section list is read back after them. The label
 * and collapsed flag of the unsectioned group are tested against the preference store, where the
 * order of loading and setting matters. The last suite puts sections, collapse flags and completed
 * tasks together and compares the list order with the board order.
 */
#include "features/tasks/task_view_options.h"
#include "support/project_state_rig.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeSection;
using test::ProjectStateRig;
using test::recordIds;
using test::WriteOutcome;

// Keeps the order of its input, so a comparison checks the position and the number of a section at
// once.
QStringList sectionOrders(const QList<Section>& sections) {
    QStringList out;
    for (const Section& s : sections)
        out << s.id() + QLatin1Char('=') + QString::number(s.sortOrder());
    return out;
}

// A section's number is its position in the given list times 1000. Sections the list did not name
// follow in their old order, numbered on from the length of that list: with three ids given, "new"
// gets 3000. The unknown id "gone" uses up position 1, so s2 gets 2000 and nothing gets 1000. That
// gap does no harm, as only the order counts.
TEST(SectionReorder, NumbersByPositionAndKeepsSectionsTheListDidNotName) {
    const QList<Section> sections{makeSection("s1", "p", "A", 0), makeSection("s2", "p", "B", 1000),
                                  makeSection("s3", "p", "C", 2000), makeSection("new", "p", "D", 999999)};
    struct Case {
        const char* name;
        QStringList ids;
        QStringList expected;
    } cases[] = {
        {"three named, reversed", {"s3", "s2", "s1", "new"}, {"s3=0", "s2=1000", "s1=2000", "new=3000"}},
        {"one created meanwhile is kept, at the end", {"s2", "s1", "s3"}, {"s2=0", "s1=1000", "s3=2000", "new=3000"}},
        {"an unknown id still takes its position",
         {"s1", "gone", "s2", "s3", "new"},
         {"s1=0", "s2=2000", "s3=3000", "new=4000"}},
        {"an empty list keeps every section", {}, {"s1=0", "s2=1000", "s3=2000", "new=3000"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectionOrders(ProjectSectionsNotifier::reordered(sections, c.ids)), c.expected) << c.name;
}

// Expected state after three writes made one after another on the same rig, all under the same
// outcome.
struct SectionWriteOutcomeCase {
    const char* name;
    WriteOutcome outcome;
    bool throws;
    // The new section's id is not known in advance, so the test swaps it for "+" before comparing.
    QStringList afterCreate;  // "id=order" sorted, with "+" for the new one
    // In the order they are shown, by sort order and not by name.
    QStringList afterReorder; // ids sorted
    bool collapsedAfterToggle;
};

class SectionWriteOutcomes : public ::testing::TestWithParam<SectionWriteOutcomeCase> {};

// The steps build on each other: the section created first is still listed during the reorder, and
// the toggle works on the reordered list. In the failure row each step is undone before the next,
// so it starts from s1 and s2 again.
TEST_P(SectionWriteOutcomes, ShowTheChangeAtOnceAndKeepOrRestoreIt) {
    const SectionWriteOutcomeCase& c = GetParam();
    ProjectStateRig rig({}, {}, {makeSection("s1", "p", "A", 0), makeSection("s2", "p", "B", 1000)});
    auto sub = rig.container.listen(sortedProjectSectionsProvider(QStringLiteral("p")), [](const auto&) {});
    // The sections must be loaded before a write, since the changes are made to the listed
    // records.
    runSync(rig.container.future(projectSectionsProvider(QStringLiteral("p"))));
    rig.sectionsRepo->outcome = c.outcome;
    auto sorted = [&rig] { return rig.container.read(sortedProjectSectionsProvider(QStringLiteral("p"))); };
    bool threw = false;
    // Stays empty when the create throws, and the swaps to "+" below are then skipped.
    std::optional<Section> created;
    try {
        created = runSync(rig.sectionMutations().createSection(QStringLiteral("New"), QStringLiteral("p")));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    QStringList shown = sectionOrders(sorted());
    if (created)
        shown.replaceInStrings(created->id(), QStringLiteral("+"));
    EXPECT_EQ(shown, c.afterCreate) << c.name;

    threw = false;
    try {
        // Names only the two old sections, as a caller would that does not know of the new one
        // yet. The new section must not be lost and has to follow them at the end.
        runSync(rig.sectionMutations().reorderSections(QStringLiteral("p"), {"s2", "s1"}));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws) << c.name;
    QStringList ids = recordIds(sorted());
    if (created)
        ids.replaceInStrings(created->id(), QStringLiteral("+"));
    EXPECT_EQ(ids, c.afterReorder) << c.name;

    try {
        runSync(rig.sectionMutations().toggleCollapsed(QStringLiteral("s1"), QStringLiteral("p")));
    } catch (const ApiError&) {
    }
    // Looked up by id, because the reorder may have moved s1 from first to second place.
    for (const Section& s : sorted()) {
        if (s.id() == QStringLiteral("s1")) {
            EXPECT_EQ(s.isCollapsed(), c.collapsedAfterToggle) << c.name;
        }
    }
}

// The create shows where a record comes from: 3000 is the number in the server's answer, while
// 999999 is the local one, which keeps a queued section last until an answer arrives. After the
// reorder both rows show the same ids.
INSTANTIATE_TEST_SUITE_P(Cases, SectionWriteOutcomes,
                         ::testing::Values(SectionWriteOutcomeCase{"accepted: the server's section",
                                                                   WriteOutcome::ok,
                                                                   false,
                                                                   {"s1=0", "s2=1000", "+=3000"},
                                                                   {"s2", "s1", "+"},
                                                                   true},
                                           SectionWriteOutcomeCase{"queued offline: the new one stays last at 999999",
                                                                   WriteOutcome::queued,
                                                                   false,
                                                                   {"s1=0", "s2=1000", "+=999999"},
                                                                   {"s2", "s1", "+"},
                                                                   true},
                                           SectionWriteOutcomeCase{"500: every change taken back",
                                                                   WriteOutcome::failure,
                                                                   true,
                                                                   {"s1=0", "s2=1000"},
                                                                   {"s1", "s2"},
                                                                   false}));

TEST(SectionWrites, ACollapseOrDeleteOfASectionNotListedTouchesNothingListed) {
    ProjectStateRig rig({}, {}, {makeSection("s1", "p", "A", 0)});
    runSync(rig.container.future(projectSectionsProvider(QStringLiteral("p"))));
    // There is no flag to flip on an unlisted section, so the call ends without an error and
    // without a request.
    runSync(rig.sectionMutations().toggleCollapsed(QStringLiteral("zz"), QStringLiteral("p")));
    EXPECT_TRUE(rig.sectionsRepo->writes.isEmpty());
    rig.sectionsRepo->outcome = WriteOutcome::failure;
    // The refused delete must throw and put s1 back into the list.
    EXPECT_THROW(runSync(rig.sectionMutations().deleteSection(QStringLiteral("s1"), QStringLiteral("p"))), ApiError);
    EXPECT_EQ(recordIds(rig.container.read(projectSectionsProvider(QStringLiteral("p"))).valueOr({})),
              QStringList{"s1"});
}

// The labels and collapsed flags of the unsectioned group live in the local preferences only.
TEST(UnsectionedGroup, LoadsStoredLabelsButKeepsALabelSetBeforeTheLoadFinished) {
    ProjectStateRig rig;
    // The key is a fixed prefix followed by the project id. Both labels are stored before the
    // provider is first used, so its load will find them.
    rig.store->setString(QStringLiteral("unsectioned_label_p1"), QStringLiteral("Stored"));
    rig.store->setString(QStringLiteral("unsectioned_label_p2"), QStringLiteral("Later"));
    auto sub = rig.container.listen(unsectionedLabelProvider, [](const auto&) {});
    auto& labels = rig.container.read(unsectionedLabelProvider.notifier());
    // The load has not finished yet at this point, so the default label is given instead of
    // waiting or failing.
    EXPECT_EQ(labels.labelFor(QStringLiteral("p1")), QStringLiteral("Other")) << "nothing loaded yet";
    // The store is slow to answer: the user renames the group meanwhile and the store still holds the old label.
    labels.setLabel(QStringLiteral("p1"), QStringLiteral("Mine"));
    // Puts the old label back after the rename, so the load that finishes in settle() reads
    // "Stored" and would overwrite "Mine" if it did not give way to labels already set.
    rig.store->setString(QStringLiteral("unsectioned_label_p1"), QStringLiteral("Stored"));
    rig.settle();
    EXPECT_EQ(labels.labelFor(QStringLiteral("p1")), QStringLiteral("Mine"));
    // The load must still fill in the projects the user did not touch: p2 gets its stored label,
    // and p3, with nothing stored, keeps the default.
    EXPECT_EQ(labels.labelFor(QStringLiteral("p2")), QStringLiteral("Later"));
    EXPECT_EQ(labels.labelFor(QStringLiteral("p3")), QStringLiteral("Other"));
}

TEST(UnsectionedGroup, ToggledTwiceStoresExpandedAgain) {
    ProjectStateRig rig;
    auto sub = rig.container.listen(unsectionedCollapsedProvider, [](const auto&) {});
    // Lets the stored flags load first, so the toggles start from a settled state.
    rig.settle();
    auto& collapsed = rig.container.read(unsectionedCollapsedProvider.notifier());
    collapsed.toggle(QStringLiteral("p1"));
    EXPECT_TRUE(collapsed.isCollapsed(QStringLiteral("p1")));
    EXPECT_EQ(rig.store->getBool(QStringLiteral("unsectioned_collapsed_p1")), true);
    collapsed.toggle(QStringLiteral("p1"));
    // Expanding again writes false rather than dropping the key, so the stored value is explicit.
    EXPECT_EQ(rig.store->getBool(QStringLiteral("unsectioned_collapsed_p1")), false);
    // A project that was never toggled counts as expanded.
    EXPECT_FALSE(collapsed.isCollapsed(QStringLiteral("p2")));
}

// The orders the in-screen find steps through, which are also the orders the list and the board draw.
struct ProjectOrderCase {
    const char* name;
    bool withSections;
    bool s2Collapsed;
    // Set for project p only after the loads, through the same toggle the user has.
    bool unsectionedCollapsed;
    bool showCompleted;
    // The list draws the sections first and the unsectioned group after them.
    QStringList list;
    // The board draws the unsectioned tasks first, and it ignores the collapsed flag of that
    // group.
    QStringList board;
};

class ProjectTaskOrders : public ::testing::TestWithParam<ProjectOrderCase> {};

// Uses the same four open tasks and one completed task in every row, so a different result comes
// from the sections and flags alone. Tasks a1 and a2 belong to s1, b1 belongs to s2 and u1 has no
// section.
TEST_P(ProjectTaskOrders, FollowSectionsCollapseAndShowCompleted) {
    const ProjectOrderCase& c = GetParam();
    auto task = [](const char* id, std::optional<const char*> section, qint64 order) {
        Task t = test::makeTask(QString::fromLatin1(id), order).copyWith({.projectId = QStringLiteral("p")});
        return section ? t.copyWith({.sectionId = QString::fromLatin1(*section)}) : t;
    };
    // Given with the second section first, so the expected order has to come from sortOrder and
    // not from the order of arrival.
    QList<Section> sections;
    if (c.withSections)
        sections = {makeSection("s2", "p", "Second", 1000).copyWith({.isCollapsed = c.s2Collapsed}),
                    makeSection("s1", "p", "First", 0)};
    // Here too a2 stands before a1, though its order number is higher, which shows that tasks are
    // sorted within their section.
    const QList<Task> active{task("u1", std::nullopt, 1), task("a2", "s1", 2), task("a1", "s1", 1),
                             task("b1", "s2", 1)};
    // With order 0 this task would lead section s1 if it were sorted in with the rest. The list is
    // expected to put it after everything else.
    const QList<Task> completed{task("done", "s1", 0).copyWith({.completedAt = DateTime::utc(2026, 3, 1)})};
    ProjectStateRig rig({}, {}, sections, active, completed);
    auto& container = rig.container;
    // Manual sorting goes by the tasks' own order numbers, which the expected lists are built on.
    setTaskSort(container, QStringLiteral("project_p"), TaskSortOption::manual);
    if (c.showCompleted)
        toggleShowCompleted(container, QStringLiteral("project_p"));
    // The subscriptions are held to the end of the test, so the providers stay active while data
    // arrives and flags change.
    auto subs =
        std::make_tuple(container.listen(projectListOrderedTasksProvider(QStringLiteral("p")), [](const auto&) {}),
                        container.listen(projectBoardOrderedTasksProvider(QStringLiteral("p")), [](const auto&) {}),
                        container.listen(unsectionedCollapsedProvider, [](const auto&) {}));
    runSync(container.future(tasksProvider));
    runSync(container.future(completedTasksProvider));
    runSync(container.future(projectSectionsProvider(QStringLiteral("p"))));
    // The collapsed flags are read from the preference store, so that load should be done before
    // the toggle below changes one of them.
    rig.settle();
    if (c.unsectionedCollapsed)
        container.read(unsectionedCollapsedProvider.notifier()).toggle(QStringLiteral("p"));
    EXPECT_EQ(test::taskIds(container.read(projectListOrderedTasksProvider(QStringLiteral("p")))), c.list) << c.name;
    EXPECT_EQ(test::taskIds(container.read(projectBoardOrderedTasksProvider(QStringLiteral("p")))), c.board) << c.name;
}

// In the fourth row a1, a2 and b1 still point to sections that are not in the project's list, so
// neither order has them and u1 is left alone. The collapsed flag is ignored there, since without
// sections hiding the group would leave the list empty. A collapsed section, by contrast, drops
// out of both orders, as b1 does in the second row.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectTaskOrders,
                         ::testing::Values(ProjectOrderCase{"sections by order, then the unsectioned group",
                                                            true,
                                                            false,
                                                            false,
                                                            false,
                                                            {"a1", "a2", "b1", "u1"},
                                                            {"u1", "a1", "a2", "b1"}},
                                           ProjectOrderCase{"a collapsed section gives nothing to either",
                                                            true,
                                                            true,
                                                            false,
                                                            false,
                                                            {"a1", "a2", "u1"},
                                                            {"u1", "a1", "a2"}},
                                           ProjectOrderCase{"a collapsed unsectioned group still leads the board",
                                                            true,
                                                            false,
                                                            true,
                                                            false,
                                                            {"a1", "a2", "b1"},
                                                            {"u1", "a1", "a2", "b1"}},
                                           ProjectOrderCase{
                                               "without sections the unsectioned tasks show even when marked collapsed",
                                               false,
                                               false,
                                               true,
                                               false,
                                               {"u1"},
                                               {"u1"}},
                                           ProjectOrderCase{"completed ones last in the list, never on the board",
                                                            true,
                                                            false,
                                                            false,
                                                            true,
                                                            {"a1", "a2", "b1", "u1", "done"},
                                                            {"u1", "a1", "a2", "b1"}}));

} // namespace
} // namespace korvella
