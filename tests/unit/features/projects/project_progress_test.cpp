/*
 * Checks the per-project task counts: open tasks, and completed out of total, as tallied from the
 * loaded task lists and as replaced by the server's own count. The tally tests feed lists into a
 * TaskViewRig and compare whole hashes. The change tests listen to the providers and count
 * notifications, which arrive on container.flush(). The last group holds back the answer to
 * /tasks/count, to see what is shown before it comes, after it comes and when it fails.
 */
#include "core/time/zone_provider.h"
#include "features/projects/project_progress.h"
#include "features/projects/project_providers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/task_view_rig.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::makeTask;

// A task of `project` (none when null), under `parent` when given, completed when `done`.
Task progressTask(const char* id, const char* project, const char* parent = nullptr, bool done = false) {
    // A null project leaves projectId unset, while "" sets it to an empty string. The tally tests
    // use both, because neither may be counted.
    Task::Fields f = makeTask(QString::fromLatin1(id)).fields();
    if (project)
        f.projectId = QString::fromLatin1(project);
    if (parent)
        f.parentId = QString::fromLatin1(parent);
    if (done)
        f.completedAt = DateTime::utc(2026, 3, 8, 10);
    return Task(std::move(f));
}

struct TallyCase {
    const char* name;
    QList<Task> active;
    QList<Task> completed;
    // A project without open tasks has no entry here, rather than an entry of 0.
    QHash<QString, int> open;
    // TaskCounts is the completed number followed by the total, so {1, 5} means one of five done.
    QHash<QString, TaskCounts> progress;
};

class ProjectTallies : public ::testing::TestWithParam<TallyCase> {
protected:
    // Pins the local zone while a test runs, so that the result does not depend on the machine.
    ScopedLocalZone zone{QByteArray("UTC")};
};

// In the first row a to d are open, s1 and s2 are skipped because they have a parent, and e is
// done, which gives 4 open and {1, 5}. In the last row the completed d sits under b, so project q
// ends at {1, 2} and not {2, 3}.
TEST_P(ProjectTallies, CountTopLevelTasksPerProject) {
    test::TaskViewRig rig(GetParam().active, GetParam().completed);
    EXPECT_EQ(rig.container.read(projectTaskCountsProvider), GetParam().open);
    EXPECT_EQ(rig.container.read(projectTaskProgressProvider), GetParam().progress);
}

// The lambda at the end turns the case name into the test name, which GoogleTest limits to
// letters, digits and underscores and requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Lists, ProjectTallies,
                         ::testing::Values(
                             // Subtasks count for neither the open count nor the progress.
                             TallyCase{"FourOpenOneWithSubtasksAndOneDone",
                                       {progressTask("a", "p"), progressTask("b", "p"), progressTask("c", "p"),
                                        progressTask("d", "p"), progressTask("s1", "p", "a"),
                                        progressTask("s2", "p", "a")},
                                       {progressTask("e", "p", nullptr, true)},
                                       {{"p", 4}},
                                       {{"p", TaskCounts{1, 5}}}},
                             TallyCase{"AllDoneHasNoOpenEntryAndAFullPair",
                                       {},
                                       {progressTask("x", "p", nullptr, true), progressTask("y", "p", nullptr, true)},
                                       {},
                                       {{"p", TaskCounts{2, 2}}}},
                             TallyCase{"NoOrEmptyProjectIsNotCounted",
                                       {progressTask("a", nullptr), progressTask("b", "")},
                                       {progressTask("c", "", nullptr, true)},
                                       {},
                                       {}},
                             TallyCase{"ProjectsAreCountedApart",
                                       {progressTask("a", "p"), progressTask("b", "q")},
                                       {progressTask("c", "q", nullptr, true), progressTask("d", "q", "b", true)},
                                       {{"p", 1}, {"q", 1}},
                                       {{"p", TaskCounts{0, 1}}, {"q", TaskCounts{1, 2}}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The subscriptions come after the counters and the rig they use, so they are destroyed first.
// Subscribing does not call back by itself, and both counters start a test at 0.
class ProjectTallyChanges : public ::testing::Test {
protected:
    ScopedLocalZone zone{QByteArray("UTC")};
    test::TaskViewRig rig{{progressTask("a", "p"), progressTask("b", "p")}, {progressTask("c", "p", nullptr, true)}};
    int countChanges = 0;
    int progressChanges = 0;
    Subscription counts = rig.container.listen(projectTaskCountsProvider, [this](const auto&) { ++countChanges; });
    Subscription progress =
        rig.container.listen(projectTaskProgressProvider, [this](const auto&) { ++progressChanges; });
};

TEST_F(ProjectTallyChanges, AnEditThatMovesNothingNotifiesNobody) {
    auto& tasks = rig.container.read(tasksProvider.notifier());
    // The rename changes the task list but leaves both hashes equal to the old ones, so their
    // listeners must stay quiet.
    tasks.replaceTask(progressTask("a", "p").copyWith({.title = QStringLiteral("Renamed")}));
    rig.container.flush();
    EXPECT_EQ(countChanges, 0);
    EXPECT_EQ(progressChanges, 0);

    // Moving b from p to q changes both results: the open counts become 1 and 1, and the progress
    // becomes {1, 2} for p and {0, 1} for q. Each listener hears of it once, not once per project.
    tasks.replaceTask(progressTask("b", "q"));
    rig.container.flush();
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(progressChanges, 1);
    EXPECT_EQ(rig.container.read(projectTaskCountsProvider), (QHash<QString, int>{{"p", 1}, {"q", 1}}));
}

TEST_F(ProjectTallyChanges, AReloadKeepsTheLastCountsUntilItsListArrives) {
    test::PendingResult<HttpResponse> reload;
    // Requests made from here on wait until the test resolves them, which keeps the reload open
    // while the counts are read.
    rig.rig.transport->setHandler([&reload](const HttpRequest&) { return reload.wait(); });
    rig.container.invalidate(tasksProvider);
    rig.container.flush();
    ASSERT_EQ(reload.waiterCount(), 1u) << "the reload waits for the server";
    // The old two must stay while the reload runs; falling back to an empty hash would make the
    // numbers flicker.
    EXPECT_EQ(rig.container.read(projectTaskCountsProvider), (QHash<QString, int>{{"p", 2}}));
    EXPECT_EQ(countChanges, 0);
    // The new list holds only task a, so the count drops to 1 and cannot be confused with the old
    // value.
    reload.resolve(test::FakeTransport::answer(200, Json{{"tasks", Json::array({progressTask("a", "p").toJson()})}}));
    runSync(rig.container.future(tasksProvider));
    rig.container.flush();
    EXPECT_EQ(rig.container.read(projectTaskCountsProvider), (QHash<QString, int>{{"p", 1}}));
}

// The shown pair is the server's once it came, the local tally before and when the read fails.
class ShownProjectProgress : public ::testing::Test {
protected:
    ShownProjectProgress() {
        // Keeps the rig's own handler for other paths, so the task lists still load while the
        // count request is held.
        const auto fallback = rig.rig.transport->handler();
        rig.rig.transport->setHandler([this, fallback](const HttpRequest& request) {
            if (request.pathPart() == QLatin1String("/tasks/count")) {
                ++countReads;
                return held.wait();
            }
            return fallback(request);
        });
        // Subscribed only after the handler is in place, or the count request could slip past it.
        // Holding the subscription keeps the provider active for the whole test.
        keep = rig.container.listen(shownProjectProgressProvider(QStringLiteral("p")), [](const auto&) {});
    }
    TaskCounts shown() { return rig.container.read(shownProjectProgressProvider(QStringLiteral("p"))); }

    ScopedLocalZone zone{QByteArray("UTC")};
    test::TaskViewRig rig{{progressTask("a", "p"), progressTask("b", "p")}, {progressTask("c", "p", nullptr, true)}};
    test::PendingResult<HttpResponse> held;
    int countReads = 0;
    Subscription keep;
};

TEST_F(ShownProjectProgress, TheLocalTallyShowsUntilTheServerAnswers) {
    // Two open tasks and one completed one give {1, 3} from the loaded lists.
    EXPECT_EQ(shown(), (TaskCounts{1, 3}));
    // The subscription and the read above share one request.
    EXPECT_EQ(countReads, 1);
    held.resolve(test::FakeTransport::answer(200, Json{{"completed", 40}, {"total", 42}}));
    runSync(rig.container.future(projectProgressCountsProvider(QStringLiteral("p"))));
    rig.container.flush();
    EXPECT_EQ(shown(), (TaskCounts{40, 42})) << "the server counts every completed task, not only loaded pages";
}

// The failure is still visible to whoever awaits the count itself, but the shown pair must stay at
// the local {1, 3} and not turn into an error or zeros.
TEST_F(ShownProjectProgress, AFailedCountReadLeavesTheLocalTally) {
    held.resolve(test::FakeTransport::answer(503, Json{{"error", "busy"}}));
    EXPECT_ANY_THROW(runSync(rig.container.future(projectProgressCountsProvider(QStringLiteral("p")))));
    rig.container.flush();
    EXPECT_EQ(shown(), (TaskCounts{1, 3}));
}

} // namespace
} // namespace korvella
