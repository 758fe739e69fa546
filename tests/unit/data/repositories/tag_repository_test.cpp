/*
 * Checks how the tag repository divides its work between the server and the local cache, using a
 * rig that exposes the repository, its scripted transport and its cache. The tests seed the cache
 * and script the transport before the call, because the outcome of getTags depends on both as well
 * as on the connection state. Afterwards they compare the returned tags or the error, the requests
 * sent and the names left in the cache. Creating a tag adds to that same cache, while the test for
 * a task's tags looks only at the request.
 */
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/tag_repository.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/tag_fixtures.h"

#include <gtest/gtest.h>

#include <variant>

namespace korvella {
namespace {

using test::FakeTransport;
using test::tagJson;
using test::TagRepositoryRig;

// Reads the stored JSON directly instead of asking the repository, so the checks see what was
// really written. An entry without a name gives an empty string instead of throwing.
QStringList cachedNames(EntityCache& cache) {
    QStringList names;
    for (const Json& entry : runSync(cache.read(QStringLiteral("tag"))))
        names << QString::fromStdString(entry.value("name", std::string()));
    return names;
}

// Adding the elements one at a time keeps the result an array whatever the count: list({}) is []
// and list({Json(3)}) is [3].
Json list(std::initializer_list<Json> tags) {
    Json out = Json::array();
    for (const Json& t : tags)
        out.push_back(t);
    return out;
}

// One row of the getTags table: the state before the call, what the transport does, and what must
// hold afterwards.
struct ReadCase {
    const char* name;
    ConnectivityStatus status;
    bool cached;                                  // the cache holds "old a", "old b", "old c"
    std::variant<Json, TransportFailureKind> got; // the answer to GET /tags, or how it failed
    // Used only when `got` holds Json. The rows with a transport failure put 0 here.
    int httpStatus;
    // Compared only when a list came back, so the rows that throw leave it empty.
    QStringList expected;   // the tags returned, by name
    bool throws;            // the caller receives an ApiError instead
    int requests;           // GET /tags sent
    QStringList cacheAfter; // the cached tags afterwards, by name
};

class ReadTags : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTags, AnswersFromTheServerOrFallsBackToTheCache) {
    const ReadCase& c = GetParam();
    TagRepositoryRig rig(c.status);
    const QStringList old{"old a", "old b", "old c"};
    if (c.cached)
        runSync(rig.cache.putAll(QStringLiteral("tag"),
                                 {tagJson("o1", "old a"), tagJson("o2", "old b"), tagJson("o3", "old c")}));
    // The variant holds either a failure or a body, so when get_if finds no failure,
    // std::get<Json> below cannot throw.
    if (const auto* failure = std::get_if<TransportFailureKind>(&c.got))
        rig.transport->script({*failure});
    else
        rig.transport->script({FakeTransport::answer(c.httpStatus, std::get<Json>(c.got))});

    // Two optionals keep "returned an empty list" apart from "threw". Offline without cached tags
    // must give the first: a list with no entries and no error.
    std::optional<QList<Tag>> tags;
    std::optional<ApiError> error;
    try {
        tags = runSync(rig.repository->getTags());
    } catch (const ApiError& e) {
        error = e;
    }
    EXPECT_EQ(error.has_value(), c.throws) << c.name;
    if (tags) {
        EXPECT_EQ(test::tagNames(*tags), c.expected) << c.name;
    }
    // Failed requests count too. The connection error rows expect exactly 1, so a retry would
    // break them, and the offline rows expect 0.
    EXPECT_EQ(rig.transport->countFor(QStringLiteral("/tags")), c.requests) << c.name;
    EXPECT_EQ(cachedNames(rig.cache), c.cacheAfter) << c.name;
}

// Neither name occurs among the "old" ones, so the returned names alone show whether the server or
// the cache answered. The offline rows script it as well, so a request sent by mistake would bring
// back these names.
const Json kTwo = list({tagJson("a", "work", "#3B82F6"), tagJson("b", "home")});

// A failed request and an unreadable answer are treated differently. A connection error or a 500
// falls back to the cached tags, but a 200 with an unknown shape, such as the list under "items",
// throws even when tags are cached and leaves the cache as it was. The cases are named by index
// because googletest does not allow spaces or punctuation in test names; the readable name is
// printed on failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTags,
    ::testing::Values(ReadCase{"offline with cached tags: those, in cache order, without a request",
                               ConnectivityStatus::offline,
                               true,
                               kTwo,
                               200,
                               {"old a", "old b", "old c"},
                               false,
                               0,
                               {"old a", "old b", "old c"}},
                      ReadCase{"offline without cached tags: an empty list, no error",
                               ConnectivityStatus::offline,
                               false,
                               kTwo,
                               200,
                               {},
                               false,
                               0,
                               {}},
                      ReadCase{"an object answer replaces the cached tags",
                               ConnectivityStatus::online,
                               true,
                               Json{{"tags", kTwo}},
                               200,
                               {"work", "home"},
                               false,
                               1,
                               {"work", "home"}},
                      ReadCase{"a bare list is read the same",
                               ConnectivityStatus::online,
                               true,
                               kTwo,
                               200,
                               {"work", "home"},
                               false,
                               1,
                               {"work", "home"}},
                      ReadCase{"an unknown connection state still asks the server",
                               ConnectivityStatus::unknown,
                               false,
                               kTwo,
                               200,
                               {"work", "home"},
                               false,
                               1,
                               {"work", "home"}},
                      ReadCase{"a transport error falls back to the cached tags",
                               ConnectivityStatus::online,
                               true,
                               TransportFailureKind::connectionError,
                               0,
                               {"old a", "old b", "old c"},
                               false,
                               1,
                               {"old a", "old b", "old c"}},
                      ReadCase{"a transport error without cached tags reaches the caller",
                               ConnectivityStatus::online,
                               false,
                               TransportFailureKind::connectionError,
                               0,
                               {},
                               true,
                               1,
                               {}},
                      ReadCase{"an error status falls back to the cached tags",
                               ConnectivityStatus::online,
                               true,
                               Json{{"message", "down"}},
                               500,
                               {"old a", "old b", "old c"},
                               false,
                               1,
                               {"old a", "old b", "old c"}},
                      ReadCase{"an answer that is no list fails even with cached tags",
                               ConnectivityStatus::online,
                               true,
                               Json{{"items", kTwo}},
                               200,
                               {},
                               true,
                               1,
                               {"old a", "old b", "old c"}},
                      ReadCase{"a list element that is no object fails too",
                               ConnectivityStatus::online,
                               true,
                               list({Json(3)}),
                               200,
                               {},
                               true,
                               1,
                               {"old a", "old b", "old c"}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

TEST(ReadTagsCache, AnUnreadableCachedTagIsLoggedAndTheServerAnswers) {
    TagRepositoryRig rig;
    // Starts from a valid tag and removes one key, so the missing name is the only reason it
    // cannot be read.
    Json broken = tagJson("x", "broken");
    broken.erase("name");
    runSync(rig.cache.putAll(QStringLiteral("tag"), {broken}));
    rig.transport->script({FakeTransport::answer(200, kTwo)});
    // Must exist before getTags runs, or the line that call logs would be missed.
    test::ScopedLogCapture log;
    EXPECT_EQ(test::tagNames(runSync(rig.repository->getTags())), (QStringList{"work", "home"}));
    // The log line shows that the cache was read even though the server's tags were returned. Only
    // the prefix is compared, so the reason after the colon may change.
    EXPECT_TRUE(log.containsPart(QStringLiteral("[TagRepository] Cache read failed: ")));
}

TEST(CreateTag, PostsEveryKeyAndCachesTheAnswerBesideTheOtherTags) {
    TagRepositoryRig rig;
    // With one tag already stored, the last check can tell adding from replacing. A successful
    // getTags replaces the cached tags, but createTag must keep "old a" and put the new tag after
    // it.
    runSync(rig.cache.putAll(QStringLiteral("tag"), {tagJson("o1", "old a")}));
    rig.transport->script({FakeTransport::answer(201, tagJson("c1", "Errands", "#10B981"))});
    const Tag created = runSync(rig.repository->createTag(CreateTagRequest(
        {.id = QStringLiteral("c1"), .name = QStringLiteral("Errands"), .color = QStringLiteral("#10B981")})));
    EXPECT_EQ(created.id(), QStringLiteral("c1"));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    // Comparing the dumped text fixes the order of the keys as well. The icon was never set, yet
    // its key is sent with null instead of being left out.
    EXPECT_EQ(rig.transport->sent[0].data->dump(), R"({"id":"c1","name":"Errands","color":"#10B981","icon":null})");
    EXPECT_EQ(cachedNames(rig.cache), (QStringList{"old a", "Errands"}));
}

TEST(CreateTag, AnAnswerThatIsNoTagIsAnUnreadableResponse) {
    TagRepositoryRig rig;
    // The status reports success but the body is an empty list, so the failure can come only from
    // reading it.
    rig.transport->script({FakeTransport::answer(201, list({}))});
    try {
        runSync(rig.repository->createTag(CreateTagRequest({.name = QStringLiteral("x")})));
        FAIL() << "no error";
    } catch (const ApiError& error) {
        // Tells an answer that could not be read from an error status, which would also arrive as
        // an ApiError.
        EXPECT_TRUE(error.isParseError());
    }
    // The failed creation must leave nothing behind in the cache.
    EXPECT_EQ(cachedNames(rig.cache), QStringList{});
}

TEST(SetTaskTags, KeepsTheTaskIdOneSegmentAndSendsTheWholeSetInOrder) {
    TagRepositoryRig rig;
    // Unescaped, "a/../b?c" would resolve to the path of task "b" with "c" as its query. Escaping
    // the slashes and the question mark keeps it one segment, and the dots can stay because they
    // no longer stand alone between slashes.
    runSync(rig.repository->setTaskTags(QStringLiteral("a/../b?c"), {QStringLiteral("t2"), QStringLiteral("t1")}));
    ASSERT_EQ(rig.transport->sent.size(), 1);
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/tags/task/a%2F..%2Fb%3Fc"));
    // The ids are given as t2, t1 and must be sent that way, neither sorted nor split over several
    // requests.
    EXPECT_EQ(rig.transport->sent[0].data->dump(), R"({"tag_ids":["t2","t1"]})");
}

} // namespace
} // namespace korvella
