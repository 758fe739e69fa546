// Task and note versions against a live stand-in server: listed and read through their providers, restored through
// the mutations and cached under the id asked for; without a connection a restore fails at once and is never
// queued.
#include "core/storage/entity_cache.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/task_mutations.h"
#include "features/versions/version_providers.h"
#include "integration/live_session.h"
#include "support/note_server_fakes.h"

namespace korvella::testing {
namespace {

// The records are prepared by calling the server directly with the account's token, not through
// the session's client. What the client sends and caches therefore comes from the calls under
// test.
class VersionFlows : public LiveServerTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a
    // refused call the body is still parsed, so the caller may get an error object without the
    // field it wants.
    Json serverCall(const QByteArray& method, const QString& path, const Json& body) {
        const auto reply = server.request(method, path, QByteArray::fromStdString(body.dump()), account.accessToken);
        EXPECT_LT(reply.status, 300) << path.toStdString() << " " << reply.body.toStdString();
        return Json::parse(reply.body.toStdString());
    }
    // A record of the server's edited twice, so it has earlier states.
    QString editedTwice(const char* kind, Json first, const Json& second, const Json& third) {
        // The kind is the plural used in the route: "tasks" gives POST /tasks and then two PUTs to
        // /tasks/ followed by the new id. The cache kinds further down are singular.
        const QString base = QStringLiteral("/") + QLatin1String(kind);
        const QString id = QString::fromStdString(serverCall("POST", base, std::move(first))["id"].get<std::string>());
        serverCall("PUT", base + QLatin1Char('/') + id, second);
        serverCall("PUT", base + QLatin1Char('/') + id, third);
        return id;
    }
    QList<EntityVersion> history(VersionEntityType type, const QString& id) {
        const VersionHistoryKey key{type, id};
        // The subscription is held until the function returns, so the provider has a listener
        // while its future runs. The task test calls this twice for one key and relies on the
        // second call seeing the version added in between.
        const Subscription view = session->container().listen(versionHistoryProvider(key), [](const auto&) {});
        auto listed = session->run(session->container().future(versionHistoryProvider(key)));
        EXPECT_TRUE(listed->done);
        // The result may be taken only when the call has finished. Otherwise the failure is
        // already recorded and the caller gets an empty list, so a test should check the size
        // before indexing.
        return listed->done ? listed->get() : QList<EntityVersion>();
    }
    // An empty result means either that nothing is cached or that the read did not finish.
    std::optional<Json> cached(const char* kind, const QString& id) {
        auto read = session->run(session->cache().get(QString::fromLatin1(kind), id));
        return read->done ? read->get() : std::nullopt;
    }
    bool lastRequestWasKeyed() {
        // Looks at the newest request of any sort, so it must be called right after the write and
        // before anything else is sent. There must be at least one request.
        return session->transport().sent.last().headers.contains(QStringLiteral("Idempotency-Key"));
    }
};

TEST_F(VersionFlows, ATasksVersionsAreListedReadAndRestored) {
    const QString id = editedTwice("tasks", Json{{"title", "Plan"}, {"priority", "low"}},
                                   Json{{"title", "Plan B"}, {"priority", "high"}}, Json{{"title", "Plan C"}});
    // One creation and two edits give three task versions, so the current state "Plan C" is part
    // of the list.
    const QList<EntityVersion> versions = history(VersionEntityType::task, id);
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(versions[0].title(), QStringLiteral("Plan C")); // the server's order, newest first
    EXPECT_EQ(versions[2].title(), QStringLiteral("Plan"));

    // The oldest version is the one with priority low. The first edit raised it to high, so
    // getting low back shows that the old state was read and not the present one.
    const VersionDetailKey first{id, versions[2].id()};
    const Subscription detailView = session->container().listen(taskVersionDetailProvider(first), [](const auto&) {});
    auto detail = session->run(session->container().future(taskVersionDetailProvider(first)));
    ASSERT_TRUE(detail->done);
    EXPECT_EQ(detail->get().title(), QStringLiteral("Plan"));
    EXPECT_EQ(detail->get().priority(), QStringLiteral("low"));

    auto& mutations = session->container().read(taskMutationsProvider.notifier());
    auto restored = session->run(mutations.restoreVersion(id, versions[2].id()));
    ASSERT_TRUE(restored->done);
    EXPECT_EQ(restored->get().title(), QStringLiteral("Plan"));
    EXPECT_EQ(restored->get().priority(), TaskPriority::low);
    EXPECT_TRUE(lastRequestWasKeyed());
    // The cache must hold the restored title under the task's own id, so a later read from the
    // cache does not show "Plan C".
    const std::optional<Json> stored = cached("task", id);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["title"], "Plan");
    // Restoring adds a version on top and removes none: three before, four after.
    EXPECT_EQ(history(VersionEntityType::task, id).size(), 4);
}

TEST_F(VersionFlows, ANotesVersionsAreListedReadAndRestored) {
    const QString one = test::editorDocumentText({QStringLiteral("one")});
    const QString two = test::editorDocumentText({QStringLiteral("two")});
    const QString id =
        editedTwice("notes", Json{{"title", "First"}, {"content_delta", one.toStdString()}},
                    Json{{"title", "Second"}, {"content_delta", two.toStdString()}}, Json{{"title", "Third"}});
    const QList<EntityVersion> versions = history(VersionEntityType::note, id);
    // A note goes through three states as well, but its list holds just the two earlier ones; the
    // current "Third" is not in it. The oldest is therefore at index 1, where the task test uses
    // index 2.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions[0].title(), QStringLiteral("Second"));
    EXPECT_EQ(versions[1].title(), QStringLiteral("First"));
    // The same id under the other kind is another key, and no task has it.
    const VersionHistoryKey asTask{VersionEntityType::task, id};
    const Subscription taskView = session->container().listen(versionHistoryProvider(asTask), [](const auto&) {});
    auto none = session->run(session->container().future(versionHistoryProvider(asTask)));
    ASSERT_TRUE(none->done);
    // If the call ended without an ApiError, the blank one stands in, so the comparison fails
    // cleanly instead of reading an empty optional.
    EXPECT_EQ(none->errorAs<ApiError>().value_or(ApiError(QString())).statusCode(), 404);

    const VersionDetailKey first{id, versions[1].id()};
    const Subscription detailView = session->container().listen(noteVersionDetailProvider(first), [](const auto&) {});
    auto detail = session->run(session->container().future(noteVersionDetailProvider(first)));
    ASSERT_TRUE(detail->done);
    EXPECT_EQ(detail->get().contentDelta(), one);

    auto& mutations = session->container().read(noteMutationsProvider.notifier());
    auto restored = session->run(mutations.restoreVersion(id, versions[1].id()));
    ASSERT_TRUE(restored->done);
    EXPECT_EQ(restored->get().title(), QStringLiteral("First"));
    // The formatted document and the plain text must both go back to the first state; a restore
    // that changed only one would leave them disagreeing.
    EXPECT_EQ(restored->get().contentDelta(), one);
    EXPECT_EQ(restored->get().content(), QStringLiteral("one"));
    EXPECT_TRUE(lastRequestWasKeyed());
    // A note is cached under two kinds, and the restore has to refresh both. The version number is
    // compared too, since an entry with the new title and an old version would still be stale.
    for (const char* kind : {"note", "note_detail"}) {
        const std::optional<Json> stored = cached(kind, id);
        ASSERT_TRUE(stored) << kind;
        EXPECT_EQ((*stored)["title"], "First") << kind;
        EXPECT_EQ((*stored)["version"], restored->get().version()) << kind;
    }
}

TEST_F(VersionFlows, OfflineARestoreFailsWithTheNetworkErrorAndIsNeverQueued) {
    const QString task = editedTwice("tasks", Json{{"title", "a"}}, Json{{"title", "b"}}, Json{{"title", "c"}});
    const QString note = editedTwice("notes", Json{{"title", "a"}}, Json{{"title", "b"}}, Json{{"title", "c"}});
    // The version ids are fetched while the server still answers. last() is the oldest entry, as
    // the lists are newest first.
    const QString taskVersion = history(VersionEntityType::task, task).last().id();
    const QString noteVersion = history(VersionEntityType::note, note).last().id();

    // Without a connection: the server is gone, as a write that would be queued finds it.
    session->setOnline(false);
    // Marking the session offline changes what the client believes; stopping the server makes a
    // request fail even if one is sent.
    server.stop();
    auto taskRestore =
        session->run(session->container().read(taskMutationsProvider.notifier()).restoreVersion(task, taskVersion));
    auto noteRestore =
        session->run(session->container().read(noteMutationsProvider.notifier()).restoreVersion(note, noteVersion));
    ASSERT_TRUE(taskRestore->done && noteRestore->done);
    // Each restore must end with an ApiError that is a network error and yet not marked as queued,
    // so a caller can tell the user that nothing will happen later.
    for (const std::optional<ApiError>& error : {taskRestore->errorAs<ApiError>(), noteRestore->errorAs<ApiError>()}) {
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isNetworkError()) << error->message().toStdString();
        EXPECT_FALSE(error->isOfflineQueued());
    }
    EXPECT_TRUE(session->queue().operations().isEmpty());

    // An ordinary write to the same note, in the same state, is queued: the restores were left out on purpose.
    auto edit = session->run(session->client()->put(QStringLiteral("/notes/") + note, Json{{"title", "d"}}));
    const std::optional<ApiError> queued = apiErrorOf(*edit);
    ASSERT_TRUE(queued);
    EXPECT_TRUE(queued->isOfflineQueued());
    EXPECT_EQ(session->queue().operations().size(), 1);
}

} // namespace
} // namespace korvella::testing
