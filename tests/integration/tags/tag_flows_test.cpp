// Tags created against a live stand-in server: the client's id travels with the create, so a create sent again
// or replayed from the offline queue makes one tag.
#include "core/network/api_error.h"
#include "features/notes/notes_notifier.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_providers.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

#include <QDir>

namespace korvella::testing {
namespace {

class TagFlows : public LiveServerTest {
protected:
    TagMutationsNotifier& mutations() { return session->container().read(tagMutationsProvider.notifier()); }
    QStringList listed() {
        QStringList names;
        for (const Tag& tag : session->container().read(tagsProvider.notifier()).currentList())
            names << tag.name();
        return names;
    }
    QString post(const QString& path, const QByteArray& body) {
        const auto reply = server.request("POST", path, body, account.accessToken);
        EXPECT_EQ(reply.status, 201) << path.toStdString() << " " << reply.body.toStdString();
        return QString::fromStdString(Json::parse(reply.body.toStdString(), nullptr, false).value("id", ""));
    }
    Json tagIdsOn(const QString& path) {
        const auto reply = server.request("GET", path, {}, account.accessToken);
        return Json::parse(reply.body.toStdString(), nullptr, false).value("tag_ids", Json());
    }
    Json serverTags() {
        const auto reply = server.request("GET", QStringLiteral("/tags"), {}, account.accessToken);
        return Json::parse(reply.body.toStdString(), nullptr, false);
    }
};

TEST_F(TagFlows, ACreateSentAgainUnderItsIdMakesOneTag) {
    auto loaded = session->run(session->container().future(tagsProvider));
    ASSERT_TRUE(loaded->done);
    const CreateTagRequest request({.name = QStringLiteral("Errands"), .color = QStringLiteral("#10B981")});
    auto made = session->run(mutations().createTag(request));
    ASSERT_TRUE(made->done);
    const Tag tag = made->get();
    EXPECT_EQ(listed(), QStringList{"Errands"});
    const Json stored = serverTags();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], tag.id().toStdString());
    EXPECT_EQ(stored[0]["color"], "#10B981");

    // The same create once more, as a retry after a lost answer sends it: the tag it made comes back.
    auto again = session->run(mutations().createTag(request.copyWith({.id = tag.id()})));
    ASSERT_TRUE(again->done);
    EXPECT_EQ(again->get().id(), tag.id());
    EXPECT_EQ(serverNames(), QStringList{"Errands"});
    EXPECT_EQ(listed(), QStringList{"Errands"});
}

TEST_F(TagFlows, ACreateQueuedOfflineIsListedAtOnceAndAppliedOnceOnReplay) {
    auto loaded = session->run(session->container().future(tagsProvider));
    ASSERT_TRUE(loaded->done);
    session->setOnline(false);
    auto made = session->run(mutations().createTag(CreateTagRequest({.name = QStringLiteral("Garden")})));
    ASSERT_TRUE(made->done);
    ASSERT_FALSE(made->error) << "a create queued offline counts as made";
    const QString id = made->get().id();
    EXPECT_EQ(listed(), QStringList{"Garden"});
    EXPECT_EQ(session->queue().operations().size(), 1);
    // An offline start lists it from the cache.
    auto cached = session->run(session->container().read(tagRepositoryProvider)->getTags());
    ASSERT_TRUE(cached->done);
    ASSERT_EQ(cached->get().size(), 1);
    EXPECT_EQ(cached->get().first().id(), id);

    session->setOnline(true);
    auto replay = session->run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_EQ(replay->get().replayed, 1);
    const Json stored = serverTags();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], id.toStdString());
    EXPECT_EQ(stored[0]["name"], "Garden");
}

// After a start the entity-tag cache knows nothing of a task's tags; tagging it from there keeps what it had.
TEST_F(TagFlows, TaggingATaskAfterAStartKeepsTheTagsItHad) {
    for (const char* id : {"tag-a", "tag-b", "tag-c"}) {
        const QByteArray body = QByteArray(R"({"id":")") + id + R"(","name":")" + id + R"("})";
        ASSERT_EQ(server.request("POST", QStringLiteral("/tags"), body, account.accessToken).status, 201);
    }
    const auto made = server.request("POST", QStringLiteral("/tasks"), R"({"title":"Tagged"})", account.accessToken);
    ASSERT_EQ(made.status, 201);
    const QString taskId = QString::fromStdString(Json::parse(made.body.toStdString())["id"].get<std::string>());
    ASSERT_EQ(server
                  .request("PUT", QStringLiteral("/tags/task/") + taskId, R"({"tag_ids":["tag-a","tag-b"]})",
                           account.accessToken)
                  .status,
              200);

    // A selector opened on the empty entry, where "tag-c" was picked.
    auto tagging = session->run(mutations().setTaskTags(taskId, {QStringLiteral("tag-c")}));
    ASSERT_TRUE(tagging->done);
    ASSERT_FALSE(tagging->error);
    const auto stored = server.request("GET", QStringLiteral("/tags/task/") + taskId, {}, account.accessToken);
    EXPECT_EQ(Json::parse(stored.body.toStdString())["tag_ids"], Json::array({"tag-a", "tag-b", "tag-c"}));
    EXPECT_EQ(session->container().read(cachedEntityTagIdsProvider({QStringLiteral("task"), taskId})),
              (QStringList{"tag-a", "tag-b", "tag-c"}));
}

// What a restart of both ends keeps: the server holds each task's and note's tags, and the next client learns them
// from its lists, so a tag added then keeps the others.
TEST_F(TagFlows, TagsOfTasksAndNotesSurviveARestartOfServerAndClient) {
    for (const char* id : {"tag-a", "tag-b", "tag-c"})
        post(QStringLiteral("/tags"), QByteArray(R"({"id":")") + id + R"(","name":")" + id + R"("})");
    const QString taskId = post(QStringLiteral("/tasks"), R"({"title":"Tagged task"})");
    const QString noteId = post(QStringLiteral("/notes"), R"({"title":"Tagged note"})");
    auto tagging = session->run(mutations().setTaskTags(taskId, {QStringLiteral("tag-a"), QStringLiteral("tag-b")}));
    ASSERT_TRUE(tagging->done);
    ASSERT_FALSE(tagging->error);
    auto noteTagging = session->run(mutations().setNoteTags(noteId, {QStringLiteral("tag-b")}));
    ASSERT_TRUE(noteTagging->done);
    ASSERT_FALSE(noteTagging->error);

    session->transport().dropConnections();
    session.reset();
    server.stop();
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // A client that starts afresh: its own folder, so nothing of the first one's caches is there.
    const QString fresh = folder.path() + QStringLiteral("/after-restart");
    ASSERT_TRUE(QDir().mkpath(fresh));
    session = std::make_unique<LiveSession>(server.baseUrl(), fresh);
    ASSERT_TRUE(session->signIn(account.email, account.password));

    ASSERT_TRUE(session->run(session->container().future(tasksProvider))->done);
    ASSERT_TRUE(session->run(session->container().future(notesProvider))->done);
    const auto cached = [this](const char* kind, const QString& id) {
        return session->container().read(cachedEntityTagIdsProvider({QString::fromLatin1(kind), id}));
    };
    EXPECT_EQ(cached("task", taskId), (QStringList{"tag-a", "tag-b"}));
    EXPECT_EQ(cached("note", noteId), QStringList{"tag-b"});

    // The task detail adds "tag-c" to what the cache shows: nothing is erased.
    auto adding =
        session->run(mutations().setTaskTags(taskId, withTagSelected(cached("task", taskId), QStringLiteral("tag-c"))));
    ASSERT_TRUE(adding->done);
    ASSERT_FALSE(adding->error);
    EXPECT_EQ(tagIdsOn(QStringLiteral("/tags/task/") + taskId), Json::array({"tag-a", "tag-b", "tag-c"}));
    EXPECT_EQ(tagIdsOn(QStringLiteral("/notes/") + noteId), Json::array({"tag-b"}));
}

// An id is one path segment: one holding "/" or "?" reaches no other route, and "", "." and ".." are never sent.
TEST_F(TagFlows, AnIdThatLooksLikeAPathAddressesNoOtherRoute) {
    post(QStringLiteral("/tags"), R"({"id":"tag-a","name":"a"})");
    const QString taskId = post(QStringLiteral("/tasks"), R"({"title":"Other"})");
    const QString noteId = post(QStringLiteral("/notes"), R"({"title":"Other"})");
    const QStringList hostile = {taskId + QStringLiteral("/../") + taskId, QStringLiteral("../task/") + taskId,
                                 taskId + QStringLiteral("?x=1"), noteId + QStringLiteral("#f")};
    for (const QString& id : hostile) {
        auto onTask = session->run(mutations().setTaskTags(id, {QStringLiteral("tag-a")}));
        ASSERT_TRUE(onTask->done) << id.toStdString();
        EXPECT_TRUE(onTask->error) << id.toStdString();
        auto onNote = session->run(mutations().setNoteTags(id, {QStringLiteral("tag-a")}));
        ASSERT_TRUE(onNote->done) << id.toStdString();
        EXPECT_TRUE(onNote->error) << id.toStdString();
    }
    EXPECT_EQ(tagIdsOn(QStringLiteral("/tags/task/") + taskId), Json::array());
    EXPECT_EQ(tagIdsOn(QStringLiteral("/tags/note/") + noteId), Json::array());

    const qsizetype before = session->transport().sent.size();
    for (const char* id : {"", ".", ".."}) {
        auto refused = session->run(session->container().read(tagRepositoryProvider)->setTaskTags(id, {}));
        ASSERT_TRUE(refused->done) << id;
        EXPECT_TRUE(refused->error) << id;
    }
    EXPECT_EQ(session->transport().sent.size(), before) << "nothing was sent for them";
}

} // namespace
} // namespace korvella::testing
