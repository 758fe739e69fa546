/*
 * Checks what setting a task's tags does to the entity-tag cache and what it sends, for a write
 * that is accepted, queued offline or refused. The call runs through the real tag repository and
 * API client, and a fake transport answers each request as the current case asks. While handling
 * the PUT it also records the tags the cache shows, so one run covers the entry during and after
 * the write. A separate plain test covers the key format and the read of an unknown entry.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tags/tag_mutations.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

using test::FakeTransport;

enum class TagOutcome { success, queued, failure };

struct SetTagsCase {
    const char* name;
    std::optional<QStringList> before; // the task's entry before the write, none when absent
    TagOutcome outcome;
    std::optional<QStringList> after;
    bool throws;
};

class SetTaskTags : public ::testing::TestWithParam<SetTagsCase> {
protected:
    SetTaskTags() {
        transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        // A task whose tags were never read has them loaded first; this one has none on the server.
        if (request.method == QLatin1String("GET"))
            co_return FakeTransport::answer(200, Json{{"tag_ids", Json::array()}});
        // The new tags show before the server has answered.
        seenWhileSending = container.read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("t 1")}));
        switch (GetParam().outcome) {
        case TagOutcome::success:
            co_return FakeTransport::answer(200, Json::object());
        case TagOutcome::queued:
            // This failure carries the offline-queue marker; the queued case expects setTaskTags
            // to return without an error and the new tags to stay.
            throw TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(),
                                   std::nullopt, OfflineQueuedMarker{});
        case TagOutcome::failure:
            break;
        }
        co_return FakeTransport::answer(500, Json{{"message", "Server error"}});
    }

    // The order of these members matters: the client is built from the transport and the container
    // from the client, and members are initialised in the order they are declared.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    ProviderContainer container{tagRepositoryProvider.overrideWithValue(std::make_shared<TagRepository>(client))};
    QStringList seenWhileSending;
};

TEST_P(SetTaskTags, ShowsTheTagsAtOnceAndKeepsOrRestoresTheEntry) {
    const QString key = QStringLiteral("task:t 1");
    auto& cache = container.read(entityTagsCacheProvider.notifier());
    cache.setEntry(QStringLiteral("note:n1"), {QStringLiteral("x")});
    if (GetParam().before)
        cache.setEntry(key, *GetParam().before);

    bool threw = false;
    try {
        runSync(container.read(tagMutationsProvider.notifier())
                    .setTaskTags(QStringLiteral("t 1"), {QStringLiteral("a"), QStringLiteral("b")}));
    } catch (const ApiError&) {
        threw = true;
    }

    EXPECT_EQ(threw, GetParam().throws);
    EXPECT_EQ(seenWhileSending, (QStringList{"a", "b"}));
    const EntityTagMap& map = container.read(entityTagsCacheProvider);
    // value() gives an empty list for a missing key too, so contains() is what tells an entry
    // without tags from no entry. The last case needs this: its entry is still there after the
    // failure, and empty.
    EXPECT_EQ(map.contains(key), GetParam().after.has_value());
    if (GetParam().after) {
        EXPECT_EQ(map.value(key), *GetParam().after);
    }
    EXPECT_EQ(map.value(QStringLiteral("note:n1")), QStringList{"x"}); // other entities are left alone

    // A known entry needs only the PUT. An absent one is loaded first, so a GET comes before it,
    // and the PUT is the last request either way.
    ASSERT_EQ(transport->sent.size(), GetParam().before ? 1 : 2);
    const HttpRequest& sent = transport->sent.last();
    EXPECT_EQ(sent.method, QStringLiteral("PUT"));
    EXPECT_EQ(sent.path, QStringLiteral("/tags/task/t%201")); // the id stays one path segment
    EXPECT_EQ(sent.data->dump(), R"({"tag_ids":["a","b"]})");
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SetTaskTags,
    ::testing::Values(SetTagsCase{"savedNew", std::nullopt, TagOutcome::success, QStringList{"a", "b"}, false},
                      SetTagsCase{"queuedKeepsTheOptimisticEntry", QStringList{"old"}, TagOutcome::queued,
                                  QStringList{"a", "b"}, false},
                      SetTagsCase{"failedRestoresThePreviousList", QStringList{"old"}, TagOutcome::failure,
                                  QStringList{"old"}, true},
                      // The entry loaded before the write is what the server holds.
                      SetTagsCase{"failedKeepsTheLoadedEntry", std::nullopt, TagOutcome::failure, QStringList{}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntityTagKey, IsKindColonId) {
    EXPECT_EQ(entityTagKey(QStringLiteral("task"), QStringLiteral("t1")), QStringLiteral("task:t1"));
    ProviderContainer container;
    EXPECT_TRUE(container.read(cachedEntityTagIdsProvider({QStringLiteral("task"), QStringLiteral("none")})).isEmpty());
}

} // namespace
} // namespace korvella
