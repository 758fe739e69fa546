/*
 * Checks how the project, area and task selections follow refreshes, local moves and archiving. A
 * rig puts repositories with settable answers behind a provider container; a test loads the lists,
 * drives a notifier or a mutation, and reads the providers back as plain ids. Where a test needs a
 * list to start from, it calls load() before it changes what the repositories answer or makes them
 * fail. The order of the ids matters in most comparisons, since the sorting is part of what is
 * checked.
 */
#include "features/tasks/task_list_sources.h"
#include "support/log_capture.h"
#include "support/project_state_rig.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeProject;
using test::ProjectStateRig;
using test::recordIds;

// The day sets the archive time, which decides the place in the archived list: the later day comes
// first.
Project archivedProject(const char* id, const char* name, std::optional<const char*> areaId, int day) {
    return makeProject(id, name, areaId).copyWith({.archivedAt = DateTime::utc(2026, 2, day, 8)});
}

// A silent refresh replaces the list only with a different list the server sent: offline, or with the server
// out of reach, what the cache holds (maybe nothing) never empties or rolls back the list shown.
struct ProjectsSilentRefreshCase {
    const char* name;
    QStringList server; // the project ids the repository answers
    bool offline;       // the answer did not come from the server
    bool fails;
    // What silentRefresh() returns: false only for the failed read. An offline answer that leaves
    // the list alone still counts as true.
    bool result;
    QStringList after;
    // Whether the listener ran at all; the number of calls is not checked.
    bool notified;
};

class ProjectsSilentRefresh : public ::testing::TestWithParam<ProjectsSilentRefreshCase> {};

TEST_P(ProjectsSilentRefresh, ReplacesTheListOnlyWithTheServersDifferentList) {
    const ProjectsSilentRefreshCase& c = GetParam();
    // The starting list for each case; what the repository holds is replaced only after load(), so
    // the refresh is the first read to meet the case's answer.
    ProjectStateRig rig({}, {makeProject("p1", "p1"), makeProject("p2", "p2")});
    rig.load();
    int notified = 0;
    // Subscribed after the load, so that the first list is not counted as a change.
    auto sub = rig.container.listen(projectsProvider, [&notified](const auto&) { ++notified; });
    QList<Project> answer;
    // Built the same way as the starting projects, with the id doubling as the name. {"p1", "p2"}
    // thus comes out equal to the shown list, and the ids are the only possible difference.
    for (const QString& id : c.server)
        answer << makeProject(id.toLatin1().constData(), id.toLatin1().constData());
    rig.projectsRepo->server = answer;
    rig.projectsRepo->offline = c.offline;
    rig.projectsRepo->failLoads = c.fails;
    // Has to exist before the refresh, or the failure line would be logged unseen.
    test::ScopedLogCapture log;
    const bool ok = runSync(rig.container.read(projectsProvider.notifier()).silentRefresh());
    // Lets outstanding work finish before the counter is read, so that a late notification is not
    // missed.
    rig.settle();
    EXPECT_EQ(ok, c.result) << c.name;
    EXPECT_EQ(rig.projectIds(), c.after) << c.name;
    EXPECT_EQ(notified > 0, c.notified) << c.name;
    // The log line must appear exactly when the read fails: a refresh that keeps the list because
    // it is offline stays quiet.
    EXPECT_EQ(log.containsPart(QStringLiteral("[ProjectsNotifier] Silent refresh failed: ")), c.fails) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectsSilentRefresh,
    ::testing::Values(
        ProjectsSilentRefreshCase{
            "an equal list notifies nobody", {"p1", "p2"}, false, false, true, {"p1", "p2"}, false},
        ProjectsSilentRefreshCase{"a changed list replaces it", {"p2", "p3"}, false, false, true, {"p2", "p3"}, true},
        ProjectsSilentRefreshCase{
            "offline with an empty cache keeps the list", {}, true, false, true, {"p1", "p2"}, false},
        ProjectsSilentRefreshCase{
            "a cached copy never rolls the list back", {"p1"}, true, false, true, {"p1", "p2"}, false},
        ProjectsSilentRefreshCase{
            "a failed read keeps the list and says false", {}, false, true, false, {"p1", "p2"}, false}));

TEST(AreasRefresh, ShowsLoadingThenTheFreshTreeOrTheError) {
    ProjectStateRig rig({test::makeAreaTree("a1", "Work")});
    rig.load();
    rig.areas->tree = {test::makeAreaTree("a2", "Home")};
    auto& areas = rig.container.read(areasWithProjectsProvider.notifier());
    bool sawLoading = false;
    // The loading state is gone again by the time refresh() has finished, so reading the provider
    // afterwards could not show it. The synchronous listener catches it on the way, and |= keeps
    // it once seen.
    auto sub = rig.container.listenSync(areasWithProjectsProvider,
                                        [&sawLoading](const auto& value) { sawLoading |= value.isLoading(); });
    runSync(areas.refresh());
    EXPECT_TRUE(sawLoading);
    EXPECT_EQ(rig.areaIds(), QStringList{"a2"});
    // A failed refresh does not throw to the caller: runSync returns, and the failure shows only
    // as the provider's error state.
    rig.areas->failLoads = true;
    runSync(areas.refresh());
    EXPECT_TRUE(rig.container.read(areasWithProjectsProvider).hasError());
}

TEST(AreaTreeMoves, DoNothingWhileTheTreeHasNotLoaded) {
    ProjectStateRig rig;
    // Set before anything listens, so the very first load fails and the provider holds an error
    // with no tree behind it.
    rig.areas->failLoads = true;
    auto sub = rig.container.listen(areasWithProjectsProvider, [](const auto&) {});
    rig.settle();
    auto& areas = rig.container.read(areasWithProjectsProvider.notifier());
    // Both kinds of local change must leave that error in place; building a tree from the ids
    // given would show areas the server never sent.
    areas.moveProjectLocal(QStringLiteral("a1"), 0, 1);
    areas.orderProjectsLocal(QStringLiteral("a1"), std::nullopt, {"p1"});
    EXPECT_TRUE(rig.container.read(areasWithProjectsProvider).hasError()) << "no list was made up";
}

TEST(AreaTreeMoves, MoveProjectsAndSubprojectsInsideTheirOwnSiblings) {
    using test::projectJson;
    using test::projectNodeJson;
    ProjectStateRig rig({test::makeAreaTree("a1", "Work",
                                            {projectNodeJson("p1", "One", "a1",
                                                             {projectJson("s1", "S1", std::nullopt, "p1"),
                                                              projectJson("s2", "S2", std::nullopt, "p1")}),
                                             projectNodeJson("p2", "Two", "a1"), projectNodeJson("p3", "Three", "a1")}),
                         test::makeAreaTree("a2", "Home", {projectNodeJson("p9", "Nine", "a2")})});
    rig.load();
    auto& areas = rig.container.read(areasWithProjectsProvider.notifier());
    // The target index is the place the project has after the move: taking p1 from 0 to 2 in p1,
    // p2, p3 gives p2, p3, p1. The other area must stay as it was.
    areas.moveProjectLocal(QStringLiteral("a1"), 0, 2);
    EXPECT_EQ(rig.treeProjectIds("a1"), (QStringList{"p2", "p3", "p1"}));
    EXPECT_EQ(rig.treeProjectIds("a2"), QStringList{"p9"});
    // The indexes count only the sub-projects of p1, so 1 to 0 swaps s1 and s2, although p1 itself
    // has moved to the end of its area.
    areas.moveSubprojectLocal(QStringLiteral("a1"), QStringLiteral("p1"), 1, 0);
    EXPECT_EQ(areas.siblingIds(std::nullopt, QStringLiteral("p1")), (QStringList{"s2", "s1"}));
    // The area has three projects, so 7 is no valid target. The move is dropped whole and not
    // clamped to the end.
    areas.moveProjectLocal(QStringLiteral("a1"), 0, 7);
    EXPECT_EQ(rig.treeProjectIds("a1"), (QStringList{"p2", "p3", "p1"})) << "an index out of range moves nothing";
}

TEST(ProjectSelections, FollowTheArchiveAndTheArea) {
    // Has both the area's id and a parent, so it tests whether the area's list looks at the area
    // alone.
    Project sub = makeProject("s1", "Sub", "a1", "p1");
    // The sort orders run against the order of the list, 2 for p1 and 1 for p2, so the expected p2
    // before p1 cannot come from insertion order. p5 and p6 have no area either, but being
    // archived they must not show up beside p3 as standalone.
    ProjectStateRig rig({}, {makeProject("p1", "One", "a1").copyWith({.sortOrder = 2}),
                             makeProject("p2", "Two", "a1").copyWith({.sortOrder = 1}), sub, makeProject("p3", "Loose"),
                             archivedProject("p4", "Old", "a1", 3), archivedProject("p5", "Older", std::nullopt, 1),
                             archivedProject("p6", "Newest", std::nullopt, 9)});
    rig.load();
    auto& c = rig.container;
    EXPECT_EQ(recordIds(c.read(projectsByAreaProvider(QStringLiteral("a1")))), (QStringList{"s1", "p2", "p1"}))
        << "a sub-project with the area's id is listed beside the top-level ones";
    EXPECT_EQ(recordIds(c.read(standaloneProjectsProvider)), QStringList{"p3"});
    // Archived on days 9, 3 and 1: the newest first, whether or not the project has an area.
    EXPECT_EQ(recordIds(c.read(archivedProjectsProvider)), (QStringList{"p6", "p4", "p5"}));
    EXPECT_EQ(c.read(archivedProjectIdsProvider), (QSet<QString>{"p4", "p5", "p6"}));
    // An id that matches no project gets the "list" mode, not an error.
    EXPECT_EQ(c.read(projectViewModeProvider(QStringLiteral("nope"))), QStringLiteral("list"));

    // Archiving shows at once: the project leaves the area and joins the archived list.
    rig.projectsRepo->outcome = test::WriteOutcome::queued;
    // The write is only queued, with no answer from the server, and the selections must change all
    // the same. p2 then leads the archived list, as its archive time is newer than those of the
    // fixtures.
    runSync(rig.projectMutations().archiveProject(QStringLiteral("p2")));
    EXPECT_EQ(recordIds(c.read(projectsByAreaProvider(QStringLiteral("a1")))), (QStringList{"s1", "p1"}));
    EXPECT_TRUE(c.read(archivedProjectIdsProvider).contains(QStringLiteral("p2")));
    EXPECT_EQ(c.read(archivedProjectsProvider).first().id(), QStringLiteral("p2"));
}

// A task's project decides before its own area does. "projectWins" has the area a1 but belongs to
// p9, which is no project of a1, so it stays out; "inArchived" stays out because its project p4 is
// archived.
TEST(AreaTaskSelections, TakeTasksOfTheAreaAndOfItsActiveProjects) {
    auto task = [](const char* id, std::optional<const char*> area, std::optional<const char*> project) {
        Task t = test::makeTask(QString::fromLatin1(id));
        if (area)
            t = t.copyWith({.areaId = QString::fromLatin1(*area)});
        if (project)
            t = t.copyWith({.projectId = QString::fromLatin1(*project)});
        return t;
    };
    const QList<Task> active{task("direct", "a1", std::nullopt), task("inProject", std::nullopt, "p1"),
                             task("inArchived", std::nullopt, "p4"), task("elsewhere", "a2", std::nullopt),
                             task("projectWins", "a1", "p9")};
    // The completed tasks are expected newest first, day 5 before day 1, against their order here.
    // "doneElsewhere" is the newest of all, so it would lead the result if the area were ignored.
    const QList<Task> completed{
        task("doneDirect", "a1", std::nullopt).copyWith({.completedAt = DateTime::utc(2026, 3, 1)}),
        task("doneInProject", std::nullopt, "p1").copyWith({.completedAt = DateTime::utc(2026, 3, 5)}),
        task("doneElsewhere", "a2", std::nullopt).copyWith({.completedAt = DateTime::utc(2026, 3, 6)})};
    ProjectStateRig rig({}, {makeProject("p1", "One", "a1"), archivedProject("p4", "Old", "a1", 3)}, {}, active,
                        completed);
    rig.load();
    auto& c = rig.container;
    // The selections below are read synchronously, so both task lists are awaited first; otherwise
    // they might be read before their tasks have arrived.
    runSync(c.future(tasksProvider));
    runSync(c.future(completedTasksProvider));
    EXPECT_EQ(test::taskIds(c.read(areaTasksProvider(QStringLiteral("a1")))), (QStringList{"direct", "inProject"}));
    EXPECT_EQ(test::taskIds(c.read(completedAreaTasksProvider(QStringLiteral("a1")))),
              (QStringList{"doneInProject", "doneDirect"}));
}

} // namespace
} // namespace korvella
