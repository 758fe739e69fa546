/*
 * Drives project and area writes through a ProjectStateRig and checks what the flat project list
 * and the area tree show once a write is accepted, queued, refused with a conflict or failed. The
 * tests load the rig first and set the repositories' outcome afterwards, so a failure hits the
 * write and not the starting state. runSync then runs the mutation to its end, and the providers
 * are read back from the rig's container. The repositories record what was sent and loaded, which
 * separates a change shown locally from a request that went out. The undo tests move rig.timers by
 * hand, so the undo window passes without waiting.
 */
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/pending_delete.h"
#include "support/log_capture.h"
#include "support/project_state_rig.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeProject;
using test::projectJson;
using test::projectNodeJson;
using test::ProjectStateRig;
using test::recordIds;
using test::WriteOutcome;

// One rename of a loaded project under every way its write can end.
struct ProjectUpdateCase {
    const char* name;
    WriteOutcome outcome;
    // Matters in the conflict rows: with the server's current copy out of reach, the list can only
    // go back to what it held before the rename.
    bool refetchFails;
    const char* shownName; // the project's name in the list afterwards
    // Tells apart two rows that both show "Mine": version 7 comes with the server's answer, while
    // 4 is the loaded version, which a queued change leaves as it was.
    qint64 shownVersion;
    // A conflict and a failure both reach the caller as an ApiError, even where the list has been
    // put right; a queued write counts as a success.
    bool throws;
    // True in the accepted row alone: a queued or refused rename must not cause another load of
    // the area tree.
    bool treeRefreshed; // the tree was loaded again after the write
};

class ProjectUpdateOutcomes : public ::testing::TestWithParam<ProjectUpdateCase> {};

// Three versions are in play: 4 is what the list loaded, 6 is what the server holds by the time of
// the write, and 7 is the accepted answer. A shown version therefore tells where the record came
// from. In the 409 row the list ends at "Theirs" with 6, and when that refetch fails it ends at
// "Old" with 4.
TEST_P(ProjectUpdateOutcomes, ShowTheChangeAtOnceAndEndAsTheServerSays) {
    const ProjectUpdateCase& c = GetParam();
    ProjectStateRig rig({}, {makeProject("p1", "Old").copyWith({.version = 4})});
    // Has to run before the server's copy is swapped below, or the list would start from version 6
    // and there would be no stale version to send.
    rig.load();
    // What the server holds now: another device renamed it meanwhile.
    rig.projectsRepo->server = {makeProject("p1", "Theirs").copyWith({.version = 6})};
    rig.projectsRepo->outcome = c.outcome;
    rig.projectsRepo->failFetch = c.refetchFails;
    // Counts the loads made so far, so that the check below sees only what the write adds.
    const int treeLoads = rig.areas->loads;
    bool threw = false;
    // A QCoro coroutine starts running when it is called and keeps its exception until it is
    // awaited, so the try block needs to cover only runSync.
    auto running = rig.projectMutations().updateProject(
        QStringLiteral("p1"), UpdateProjectRequest({.name = QStringLiteral("Mine"), .color = QString()}));
    try {
        runSync(std::move(running));
    } catch (const ApiError&) {
        threw = true;
    }
    // A list in error reads as empty here, so the size assertion also catches a write that turned
    // the list into an error. It has to be an ASSERT because shown[0] is read next.
    const QList<Project> shown = rig.container.read(projectsProvider).valueOr({});
    ASSERT_EQ(shown.size(), 1) << c.name;
    EXPECT_EQ(shown[0].name(), QString::fromLatin1(c.shownName)) << c.name;
    EXPECT_EQ(shown[0].version(), c.shownVersion) << c.name;
    EXPECT_EQ(threw, c.throws) << c.name;
    EXPECT_EQ(rig.areas->loads > treeLoads, c.treeRefreshed) << c.name;
    // Exactly one update in every row: after a 409 the rename is not sent a second time with the
    // newer version.
    ASSERT_EQ(rig.projectsRepo->updates.size(), 1);
    const UpdateProjectRequest& sent = rig.projectsRepo->updates[0];
    // The caller gave no version. The mutation adds the 4 it finds in the list, and that lets the
    // server notice that its own copy has moved on to 6.
    EXPECT_EQ(sent.expectedVersion(), 4) << "the version the list held";
    EXPECT_EQ(sent.color(), QString()) << "an empty colour goes out to clear it";
    EXPECT_FALSE(sent.icon() || sent.areaId() || sent.parentProjectId() || sent.sortOrder()) << "never sent";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectUpdateOutcomes,
    ::testing::Values(
        ProjectUpdateCase{"accepted: the server's answer", WriteOutcome::ok, false, "Mine", 7, false, true},
        ProjectUpdateCase{"queued offline: the change stays", WriteOutcome::queued, false, "Mine", 4, false, false},
        ProjectUpdateCase{"409: the server's current copy, and the conflict reaches the caller", WriteOutcome::conflict,
                          false, "Theirs", 6, true, false},
        ProjectUpdateCase{"409 whose refetch fails: the old copy", WriteOutcome::conflict, true, "Old", 4, true, false},
        ProjectUpdateCase{"500: the old copy", WriteOutcome::failure, false, "Old", 4, true, false}));

// The write is queued, so no server answer replaces the record and the list shows the mutation's
// own change. The empty colour of the request must become an absent colour on the project, not an
// empty string.
TEST(ProjectUpdate, ClearsTheColourAtOnce) {
    ProjectStateRig rig({}, {makeProject("p1", "A")});
    rig.load();
    rig.projectsRepo->outcome = WriteOutcome::queued;
    runSync(rig.projectMutations().updateProject(QStringLiteral("p1"), UpdateProjectRequest({.color = QString()})));
    EXPECT_FALSE(rig.container.read(projectsProvider).valueOr({}).at(0).color().has_value());
}

// A write the server accepted stays accepted: a reload that fails afterwards leaves the list as it was instead of
// turning it into an error.
TEST(ProjectWrites, ARefreshThatFailsAfterASuccessLeavesTheListsShown) {
    ProjectStateRig rig({test::makeAreaTree("a1", "Work")}, {makeProject("p1", "A")});
    rig.load();
    // Set after the first load, so it is the reload following the create that fails.
    rig.areas->failLoads = true;
    rig.projectsRepo->failLoads = true;
    // Nothing is caught here: if the failed reload were passed on to the caller, runSync would
    // throw and the test would fail.
    const Project created =
        runSync(rig.projectMutations().createProject(CreateProjectRequest({.name = QStringLiteral("New")})));
    EXPECT_EQ(rig.projectIds(), (QStringList{"p1", created.id()}));
    EXPECT_FALSE(rig.container.read(areasWithProjectsProvider).hasError());
    EXPECT_EQ(rig.areaIds(), QStringList{"a1"});
}

// One outcome, applied to an area create and then to a project create, since both follow the same
// rule.
struct AreaProjectCreateCase {
    const char* name;
    WriteOutcome outcome;
    // A queued item stays because its request is still to be sent; a failed one has to be taken
    // out again.
    bool kept; // the new item is still listed
    bool throws;
};

class AreaProjectCreateOutcomes : public ::testing::TestWithParam<AreaProjectCreateCase> {};

// Both lists start with one item, so a kept create gives 2 and a removed one gives 1. The area
// part runs first, and its result does not affect the project part, which counts the flat list.
TEST_P(AreaProjectCreateOutcomes, KeepOrRemoveTheNewItem) {
    const AreaProjectCreateCase& c = GetParam();
    ProjectStateRig rig({test::makeAreaTree("a1", "Work")}, {makeProject("p1", "A")});
    rig.load();
    rig.areas->outcome = c.outcome;
    rig.projectsRepo->outcome = c.outcome;
    bool areaThrew = false;
    // Empty after a throw and also after a queued create, so areaThrew is needed to tell the two
    // apart.
    std::optional<Area> area;
    try {
        area = runSync(rig.areaMutations().createArea(CreateAreaRequest({.name = QStringLiteral("Home")})));
    } catch (const ApiError&) {
        areaThrew = true;
    }
    EXPECT_EQ(areaThrew, c.throws) << c.name;
    EXPECT_EQ(rig.areaIds().size(), c.kept ? 2 : 1) << c.name;
    if (c.outcome == WriteOutcome::queued) {
        EXPECT_FALSE(area.has_value()) << "a queued area create answers none";
        // The new area is expected at the end of the tree, hence last().
        const AreaWithProjects shown = rig.container.read(areasWithProjectsProvider).valueOr({}).last();
        // The order 999 belongs to the locally made record, so reading it shows that no server
        // answer has replaced the area.
        EXPECT_EQ(shown.sortOrder(), 999);
        // The listed area and the request must carry the same id, or the item on screen would not
        // match the record that the queued request creates later.
        EXPECT_EQ(rig.areas->writes.last(), QStringLiteral("POST ") + shown.id()) << "the queued request has its id";
    }
    bool projectThrew = false;
    try {
        // Unlike createArea, createProject answers with a project even when queued: the optimistic
        // one that is in the list.
        const Project p =
            runSync(rig.projectMutations().createProject(CreateProjectRequest({.name = QStringLiteral("New")})));
        if (c.outcome == WriteOutcome::queued) {
            EXPECT_EQ(p.sortOrder(), 999) << "the optimistic project";
        }
    } catch (const ApiError&) {
        projectThrew = true;
    }
    EXPECT_EQ(projectThrew, c.throws) << c.name;
    EXPECT_EQ(rig.projectIds().size(), c.kept ? 2 : 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaProjectCreateOutcomes,
                         ::testing::Values(AreaProjectCreateCase{"accepted", WriteOutcome::ok, true, false},
                                           AreaProjectCreateCase{"queued offline", WriteOutcome::queued, true, false},
                                           AreaProjectCreateCase{"500", WriteOutcome::failure, false, true}));

// With no record to change there is nothing to show early, but the caller's request must not be
// lost: the PUT goes out and the tree is loaded again. The list still holds just a1, so no entry
// is made up for the unknown id.
TEST(AreaUpdate, OfAnAreaNotInTheTreeSendsItAndReloadsWithoutAnOptimisticChange) {
    ProjectStateRig rig({test::makeAreaTree("a1", "Work")});
    rig.load();
    const int loads = rig.areas->loads;
    runSync(rig.areaMutations().updateArea(QStringLiteral("zz"), UpdateAreaRequest({.name = QStringLiteral("X")})));
    EXPECT_EQ(rig.areas->writes, QStringList{"PUT zz"});
    EXPECT_GT(rig.areas->loads, loads);
    EXPECT_EQ(rig.areaIds(), QStringList{"a1"});
}

// The deleted area is the middle one on purpose: putting it back at the end would give a1, a3, a2
// and fail.
TEST(AreaDelete, ThatFailsPutsTheAreaBackWhereItWas) {
    ProjectStateRig rig(
        {test::makeAreaTree("a1", "One"), test::makeAreaTree("a2", "Two"), test::makeAreaTree("a3", "Three")});
    rig.load();
    rig.areas->outcome = WriteOutcome::failure;
    EXPECT_THROW(runSync(rig.areaMutations().deleteArea(QStringLiteral("a2"))), ApiError);
    EXPECT_EQ(rig.areaIds(), (QStringList{"a1", "a2", "a3"}));
    // For an unlisted area there is nothing to put back, so the failed delete must throw and leave
    // the three areas alone.
    EXPECT_THROW(runSync(rig.areaMutations().deleteArea(QStringLiteral("gone"))), ApiError);
    EXPECT_EQ(rig.areas->writes.last(), QStringLiteral("DELETE gone")) << "an area not listed is still deleted";
    EXPECT_EQ(rig.areaIds(), (QStringList{"a1", "a2", "a3"}));
}

struct AreaProjectReorderCase {
    const char* name;
    WriteOutcome outcome;
    QStringList areasAfter;
    // The ids under area a1 in the tree, a separate copy of the projects that has to move together
    // with the flat list.
    QStringList treeAfter;
    // The flat list keeps its row order p1, p2, p3 and only the numbers change, so a new order
    // shows as "p3=0" in the last row.
    QStringList sortOrdersAfter; // "id=order" of the flat list
};

class AreaProjectReorderOutcomes : public ::testing::TestWithParam<AreaProjectReorderCase> {};

// A project reorder touches two places, the order inside the area tree and the sortOrder values of
// the flat list. Both must show the new order, and both must return to the old one after a
// failure.
TEST_P(AreaProjectReorderOutcomes, ShowTheNewOrderAndBringTheOldOneBackOnAFailure) {
    const AreaProjectReorderCase& c = GetParam();
    QList<AreaWithProjects> tree{
        test::makeAreaTree(
            "a1", "One",
            {projectNodeJson("p1", "P1", "a1"), projectNodeJson("p2", "P2", "a1"), projectNodeJson("p3", "P3", "a1")}),
        test::makeAreaTree("a2", "Two")};
    // Starting at 10, 20 and 30 keeps the old values apart from the 0, 1 and 2 of a reorder, so a
    // rollback cannot be mistaken for a change that stayed.
    ProjectStateRig rig(tree, {makeProject("p1", "P1", "a1").copyWith({.sortOrder = 10}),
                               makeProject("p2", "P2", "a1").copyWith({.sortOrder = 20}),
                               makeProject("p3", "P3", "a1").copyWith({.sortOrder = 30})});
    rig.load();
    rig.areas->outcome = c.outcome;
    rig.projectsRepo->outcome = c.outcome;
    // The server's view after an accepted reorder.
    if (c.outcome == WriteOutcome::ok) {
        // tree[1] is a2, so the server's answer has the areas swapped as well as the projects of
        // a1 reordered.
        rig.areas->tree = {tree[1],
                           test::makeAreaTree("a1", "One",
                                              {projectNodeJson("p3", "P3", "a1"), projectNodeJson("p1", "P1", "a1"),
                                               projectNodeJson("p2", "P2", "a1")})};
        rig.projectsRepo->server = {makeProject("p1", "P1", "a1").copyWith({.sortOrder = 1}),
                                    makeProject("p2", "P2", "a1").copyWith({.sortOrder = 2}),
                                    makeProject("p3", "P3", "a1").copyWith({.sortOrder = 0})};
    }
    // The failure row throws by design and is judged by the lists afterwards. Anything other than
    // an ApiError still escapes and fails the test.
    auto swallow = [](QCoro::Task<> task) {
        try {
            runSync(std::move(task));
        } catch (const ApiError&) {
        }
    };
    swallow(rig.areaMutations().reorderAreas({"a2", "a1"}));
    // The position in the given list becomes the sort order: p3 is at 0, p1 at 1 and p2 at 2,
    // which gives "p1=1", "p2=2", "p3=0" even when the write is only queued.
    swallow(rig.projectMutations().reorderProjects({"p3", "p1", "p2"}, QStringLiteral("a1"), std::nullopt));
    EXPECT_EQ(rig.areaIds(), c.areasAfter) << c.name;
    EXPECT_EQ(rig.treeProjectIds("a1"), c.treeAfter) << c.name;
    QStringList orders;
    for (const Project& p : rig.container.read(projectsProvider).valueOr({}))
        orders << p.id() + QLatin1Char('=') + QString::number(p.sortOrder());
    EXPECT_EQ(orders, c.sortOrdersAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AreaProjectReorderOutcomes,
    ::testing::Values(
        AreaProjectReorderCase{
            "accepted", WriteOutcome::ok, {"a2", "a1"}, {"p3", "p1", "p2"}, {"p1=1", "p2=2", "p3=0"}},
        AreaProjectReorderCase{
            "queued offline", WriteOutcome::queued, {"a2", "a1"}, {"p3", "p1", "p2"}, {"p1=1", "p2=2", "p3=0"}},
        AreaProjectReorderCase{"500: the order from before, in the tree too",
                               WriteOutcome::failure,
                               {"a1", "a2"},
                               {"p1", "p2", "p3"},
                               {"p1=10", "p2=20", "p3=30"}}));

// A delete with Undo: the item leaves at once and the delete goes out only once the window has passed; Undo within
// it brings back the very same records where they were, and nothing is sent.
class DeleteWithUndo : public ::testing::Test {
protected:
    // The sub-project s1 sits inside p1 in the tree but has a row of its own in the flat list,
    // tied to p1 by its parent id. Deleting p1 must therefore remove two flat rows. Both lie
    // between p0 and p2, so an undo that appended them at the end would be noticed.
    DeleteWithUndo()
        : rig({test::makeAreaTree("a1", "Work",
                                  {projectNodeJson("p1", "One", "a1", {projectJson("s1", "Sub", std::nullopt, "p1")}),
                                   projectNodeJson("p2", "Two", "a1")}),
               test::makeAreaTree("a2", "Home")},
              {makeProject("p0", "Zero"), makeProject("p1", "One", "a1"), makeProject("s1", "Sub", std::nullopt, "p1"),
               makeProject("p2", "Two", "a1")}) {
        rig.load();
        before = rig.container.read(areasWithProjectsProvider).valueOr({});
        projectsBefore = rig.container.read(projectsProvider).valueOr({});
    }
    ProjectStateRig rig;
    // Taken after the load and before a delete. Comparing whole records with these copies catches
    // a changed field or a changed position, which a check of ids would miss.
    QList<AreaWithProjects> before;
    QList<Project> projectsBefore;
};

TEST_F(DeleteWithUndo, UndoOfAProjectBringsBackTheSameRecordsAndSendsNothing) {
    ASSERT_TRUE(rig.projectMutations().deleteProjectWithUndo(QStringLiteral("p1")));
    EXPECT_EQ(rig.projectIds(), (QStringList{"p0", "p2"})) << "the project and its sub-projects leave at once";
    EXPECT_EQ(rig.treeProjectIds("a1"), QStringList{"p2"});
    EXPECT_TRUE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("p1")));
    // One millisecond before the end nothing may have been sent yet, and an Undo must still be
    // accepted.
    rig.timers.advance(ProjectMutations::kUndoDeleteWindow - std::chrono::milliseconds(1));
    EXPECT_TRUE(rig.projectsRepo->writes.isEmpty());
    EXPECT_TRUE(rig.projectMutations().undoDeleteProject(QStringLiteral("p1")));
    // Only one millisecond of the window was left, so a timer that the Undo had failed to stop
    // would fire here and send the DELETE.
    rig.timers.advance(std::chrono::seconds(10));
    rig.settle();
    EXPECT_TRUE(rig.projectsRepo->writes.isEmpty()) << "no DELETE after an Undo";
    EXPECT_EQ(rig.container.read(projectsProvider).valueOr({}), projectsBefore);
    EXPECT_EQ(rig.container.read(areasWithProjectsProvider).valueOr({}), before);
    EXPECT_FALSE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("p1")));
    // The first Undo used up the pending delete, so a second one finds nothing and answers false.
    EXPECT_FALSE(rig.projectMutations().undoDeleteProject(QStringLiteral("p1")));
}

// Area a1 was first and held p1 with its sub-project s1, and p2. Equality with the saved tree
// covers its place as well as that nested content.
TEST_F(DeleteWithUndo, UndoOfAnAreaBringsBackItsWholeTreeInItsPlace) {
    ASSERT_TRUE(rig.areaMutations().deleteAreaWithUndo(QStringLiteral("a1")));
    EXPECT_EQ(rig.areaIds(), QStringList{"a2"});
    EXPECT_TRUE(rig.areaMutations().undoDeleteArea(QStringLiteral("a1")));
    rig.timers.advance(std::chrono::seconds(10));
    rig.settle();
    EXPECT_TRUE(rig.areas->writes.isEmpty());
    EXPECT_EQ(rig.container.read(areasWithProjectsProvider).valueOr({}), before);
}

// A project delete and an area delete are pending together, and both must go out when the same
// window ends, one request to each repository.
TEST_F(DeleteWithUndo, TheDeleteGoesOutWhenTheWindowEnds) {
    ASSERT_TRUE(rig.projectMutations().deleteProjectWithUndo(QStringLiteral("s1")));
    ASSERT_TRUE(rig.areaMutations().deleteAreaWithUndo(QStringLiteral("a2")));
    // The server has to forget s1 as well, because the lists are loaded again after the delete and
    // would otherwise show it once more.
    rig.projectsRepo->server = {makeProject("p0", "Zero"), makeProject("p1", "One", "a1"),
                                makeProject("p2", "Two", "a1")};
    // Exactly the window and not a millisecond more: the delete is due at its very end.
    rig.timers.advance(ProjectMutations::kUndoDeleteWindow);
    rig.settle();
    EXPECT_EQ(rig.projectsRepo->writes, QStringList{"DELETE s1"});
    EXPECT_EQ(rig.areas->writes, QStringList{"DELETE a2"});
    EXPECT_EQ(rig.projectIds(), (QStringList{"p0", "p1", "p2"})) << "the lists follow the server afterwards";
    // Once the delete has gone out there is nothing left to take back.
    EXPECT_FALSE(rig.projectMutations().undoDeleteProject(QStringLiteral("s1")));
}

TEST_F(DeleteWithUndo, ADeleteRefusedAfterTheWindowBringsTheRecordsBackAndSaysSo) {
    rig.projectsRepo->outcome = WriteOutcome::failure;
    ASSERT_TRUE(rig.projectMutations().deleteProjectWithUndo(QStringLiteral("p1")));
    // Puts up the message a user would be looking at, so the check below proves that the error
    // message takes its place.
    showToast(rig.container, QStringLiteral("Project \"One\" deleted"));
    test::ScopedLogCapture log;
    rig.timers.advance(ProjectMutations::kUndoDeleteWindow);
    rig.settle();
    EXPECT_EQ(rig.container.read(projectsProvider).valueOr({}), projectsBefore);
    EXPECT_EQ(rig.container.read(areasWithProjectsProvider).valueOr({}), before);
    EXPECT_EQ(rig.container.read(toastProvider)->message(),
              QStringLiteral("Could not delete project. Please try again."));
    // The id must leave the pending set after a failure too, or the restored project would still
    // count as being deleted.
    EXPECT_FALSE(rig.container.read(pendingDeleteIdsProvider).contains(QStringLiteral("p1")));
}

// The false answer tells the caller that no window was opened, so there is no Undo to offer.
TEST_F(DeleteWithUndo, OfSomethingNotListedStartsNothing) {
    EXPECT_FALSE(rig.projectMutations().deleteProjectWithUndo(QStringLiteral("nope")));
    EXPECT_FALSE(rig.areaMutations().deleteAreaWithUndo(QStringLiteral("nope")));
    EXPECT_FALSE(rig.areaMutations().undoDeleteArea(QStringLiteral("nope")));
}

} // namespace
} // namespace korvella
