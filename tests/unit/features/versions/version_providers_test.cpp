/*
 * Runs the version history and detail providers against task and note repositories whose shared
 * transport holds its answers back. Requests are noted on arrival and answered after release(), so
 * a test can count fetches while several listeners wait on one key. Since an answer carries its
 * request path as its id, the value read from a provider also tells which repository fetched it.
 * Subscriptions decide how long a history entry lives, and a read after it is gone fetches anew.
 */
#include "core/state/provider_container.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/task_providers.h"
#include "features/versions/version_providers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

Json versionListRowJson(const char* id) {
    return Json{{"id", id},
                {"version", 1},
                {"title", ""},
                {"change_source", "user"},
                {"created_at", "2026-03-01T10:00:00.000Z"}};
}

// Both repositories over one transport that holds every answer until the test lets it go; each path's answer
// is a one-row list (or detail) whose id is the path.
struct VersionProvidersRig {
    VersionProvidersRig() {
        // The handler captures `this`, so the rig has to stay at the address where it was built.
        rig.transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }
    // Taken by value: the coroutine is still suspended in wait() when the handler's reference
    // parameter may be gone.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        asked << request.pathPart();
        co_await released.wait();
        const std::string path = request.pathPart().toStdString();
        if (request.pathPart().endsWith(QLatin1String("/versions")))
            co_return FakeTransport::answer(200, Json::array({versionListRowJson(path.c_str())}));
        co_return FakeTransport::answer(200, versionListRowJson(path.c_str()));
    }
    // Can be called repeatedly: the gate opens once, and later calls just turn the event loop and
    // flush the container, which lets pending disposals run.
    void release() {
        if (!released.isDone())
            released.resolve();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }

    test::TaskRepositoryRig rig;
    test::PendingResult<void> released;
    QStringList asked;
    // Declared last, so it is built from a finished rig and destroyed before the repositories and
    // the gate its fetches wait on.
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(rig.repository),
        noteRepositoryProvider.overrideWithValue(std::make_shared<NoteRepository>(rig.client, &rig.cache))};
};

TEST(VersionProviders, ShareOneFetchPerKeyAndFetchAgainOnceNobodyListens) {
    VersionProvidersRig rig;
    const VersionHistoryKey task{VersionEntityType::task, QStringLiteral("x1")};
    const VersionHistoryKey note{VersionEntityType::note, QStringLiteral("x1")};
    // Held in optionals so that each task listener can be dropped on its own with reset().
    std::optional<Subscription> first = rig.container.listen(versionHistoryProvider(task), [](const auto&) {});
    std::optional<Subscription> second = rig.container.listen(versionHistoryProvider(task), [](const auto&) {});
    const Subscription other = rig.container.listen(versionHistoryProvider(note), [](const auto&) {});
    rig.release();
    // Three listeners but two keys, hence two requests; the task and the note stay apart although
    // both have the id x1.
    EXPECT_EQ(rig.asked, (QStringList{"/tasks/x1/versions", "/notes/x1/versions"}));
    const QList<EntityVersion> rows = rig.container.read(versionHistoryProvider(task)).value();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id(), QStringLiteral("/tasks/x1/versions"));

    first.reset();
    rig.release();
    EXPECT_TRUE(rig.container.exists(versionHistoryProvider(task)));
    second.reset();
    rig.release();
    EXPECT_FALSE(rig.container.exists(versionHistoryProvider(task)));
    EXPECT_TRUE(rig.container.exists(versionHistoryProvider(note)));
    // The task entry is gone by now, so this read asks the transport again: two requests before,
    // three after.
    EXPECT_EQ(runSync(rig.container.future(versionHistoryProvider(task))).size(), 1);
    EXPECT_EQ(rig.asked.size(), 3);
}

TEST(VersionProviders, ReadEachDetailFromItsOwnRepository) {
    VersionProvidersRig rig;
    // Opened before the first request; otherwise runSync would wait on an answer that nothing lets
    // go.
    rig.release();
    const VersionDetailKey key{QStringLiteral("x1"), QStringLiteral("v1")};
    EXPECT_EQ(runSync(rig.container.future(taskVersionDetailProvider(key))).id(),
              QStringLiteral("/tasks/x1/versions/v1"));
    EXPECT_EQ(runSync(rig.container.future(noteVersionDetailProvider(key))).id(),
              QStringLiteral("/notes/x1/versions/v1"));
}

TEST(VersionProviders, NameEachMemberByItsKey) {
    EXPECT_EQ(versionHistoryProvider({VersionEntityType::task, QStringLiteral("t1")}).diagnosticName(),
              "versionHistoryProvider(VersionEntityType.task, t1)");
    EXPECT_EQ(versionHistoryProvider({VersionEntityType::note, QStringLiteral("n1")}).diagnosticName(),
              "versionHistoryProvider(VersionEntityType.note, n1)");
    EXPECT_EQ(taskVersionDetailProvider({QStringLiteral("t1"), QStringLiteral("v2")}).diagnosticName(),
              "taskVersionDetailProvider(t1, v2)");
    EXPECT_EQ(noteVersionDetailProvider({QStringLiteral("n1"), QStringLiteral("v2")}).diagnosticName(),
              "noteVersionDetailProvider(n1, v2)");
}

} // namespace
} // namespace korvella
