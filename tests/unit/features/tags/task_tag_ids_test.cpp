// A task's tag ids come from the server before the entity-tag cache is trusted with them: loaded once, never
// over a local write, and loaded before a tag set is sent for a task nobody read.
#include "core/async/cancelled_error.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

using test::FakeTransport;

// A container whose tag repository talks to a scripted server holding each task's tag ids.
class TaskTagIds : public ::testing::Test {
protected:
    TaskTagIds() {
        transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        const QString taskId =
            QUrl::fromPercentEncoding(request.path.mid(QStringLiteral("/tags/task/").size()).toUtf8());
        if (request.method == QLatin1String("PUT")) {
            QStringList ids;
            for (const auto& id : (*request.data)["tag_ids"])
                ids << QString::fromStdString(id.get<std::string>());
            server.insert(taskId, ids);
            co_return FakeTransport::answer(200, Json::object());
        }
        if (holdLoads)
            co_await held.wait();
        if (failLoads)
            co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
        if (answer)
            co_return FakeTransport::answer(200, *answer);
        Json ids = Json::array();
        for (const QString& id : server.value(taskId))
            ids.push_back(id.toStdString());
        co_return FakeTransport::answer(200, Json{{"tag_ids", ids}});
    }

    TagMutationsNotifier& tags() { return container.read(tagMutationsProvider.notifier()); }
    EntityTagsCache& cache() { return container.read(entityTagsCacheProvider.notifier()); }
    std::optional<QStringList> entry(const QString& taskId) {
        const EntityTagMap& map = container.read(entityTagsCacheProvider);
        const auto it = map.constFind(entityTagKey(QStringLiteral("task"), taskId));
        return it == map.cend() ? std::nullopt : std::optional<QStringList>(*it);
    }
    int sent(const char* method) const {
        int n = 0;
        for (const HttpRequest& r : transport->sent)
            n += r.method == QLatin1String(method);
        return n;
    }

    QHash<QString, QStringList> server;
    bool holdLoads = false;
    bool failLoads = false;
    std::optional<Json> answer; // an answer of another shape for every load
    test::PendingResult<void> held;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    ProviderContainer container{tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(client))};
};

TEST_F(TaskTagIds, LoadsEachTaskOnceAndSharesALoadInFlight) {
    server.insert(QStringLiteral("t 1"), {QStringLiteral("b"), QStringLiteral("a")});
    holdLoads = true;
    auto first = tags().ensureTaskTagIdsLoaded(QStringLiteral("t 1"));
    auto second = ensureTaskTagIdsLoaded(container, QStringLiteral("t 1"));
    EXPECT_EQ(entry(QStringLiteral("t 1")), std::nullopt) << "nothing is trusted before the answer";
    held.resolve();
    EXPECT_EQ(runSync(std::move(first)), (QStringList{"b", "a"}));
    EXPECT_EQ(runSync(std::move(second)), (QStringList{"b", "a"}));
    EXPECT_EQ(entry(QStringLiteral("t 1")), (QStringList{"b", "a"}));

    // Later asks answer from the cache, even after the server changed.
    server.insert(QStringLiteral("t 1"), {QStringLiteral("c")});
    EXPECT_EQ(runSync(tags().ensureTaskTagIdsLoaded(QStringLiteral("t 1"))), (QStringList{"b", "a"}));
    ASSERT_EQ(sent("GET"), 1);
    EXPECT_EQ(transport->sent.at(0).path, QStringLiteral("/tags/task/t%201"));
}

TEST_F(TaskTagIds, AnEntryWrittenHereIsNeverReplacedByALoad) {
    // Already there: answered without asking the server.
    cache().setEntry(QStringLiteral("task:mine"), {QStringLiteral("x")});
    EXPECT_EQ(runSync(tags().ensureTaskTagIdsLoaded(QStringLiteral("mine"))), QStringList{"x"});
    EXPECT_EQ(sent("GET"), 0);

    // Written while the load was on its way: the late answer is dropped and the local entry answers.
    server.insert(QStringLiteral("late"), {QStringLiteral("a"), QStringLiteral("b")});
    holdLoads = true;
    auto loading = tags().ensureTaskTagIdsLoaded(QStringLiteral("late"));
    cache().setEntry(QStringLiteral("task:late"), {QStringLiteral("y")});
    held.resolve();
    EXPECT_EQ(runSync(std::move(loading)), QStringList{"y"});
    EXPECT_EQ(entry(QStringLiteral("late")), QStringList{"y"});
}

TEST_F(TaskTagIds, ALoadThatOutlivesASignOutWritesNothing) {
    server.insert(QStringLiteral("t"), {QStringLiteral("theirs")});
    holdLoads = true;
    auto loading = tags().ensureTaskTagIdsLoaded(QStringLiteral("t"));
    container.invalidate(entityTagsCacheProvider); // what a sign-out does to the user's providers
    (void)container.read(entityTagsCacheProvider);
    held.resolve();
    EXPECT_THROW(runSync(std::move(loading)), CancelledError);
    EXPECT_EQ(entry(QStringLiteral("t")), std::nullopt);
}

TEST_F(TaskTagIds, AFailedOrUnreadableLoadTrustsNothingAndTheNextAskLoadsAgain) {
    const std::vector<std::pair<const char*, std::optional<Json>>> cases = {
        {"server error", std::nullopt},
        {"not an object", Json::array({"a"})},
        {"no list", Json{{"tags", Json::array()}}},
        {"list of another kind", Json{{"tag_ids", "a"}}},
        {"an id that is not text", Json{{"tag_ids", Json::array({1})}}},
    };
    for (const auto& [label, shape] : cases) {
        failLoads = !shape.has_value();
        answer = shape;
        EXPECT_THROW(runSync(tags().ensureTaskTagIdsLoaded(QStringLiteral("t"))), ApiError) << label;
        EXPECT_EQ(entry(QStringLiteral("t")), std::nullopt) << label;
        // Nor is a tag set sent that was built without the server's.
        EXPECT_THROW(runSync(tags().setTaskTags(QStringLiteral("t"), {QStringLiteral("new")})), ApiError) << label;
        EXPECT_EQ(sent("PUT"), 0) << label;
    }
    failLoads = false;
    answer.reset();
    server.insert(QStringLiteral("t"), {QStringLiteral("a")});
    EXPECT_EQ(runSync(tags().ensureTaskTagIdsLoaded(QStringLiteral("t"))), QStringList{"a"});
}

TEST_F(TaskTagIds, TaggingATaskNobodyReadKeepsTheTagsTheServerHolds) {
    server.insert(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")});
    // A selector opened on the empty entry picked "c" (and "a", already there).
    runSync(tags().setTaskTags(QStringLiteral("t"), {QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(server.value(QStringLiteral("t")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(entry(QStringLiteral("t")), (QStringList{"a", "b", "c"}));

    // Once loaded, the set given is the whole set: a removal goes through.
    runSync(tags().setTaskTags(QStringLiteral("t"), {QStringLiteral("b")}));
    EXPECT_EQ(server.value(QStringLiteral("t")), QStringList{"b"});
    EXPECT_EQ(sent("GET"), 1);

    // A task created here starts known and empty: its first tags need no load.
    tags().noteNewTask(QStringLiteral("fresh"));
    runSync(tags().setTaskTags(QStringLiteral("fresh"), {QStringLiteral("a")}));
    EXPECT_EQ(server.value(QStringLiteral("fresh")), QStringList{"a"});
    EXPECT_EQ(sent("GET"), 1);
}

} // namespace
} // namespace korvella
