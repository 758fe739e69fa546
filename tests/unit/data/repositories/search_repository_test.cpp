/*
 * Checks what the search code sends and how it reads the answers, by running it over a transport
 * whose answers the tests script. The request tests queue an answer, run the call to its end with
 * runSync, then look at the request the transport recorded or at the value or error that came
 * back. Mention searches go through the service held by the rig, while keyword, hybrid and
 * tag-contents calls use a repository built on the rig's client, so they all meet the same
 * transport. The record tests skip the transport and parse JSON directly.
 */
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

// Default member initialisers run in declaration order, and each member here is built from the one
// above it, so the order must stay. The test and the client share one transport object, which lets
// a test script answers and read requests from outside.
struct SearchRig {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    MentionSearchService service{std::make_shared<SearchRepository>(client)};
};

// Fills "name", the key that mention and keyword hits carry. Hybrid hits carry "title" instead, so
// the same helper also serves further down as a hybrid hit that cannot be read.
Json hit(const char* id, const char* name) {
    return Json{{"id", id}, {"entity_type", "person"}, {"name", name}};
}

TEST(MentionSearch, AsksForEightHitsWithTheQueryAsTyped) {
    // The spaces around " ann " must survive, and a null query must still send a "q" pair. QString
    // treats null and empty as equal, so the second pass accepts either form of the value.
    for (const QString& query : {QStringLiteral(" ann "), QString()}) {
        SearchRig rig;
        rig.transport->script({FakeTransport::answer(200, Json{{"results", Json::array()}, {"query", ""}})});
        runSync(rig.service.search(query, nullptr));
        // An ASSERT, not an EXPECT: it leaves the test when nothing was sent, before front() is
        // called on an empty list.
        ASSERT_EQ(rig.transport->sent.size(), 1);
        const HttpRequest& sent = rig.transport->sent.front();
        EXPECT_EQ(sent.method, QStringLiteral("GET"));
        EXPECT_EQ(sent.pathPart(), QStringLiteral("/search/mentions"));
        // The list compares pair by pair, so "q" has to come before "limit", and the limit is
        // compared as the text "8".
        const QList<QPair<QString, QString>> expected{{QStringLiteral("q"), query}, {QStringLiteral("limit"), "8"}};
        EXPECT_EQ(sent.queryParameters, expected) << query.toStdString();
    }
}

TEST(MentionSearch, ReturnsTheHitsInTheServersOrder) {
    SearchRig rig;
    // The optional keys go on the second hit only, so one answer covers both a hit that has them
    // and a hit that lacks them.
    Json second = hit("o1", "Acme");
    second["entity_type"] = "organization";
    second["matched_alias"] = "ACME Corp";
    second["subtitle"] = "Supplier";
    rig.transport->script(
        {FakeTransport::answer(200, Json{{"results", Json::array({hit("p1", "Ann Lee"), second})}, {"query", "a"}})});
    const QList<SearchResult> results = runSync(rig.service.search(QStringLiteral("a"), nullptr));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].id(), QStringLiteral("p1"));
    // The first hit has none of these keys: a missing alias reads as no value, and the missing
    // flags read as false.
    EXPECT_FALSE(results[0].matchedAlias().has_value());
    EXPECT_FALSE(results[0].hasDueTime());
    EXPECT_FALSE(results[0].archived());
    EXPECT_EQ(results[1].entityType(), QStringLiteral("organization"));
    // The alias wins over the name for display: the hit is named "Acme", yet "ACME Corp" is shown.
    EXPECT_EQ(displayNameOf(results[1]), QStringLiteral("ACME Corp"));
    EXPECT_EQ(results[1].subtitle(), std::optional<QString>(QStringLiteral("Supplier")));
}

// One answer body that must be refused. Two suites use this type, and in SearchAnswerShapes the
// name does more than label a failure: its first word picks the call to run.
struct BadAnswerCase {
    const char* name;
    Json body;
};

class MentionSearchBadAnswer : public ::testing::TestWithParam<BadAnswerCase> {};

// The status is 200 in these cases, so the error has to come from reading the body and not from
// the status.
TEST_P(MentionSearchBadAnswer, FailsAsAnUnreadableAnswer) {
    SearchRig rig;
    rig.transport->script({FakeTransport::answer(200, GetParam().body)});
    EXPECT_THROW(runSync(rig.service.search(QStringLiteral("a"), nullptr)), ApiError) << GetParam().name;
}

// One broken hit fails the whole answer: the third body has a well-formed list and query, but its
// hit has no name, and it must throw rather than be dropped from the results.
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

// The keyword and hybrid requests: the query untouched, the parameters in their order, `include_archived` only
// when asked.
TEST(SearchRequests, CarryTheQueryAsTypedAndTheArchivedKeyOnlyWhenAsked) {
    using Params = QList<QPair<QString, QString>>;
    // The status is sent in every row just as it was passed. A false includeArchived leaves its
    // key out instead of sending "false", while a true one adds it at the end. The "100%_done" row
    // expects the percent sign unescaped in the parameter list.
    const struct {
        bool hybrid;
        const char* query;
        bool includeArchived;
        const char* status;
        const char* path;
        Params params;
    } cases[] = {
        {false, "ab", false, "active", "/search", {{"q", "ab"}, {"limit", "20"}, {"status", "active"}}},
        {false,
         " a ",
         true,
         "all",
         "/search",
         {{"q", " a "}, {"limit", "20"}, {"status", "all"}, {"include_archived", "true"}}},
        {true,
         " plan ",
         false,
         "active",
         "/search/hybrid",
         {{"q", " plan "}, {"strategy", "balanced"}, {"limit", "20"}, {"debug", "false"}, {"status", "active"}}},
        {true,
         "100%_done",
         true,
         "all",
         "/search/hybrid",
         {{"q", "100%_done"},
          {"strategy", "balanced"},
          {"limit", "20"},
          {"debug", "false"},
          {"status", "all"},
          {"include_archived", "true"}}},
    };
    for (const auto& c : cases) {
        // A fresh rig for each row keeps the recorded list at one request, so front() belongs to
        // this row.
        SearchRig rig;
        SearchRepository repository(rig.client);
        const QString query = QString::fromUtf8(c.query);
        if (c.hybrid) {
            // A hybrid answer needs more keys than a keyword one. Without "strategy", for example,
            // the call would throw before the request could be checked.
            rig.transport->script({FakeTransport::answer(200, Json{{"results", Json::array()},
                                                                   {"query", c.query},
                                                                   {"strategy", "balanced"},
                                                                   {"total_keyword_matches", 0},
                                                                   {"total_semantic_matches", 0}})});
            runSync(repository.hybridSearch(query, nullptr, c.includeArchived, QString::fromLatin1(c.status)));
        } else {
            rig.transport->script({FakeTransport::answer(200, Json{{"results", Json::array()}, {"query", c.query}})});
            runSync(repository.keywordSearch(query, nullptr, c.includeArchived, QString::fromLatin1(c.status)));
        }
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.query;
        const HttpRequest& sent = rig.transport->sent.front();
        EXPECT_EQ(sent.method, QStringLiteral("GET"));
        EXPECT_EQ(sent.pathPart(), QString::fromLatin1(c.path)) << c.query;
        EXPECT_EQ(sent.queryParameters, c.params) << c.query;
    }
}

TEST(SearchRecords, AHybridAnswerReadsItsTotalsTruncatedAndBecomesASearchResponseWithoutAliases) {
    const HybridSearchResponse hybrid = HybridSearchResponse::fromJson(
        Json{{"results", Json::array({Json{{"id", "t1"},
                                           {"entity_type", "task"},
                                           {"title", "Plan trip"},
                                           {"due_date", "2026-03-08T09:00:00Z"},
                                           {"has_due_time", true},
                                           {"priority", "high"},
                                           {"archived", nullptr}},
                                      Json{{"id", "n1"}, {"entity_type", "note"}, {"title", "Plans"}}})},
             {"query", "plan"},
             {"strategy", "balanced"},
             {"total_keyword_matches", 2},
             {"total_semantic_matches", 3.9},
             {"degraded", true}});
    // The answer holds 3.9. Dropping the fraction gives 3, where rounding would give 4.
    EXPECT_EQ(hybrid.totalSemanticMatches(), 3);
    // The key is present but null, which reads as false just as a missing key does.
    EXPECT_FALSE(hybrid.results()[0].archived());
    const SearchResponse converted = toSearchResponse(hybrid);
    ASSERT_EQ(converted.results().size(), 2);
    EXPECT_EQ(converted.query(), QStringLiteral("plan"));
    EXPECT_TRUE(converted.degraded());
    const SearchResult& first = converted.results()[0];
    // Hybrid hits are titled, and the conversion carries the title over into the name.
    EXPECT_EQ(first.name(), QStringLiteral("Plan trip"));
    EXPECT_EQ(first.priority(), std::optional<QString>(QStringLiteral("high")));
    EXPECT_TRUE(first.hasDueTime());
    EXPECT_TRUE(first.dueDate().has_value());
    EXPECT_FALSE(first.matchedAlias().has_value());
    EXPECT_EQ(converted.results()[1].id(), QStringLiteral("n1"));
}

// A class of its own keeps these cases apart from those of MentionSearchBadAnswer, since
// googletest ties parameter values to the fixture class.
class SearchAnswerShapes : public ::testing::TestWithParam<BadAnswerCase> {};

// Each answer that does not read is a clear unreadable-answer error, never an empty list.
TEST_P(SearchAnswerShapes, KeywordHybridAndTagContentsRefuseAnswersTheyCannotRead) {
    const std::string name = GetParam().name;
    SearchRig rig;
    SearchRepository repository(rig.client);
    rig.transport->script({FakeTransport::answer(200, GetParam().body)});
    try {
        // rfind with position 0 can match only at the start, so this is a prefix test: "hybrid a
        // text total" runs hybridSearch and "tag contents without a name" runs getTagContents. A
        // name with any other start runs keywordSearch, so a new case must begin with the right
        // word.
        if (name.rfind("hybrid", 0) == 0)
            runSync(repository.hybridSearch(QStringLiteral("abc"), nullptr, false, QStringLiteral("active")));
        else if (name.rfind("tag", 0) == 0)
            runSync(repository.getTagContents(QStringLiteral("g1")));
        else
            runSync(repository.keywordSearch(QStringLiteral("ab"), nullptr, false, QStringLiteral("active")));
        // Reached only when the call returned a value. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << name << ": read without an error";
    } catch (const ApiError& error) {
        // The exact message separates an unreadable answer from an ApiError raised for some other
        // reason.
        EXPECT_EQ(error.message(), QStringLiteral("The server response could not be read.")) << name;
    }
}

// Several rows mark a limit of what is tolerated. A fractional number is accepted as a total
// elsewhere, but the text "2" is not converted. The date row has a valid name, so "next week"
// alone makes it fail. A group missing from tag contents is fine, but one that is present must be
// a list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchAnswerShapes,
    ::testing::Values(
        BadAnswerCase{"keyword without query", Json{{"results", Json::array()}}},
        BadAnswerCase{"keyword results not a list", Json{{"results", "x"}, {"query", "ab"}}},
        BadAnswerCase{"keyword a bare list", Json::array()},
        BadAnswerCase{
            "keyword a bad date",
            Json{{"results",
                  Json::array({Json{{"id", "t"}, {"entity_type", "task"}, {"name", "x"}, {"due_date", "next week"}}})},
                 {"query", "ab"}}},
        BadAnswerCase{"hybrid without strategy", Json{{"results", Json::array()},
                                                      {"query", "abc"},
                                                      {"total_keyword_matches", 0},
                                                      {"total_semantic_matches", 0}}},
        BadAnswerCase{"hybrid a text total", Json{{"results", Json::array()},
                                                  {"query", "abc"},
                                                  {"strategy", "balanced"},
                                                  {"total_keyword_matches", "2"},
                                                  {"total_semantic_matches", 0}}},
        BadAnswerCase{"hybrid a hit named instead of titled", Json{{"results", Json::array({hit("p1", "Ann")})},
                                                                   {"query", "abc"},
                                                                   {"strategy", "balanced"},
                                                                   {"total_keyword_matches", 1},
                                                                   {"total_semantic_matches", 0}}},
        BadAnswerCase{"tag contents without a name", Json{{"tag_id", "g1"}}},
        BadAnswerCase{"tag contents a list of tasks that is text",
                      Json{{"tag_id", "g1"}, {"tag_name", "Home"}, {"tasks", "t1"}}}));

TEST(TagContentsRequest, EscapesTheIdAsOneSegmentAndRefusesEmptyAndDotSegments) {
    // A slash inside the id becomes %2F, so "../tasks" stays one segment and cannot climb out of
    // the path. A segment that is exactly "." or ".." has no such escape, because URLs treat an
    // encoded dot like a plain one, and an empty id would leave no segment at all. Those three are
    // refused.
    const struct {
        const char* id;
        const char* path; // nullptr: refused before sending
    } cases[] = {
        {"g1", "/search/tag-contents/g1"},
        {"a/b", "/search/tag-contents/a%2Fb"},
        {"../tasks", "/search/tag-contents/..%2Ftasks"},
        {"x?y#z", "/search/tag-contents/x%3Fy%23z"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
    };
    for (const auto& c : cases) {
        SearchRig rig;
        SearchRepository repository(rig.client);
        // Queued for the refused ids too, so their error cannot be put down to a missing answer.
        rig.transport->script(
            {FakeTransport::answer(200, Json{{"tag_id", c.id},
                                             {"tag_name", "Home"},
                                             {"tasks", Json::array({Json{{"id", "t1"}, {"name", "Sweep"}}})}})});
        if (!c.path) {
            EXPECT_THROW(runSync(repository.getTagContents(QString::fromUtf8(c.id))), ApiError) << c.id;
            EXPECT_TRUE(rig.transport->sent.isEmpty()) << c.id;
            // Needed because the checks below read the first sent request, and a refused id has
            // none.
            continue;
        }
        const TagContents contents = runSync(repository.getTagContents(QString::fromUtf8(c.id)));
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.id;
        EXPECT_EQ(rig.transport->sent.front().pathPart(), QString::fromLatin1(c.path)) << c.id;
        EXPECT_TRUE(rig.transport->sent.front().queryParameters.isEmpty());
        EXPECT_EQ(contents.tagName(), QStringLiteral("Home"));
        ASSERT_EQ(contents.tasks().size(), 1);
        EXPECT_TRUE(contents.notes().isEmpty()) << "an absent group reads as empty";
    }
}

// The first record has a null "degraded" and the second lacks the key. Both read as false, so the
// two must be equal, and equal records must give equal hash codes.
TEST(SearchRecords, ReadDefaultsAndCompareByValue) {
    const SearchResponse a = SearchResponse::fromJson(
        Json{{"results", Json::array({hit("p1", "Ann")})}, {"query", "an"}, {"degraded", nullptr}});
    const SearchResponse b =
        SearchResponse::fromJson(Json{{"results", Json::array({hit("p1", "Ann")})}, {"query", "an"}});
    EXPECT_FALSE(a.degraded());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // An empty list and an empty query are valid as long as both keys are present.
    EXPECT_TRUE(SearchResponse::fromJson(Json{{"results", Json::array()}, {"query", ""}}).results().isEmpty());
}

} // namespace
} // namespace korvella
