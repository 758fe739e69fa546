#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/repositories/search_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

struct SearchRig {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    MentionSearchService service{std::make_shared<SearchRepository>(client)};
};

Json hit(const char* id, const char* name) {
    return Json{{"id", id}, {"entity_type", "person"}, {"name", name}};
}

TEST(MentionSearch, AsksForEightHitsWithTheQueryAsTyped) {
    for (const QString& query : {QStringLiteral(" ann "), QString()}) {
        SearchRig rig;
        rig.transport->script({FakeTransport::answer(200, Json{{"results", Json::array()}, {"query", ""}})});
        runSync(rig.service.search(query, nullptr));
        ASSERT_EQ(rig.transport->sent.size(), 1);
        const HttpRequest& sent = rig.transport->sent.front();
        EXPECT_EQ(sent.method, QStringLiteral("GET"));
        EXPECT_EQ(sent.pathPart(), QStringLiteral("/search/mentions"));
        const QList<QPair<QString, QString>> expected{{QStringLiteral("q"), query}, {QStringLiteral("limit"), "8"}};
        EXPECT_EQ(sent.queryParameters, expected) << query.toStdString();
    }
}

TEST(MentionSearch, ReturnsTheHitsInTheServersOrder) {
    SearchRig rig;
    Json second = hit("o1", "Acme");
    second["entity_type"] = "organization";
    second["matched_alias"] = "ACME Corp";
    second["subtitle"] = "Supplier";
    rig.transport->script(
        {FakeTransport::answer(200, Json{{"results", Json::array({hit("p1", "Ann Lee"), second})}, {"query", "a"}})});
    const QList<SearchResult> results = runSync(rig.service.search(QStringLiteral("a"), nullptr));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].id(), QStringLiteral("p1"));
    EXPECT_FALSE(results[0].matchedAlias().has_value());
    EXPECT_FALSE(results[0].hasDueTime());
    EXPECT_FALSE(results[0].archived());
    EXPECT_EQ(results[1].entityType(), QStringLiteral("organization"));
    EXPECT_EQ(displayNameOf(results[1]), QStringLiteral("ACME Corp"));
    EXPECT_EQ(results[1].subtitle(), std::optional<QString>(QStringLiteral("Supplier")));
}

struct BadAnswerCase {
    const char* name;
    Json body;
};

class MentionSearchBadAnswer : public ::testing::TestWithParam<BadAnswerCase> {};

TEST_P(MentionSearchBadAnswer, FailsAsAnUnreadableAnswer) {
    SearchRig rig;
    rig.transport->script({FakeTransport::answer(200, GetParam().body)});
    EXPECT_THROW(runSync(rig.service.search(QStringLiteral("a"), nullptr)), ApiError) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MentionSearchBadAnswer,
    ::testing::Values(BadAnswerCase{"no query", Json{{"results", Json::array()}}},
                      BadAnswerCase{"results not a list", Json{{"results", Json::object()}, {"query", "a"}}},
                      BadAnswerCase{
                          "a hit without a name",
                          Json{{"results", Json::array({Json{{"id", "x"}, {"entity_type", "task"}}})}, {"query", "a"}}},
                      BadAnswerCase{"a list instead of an object", Json::array()}));

TEST(MentionSearch, AServerErrorBecomesAnApiError) {
    SearchRig rig;
    rig.transport->script({FakeTransport::answer(500, Json{{"message", "boom"}})});
    EXPECT_THROW(runSync(rig.service.search(QStringLiteral("a"), nullptr)), ApiError);
}

TEST(SearchRecords, ReadDefaultsAndCompareByValue) {
    const SearchResponse a = SearchResponse::fromJson(
        Json{{"results", Json::array({hit("p1", "Ann")})}, {"query", "an"}, {"degraded", nullptr}});
    const SearchResponse b =
        SearchResponse::fromJson(Json{{"results", Json::array({hit("p1", "Ann")})}, {"query", "an"}});
    EXPECT_FALSE(a.degraded());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_TRUE(SearchResponse::fromJson(Json{{"results", Json::array()}, {"query", ""}}).results().isEmpty());
}

} // namespace
} // namespace korvella
