/*
 * Runs link and alias calls through an ApiClient on a fake transport and compares the outgoing
 * request with the expected method, escaped path and body. A table row pairs a small coroutine,
 * which makes the call and checks its result if there is one, with the scripted answer and the
 * expected request. The parameterised test scripts the answer, runs the coroutine to its end and
 * then inspects the single request sent. A second table holds calls whose path parts must be
 * refused before anything is sent, and a last test covers how unreadable answers are reported.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/request_paths.h"
#include "data/repositories/alias_repository.h"
#include "data/repositories/link_repository.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::FakeTransport;

// Both repositories share one client and one transport, so a test can script and inspect link and
// alias calls in the same place.
struct LinkCallsRig {
    LinkCallsRig() {
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        links = std::make_shared<LinkRepository>(client);
        aliases = std::make_shared<AliasRepository>(client);
    }
    // Built by its member initialiser, which runs before the constructor's body, so the client can
    // be given it there.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<LinkRepository> links;
    std::shared_ptr<AliasRepository> aliases;
};

// A linked entity with only the id left open. Its null verdict is a readable value; the last test
// replaces it to make the record unreadable.
Json linkCallsEntityJson(const char* id) {
    return Json{{"id", id},
                {"entity_type", "task"},
                {"entity_id", "t1"},
                {"title", "Call"},
                {"relationship_state", "inferred"},
                {"feedback_verdict", nullptr}};
}

Json linkCallsAliasJson() {
    return Json{{"id", "a1"}, {"entity_type", "person"}, {"entity_id", "p1"}, {"alias", "Bob"}, {"source", "user"}};
}

struct LinkCallCase {
    const char* name;
    // The coroutine takes the rig by reference, so the rig has to outlive it. The tests keep the
    // rig as a local until runSync has returned.
    std::function<QCoro::Task<>(LinkCallsRig&)> call;
    Json answer;
    QString method;
    QString pathWithQuery; // as sent, escapes included
    Json body;             // null: no body
    bool queueable;        // whether an offline write of it may wait in the queue
};

// GoogleTest finds this overload by argument lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const LinkCallCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkCalls : public ::testing::TestWithParam<LinkCallCase> {};

TEST_P(LinkCalls, SendTheirRequestAndReadTheAnswer) {
    const LinkCallCase& c = GetParam();
    LinkCallsRig rig;
    rig.transport->script({FakeTransport::answer(200, c.answer)});
    runSync(c.call(rig));
    // Stops here unless exactly one request went out, as front() on an empty list is undefined.
    ASSERT_EQ(rig.transport->sent.size(), 1);
    const HttpRequest& sent = rig.transport->sent.front();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.pathWithQuery(), c.pathWithQuery);
    // A bodiless request may have no data at all or a null value; both pass.
    if (c.body.is_null()) {
        EXPECT_FALSE(sent.data.has_value() && !sent.data->is_null());
    } else {
        ASSERT_TRUE(sent.data.has_value());
        EXPECT_EQ(*sent.data, c.body);
    }
    // Queueing concerns writes only, so the flag in the GET rows is not compared.
    if (c.method != QLatin1String("GET")) {
        EXPECT_EQ(requestPaths::isQueueable(sent), c.queueable);
    }
}

// The id holds a slash, a question mark and a hash, each of which would end or split the path
// segment if sent bare. It must arrive as "p%2F1%3Fx%23y". Like the other helpers it uses EXPECT
// and not ASSERT, whose plain return is not allowed in a coroutine.
QCoro::Task<> linkCallsEntityLinks(LinkCallsRig& rig) {
    auto call = rig.links->getEntityLinks(QStringLiteral("person"), QStringLiteral("p/1?x#y"));
    const LinksPage page = co_await call;
    EXPECT_EQ(page.links().size(), 1);
}
// Here the kind and id travel in the query, so the ampersand is the risky character: unescaped,
// "n&1" would end entity_id at "n" and start another parameter.
QCoro::Task<> linkCallsSuggestions(LinkCallsRig& rig) {
    auto call = rig.links->getSuggestions(QStringLiteral("note"), QStringLiteral("n&1"));
    const QList<LinkedEntity> list = co_await call;
    EXPECT_EQ(list.size(), 2);
}
// The caller gives no limit, yet the expected path ends in "?limit=20", so the repository adds it.
// An empty list is a valid answer.
QCoro::Task<> linkCallsBacklinks(LinkCallsRig& rig) {
    auto call = rig.links->getBacklinks(QStringLiteral("task"), QStringLiteral("t 1"));
    const QList<Backlink> list = co_await call;
    EXPECT_TRUE(list.isEmpty());
}
// The scripted count is 3.7 and the result 3: the fraction is dropped, not rounded to 4.
QCoro::Task<> linkCallsCount(LinkCallsRig& rig) {
    auto call = rig.links->getSuggestionsCount(QStringLiteral("task"), QStringLiteral("t1"));
    const qint64 count = co_await call;
    EXPECT_EQ(count, 3);
}
// The request sets no link type, but the expected body still has "link_type" as "related" beside
// the given relation type. The returned link comes from the answer, which is why its id is "l9".
QCoro::Task<> linkCallsCreate(LinkCallsRig& rig) {
    CreateLinkRequest request({.sourceType = QStringLiteral("person"),
                               .sourceId = QStringLiteral("p1"),
                               .targetType = QStringLiteral("project"),
                               .targetId = QStringLiteral("j1"),
                               .relationType = QStringLiteral("references")});
    auto call = rig.links->createLink(request);
    const EntityLink link = co_await call;
    EXPECT_EQ(link.id(), QStringLiteral("l9"));
}
QCoro::Task<> linkCallsDelete(LinkCallsRig& rig) {
    auto call = rig.links->deleteLink(QStringLiteral("l/9"));
    co_await call;
}
// The answer's state and verdict are both null and must still be readable; only applied carries a
// value.
QCoro::Task<> linkCallsFeedback(LinkCallsRig& rig) {
    const RelationshipFeedbackResult result =
        co_await rig.links->relationshipFeedback(QStringLiteral("r1"), RelationshipVerdict::neutral);
    EXPECT_TRUE(result.applied());
}
QCoro::Task<> linkCallsLoadAliases(LinkCallsRig& rig) {
    const QList<EntityAlias> list =
        co_await rig.aliases->loadEntityAliases(QStringLiteral("person"), QStringLiteral("p#1"));
    EXPECT_EQ(list.size(), 1);
}
// Sends "ACME" but is answered with "Bob", which shows that the returned alias is read from the
// answer and not copied from the argument.
QCoro::Task<> linkCallsAddAlias(LinkCallsRig& rig) {
    const EntityAlias alias =
        co_await rig.aliases->addAlias(QStringLiteral("organization"), QStringLiteral("o1"), QStringLiteral("ACME"));
    EXPECT_EQ(alias.alias(), QStringLiteral("Bob"));
}
// An alias id may contain dots as long as they are not the whole segment: "a/.." becomes "a%2F..",
// a single segment that a normaliser leaves alone. A bare ".." in a path part is refused, as the
// second table shows.
QCoro::Task<> linkCallsRemoveAlias(LinkCallsRig& rig) {
    auto call = rig.aliases->removeAlias(QStringLiteral("person"), QStringLiteral("p1"), QStringLiteral("a/.."));
    co_await call;
}

// The last value in a row is the queueing rule. Creating and deleting links and adding and
// removing aliases may wait offline, while relationship feedback may not, although it is a POST as
// well.
INSTANTIATE_TEST_SUITE_P(
    Calls, LinkCalls,
    ::testing::Values(LinkCallCase{"entity links", linkCallsEntityLinks,
                                   Json{{"links", Json::array({linkCallsEntityJson("l1")})}, {"has_more", false}},
                                   "GET", "/links/entity/person/p%2F1%3Fx%23y", nullptr, false},
                      LinkCallCase{"suggestions", linkCallsSuggestions,
                                   Json::array({linkCallsEntityJson("s1"), linkCallsEntityJson("s2")}), "GET",
                                   "/graph/suggestions?entity_type=note&entity_id=n%261", nullptr, false},
                      LinkCallCase{"backlinks", linkCallsBacklinks, Json::array(), "GET",
                                   "/links/backlinks/task/t%201?limit=20", nullptr, false},
                      LinkCallCase{"a fractional count is truncated", linkCallsCount, Json{{"count", 3.7}}, "GET",
                                   "/links/suggestions/count?entity_type=task&entity_id=t1", nullptr, false},
                      LinkCallCase{"create", linkCallsCreate,
                                   Json{{"id", "l9"},
                                        {"source_type", "person"},
                                        {"source_id", "p1"},
                                        {"target_type", "project"},
                                        {"target_id", "j1"},
                                        {"created_at", "2026-03-01T10:00:00Z"}},
                                   "POST", "/links",
                                   Json{{"source_type", "person"},
                                        {"source_id", "p1"},
                                        {"target_type", "project"},
                                        {"target_id", "j1"},
                                        {"link_type", "related"},
                                        {"relation_type", "references"}},
                                   true},
                      LinkCallCase{"delete", linkCallsDelete, nullptr, "DELETE", "/links/l%2F9", nullptr, true},
                      LinkCallCase{"feedback is never queued", linkCallsFeedback,
                                   Json{{"relationship_state", nullptr}, {"verdict", nullptr}, {"applied", true}},
                                   "POST", "/graph/relationships/r1/feedback", Json{{"verdict", "neutral"}}, false},
                      LinkCallCase{"aliases", linkCallsLoadAliases, Json::array({linkCallsAliasJson()}), "GET",
                                   "/aliases/person/p%231", nullptr, false},
                      LinkCallCase{"add an alias", linkCallsAddAlias, linkCallsAliasJson(), "POST",
                                   "/aliases/organization/o1", Json{{"alias", "ACME"}}, true},
                      LinkCallCase{"remove an alias", linkCallsRemoveAlias, nullptr, "DELETE",
                                   "/aliases/person/p1/a%2F..", nullptr, true}));

// These rows need no answer or expected request, because a refused call must never get as far as
// the transport.
struct LinkPathRefusalCase {
    const char* name;
    std::function<QCoro::Task<>(LinkCallsRig&)> call;
};

void PrintTo(const LinkPathRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkPathRefusals : public ::testing::TestWithParam<LinkPathRefusalCase> {};

// A part that a path normaliser would fold into another route is refused before any request.
TEST_P(LinkPathRefusals, ThrowBeforeAnythingIsSent) {
    const LinkPathRefusalCase& c = GetParam();
    LinkCallsRig rig;
    // The call is both made and awaited inside the macro, so the refusal is caught whether it is
    // raised at once or when the task runs.
    EXPECT_THROW(runSync(c.call(rig)), ApiError);
    EXPECT_TRUE(rig.transport->sent.isEmpty());
}

// An empty id would leave the path ending in a bare slash, which could match a different route.
QCoro::Task<> linkRefuseEmptyId(LinkCallsRig& rig) {
    auto call = rig.links->getEntityLinks(QStringLiteral("task"), QString());
    co_await call;
}
// The kind is a path segment too, so it is held to the same rule as the id.
QCoro::Task<> linkRefuseDotKind(LinkCallsRig& rig) {
    auto call = rig.links->getBacklinks(QStringLiteral(".."), QStringLiteral("t1"));
    co_await call;
}
QCoro::Task<> linkRefuseDotLink(LinkCallsRig& rig) {
    auto call = rig.links->deleteLink(QStringLiteral("."));
    co_await call;
}
QCoro::Task<> linkRefuseFeedbackId(LinkCallsRig& rig) {
    auto call = rig.links->relationshipFeedback(QStringLiteral(".."), RelationshipVerdict::confirmed);
    co_await call;
}
// The alias text goes in the body; it is the item id ".." that makes this call fail.
QCoro::Task<> linkRefuseAliasItem(LinkCallsRig& rig) {
    auto call = rig.aliases->addAlias(QStringLiteral("person"), QStringLiteral(".."), QStringLiteral("Bob"));
    co_await call;
}
// The kind and item id are valid here, so the refusal can come only from the empty alias id in the
// last segment.
QCoro::Task<> linkRefuseAliasId(LinkCallsRig& rig) {
    auto call = rig.aliases->removeAlias(QStringLiteral("person"), QStringLiteral("p1"), QString());
    co_await call;
}

INSTANTIATE_TEST_SUITE_P(Paths, LinkPathRefusals,
                         ::testing::Values(LinkPathRefusalCase{"an empty item id", linkRefuseEmptyId},
                                           LinkPathRefusalCase{"a kind of ..", linkRefuseDotKind},
                                           LinkPathRefusalCase{"a link id of .", linkRefuseDotLink},
                                           LinkPathRefusalCase{"a relationship id of ..", linkRefuseFeedbackId},
                                           LinkPathRefusalCase{"an aliased item of ..", linkRefuseAliasItem},
                                           LinkPathRefusalCase{"an empty alias id", linkRefuseAliasId}));

// An answer that cannot be read has to surface as an error, since an empty list or a zero count
// would look to the caller like a true result.
TEST(LinkCallAnswers, AMalformedAnswerIsUnreadableNeverEmpty) {
    LinkCallsRig rig;
    // The first record is good and the second has a verdict the reader does not accept, so the
    // error must point at index 1.
    Json rejected = linkCallsEntityJson("s1");
    rejected["feedback_verdict"] = "rejected";
    rig.transport->script({FakeTransport::answer(200, Json::array({linkCallsEntityJson("s0"), rejected}))});
    try {
        runSync(rig.links->getSuggestions(QStringLiteral("task"), QStringLiteral("t1")));
        FAIL() << "read a rejected suggestion";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.isParseError());
        // The detail is optional, so its presence is asserted before it is read as text.
        ASSERT_TRUE(error.data().has_value());
        const std::string detail = error.data()->get<std::string>();
        // The detail has to name both the place in the list and the cause, so that a bad record
        // can be found in a long answer.
        EXPECT_NE(detail.find("[1]"), std::string::npos) << detail;
        EXPECT_NE(detail.find("Unknown feedback verdict: rejected"), std::string::npos) << detail;
    }
    // An object without a count is refused and not taken as zero.
    rig.transport->script({FakeTransport::answer(200, Json::object())});
    EXPECT_THROW(runSync(rig.links->getSuggestionsCount(QStringLiteral("task"), QStringLiteral("t1"))), ApiError);
}

} // namespace
} // namespace korvella
