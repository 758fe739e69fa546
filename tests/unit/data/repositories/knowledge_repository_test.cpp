/*
 * Checks the knowledge repository against a scripted transport: which request a call sends, which
 * ids it refuses, and how it reads or rejects the answer. A test scripts the answer first, then
 * runs the call with runSync, then looks at the returned value or at the transport's list of sent
 * requests. Tests that inspect that list start from a fresh rig, while the test on answers keeps
 * one rig and scripts a new answer before every call. Failures are expected as ApiError, whether
 * the id, the shape of the answer or the HTTP status is the cause.
 */
#include "core/network/api_error.h"
#include "data/repositories/knowledge_repository.h"
#include "support/knowledge_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;
using test::knowledgeEntityJson;
using test::KnowledgeRepositoryRig;

TEST(KnowledgeRepository, EachCallSendsItsRequest) {
    struct Case {
        const char* name;
        std::function<void(KnowledgeRepository&)> call;
        Json answer;
        const char* method;
        const char* path;
        // A null body means that the request carries none.
        Json body;
    };
    // The answer's id need not match the id passed to the call, as this table checks only what is
    // sent.
    const Json entry = knowledgeEntityJson(QStringLiteral("e 1"));
    const Case cases[] = {
        {"entities", [](KnowledgeRepository& r) { runSync(r.getEntities()); }, Json::array(), "GET",
         "/knowledge/entities", nullptr},
        {"patches", [](KnowledgeRepository& r) { runSync(r.getPatches()); }, Json::array(), "GET", "/knowledge/patches",
         nullptr},
        {"stats", [](KnowledgeRepository& r) { runSync(r.getPatchStats()); }, Json{{"pending_count", 1}}, "GET",
         "/knowledge/patches/stats", nullptr},
        {"summary", [](KnowledgeRepository& r) { runSync(r.getProfileSummary()); },
         Json{{"summary", ""}, {"core_facts", Json::array()}}, "GET", "/knowledge/profile/summary", nullptr},
        {"approve",
         [](KnowledgeRepository& r) { runSync(r.reviewPatch(QStringLiteral("p/1"), ReviewAction::approve)); }, entry,
         "POST", "/knowledge/patches/p%2F1", Json{{"action", "approve"}}},
        {"reject", [](KnowledgeRepository& r) { runSync(r.reviewPatch(QStringLiteral("p1"), ReviewAction::reject)); },
         nullptr, "POST", "/knowledge/patches/p1", Json{{"action", "reject"}}},
        {"pin", [](KnowledgeRepository& r) { runSync(r.pinEntity(QStringLiteral("e 1"))); }, entry, "POST",
         "/knowledge/entities/e%201/pin", nullptr},
        {"unpin", [](KnowledgeRepository& r) { runSync(r.unpinEntity(QStringLiteral("a?b"))); }, entry, "DELETE",
         "/knowledge/entities/a%3Fb/pin", nullptr},
        {"delete", [](KnowledgeRepository& r) { runSync(r.deleteEntity(QStringLiteral("a#b"))); }, nullptr, "DELETE",
         "/knowledge/entities/a%23b", nullptr},
        {"clear", [](KnowledgeRepository& r) { runSync(r.clearAll()); }, Json{{"deleted_count", 4}}, "DELETE",
         "/knowledge/entities/all", nullptr},
    };
    // A new rig per case keeps the count of sent requests at one and stops a leftover answer from
    // reaching the next case.
    for (const Case& c : cases) {
        KnowledgeRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        c.call(*rig.repository);
        // An assertion rather than an expectation, because first() below needs a non-empty list.
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
        const HttpRequest& sent = rig.transport->sent.first();
        EXPECT_EQ(sent.method, QString::fromLatin1(c.method)) << c.name;
        // The path is compared with its escapes: the id "p/1" must arrive as "p%2F1", or its slash
        // would split it into two segments.
        EXPECT_EQ(sent.path, QString::fromLatin1(c.path)) << c.name;
        // A request without data and one with null data both compare equal to a null body here.
        EXPECT_EQ(sent.data.value_or(Json()), c.body) << c.name;
    }
}

TEST(KnowledgeRepository, IdsThatWouldNameAnotherRouteAreRefusedBeforeAnyRequest) {
    // Deleting an entry with the id "all" would build the very path that clearAll uses and wipe
    // every entry. The empty and dotted ids would likewise change the route once the path is
    // normalised.
    for (const char* id : {"all", "", ".", ".."}) {
        KnowledgeRepositoryRig rig;
        const QString entryId = QString::fromLatin1(id);
        EXPECT_THROW(runSync(rig.repository->deleteEntity(entryId)), ApiError) << id;
        EXPECT_THROW(runSync(rig.repository->pinEntity(entryId)), ApiError) << id;
        EXPECT_THROW(runSync(rig.repository->unpinEntity(entryId)), ApiError) << id;
        // No answer is scripted, since the refusal has to come before the transport is reached.
        EXPECT_TRUE(rig.transport->sent.isEmpty()) << id;
    }
    KnowledgeRepositoryRig rig;
    EXPECT_THROW(runSync(rig.repository->reviewPatch(QStringLiteral(".."), ReviewAction::approve)), ApiError);
    EXPECT_TRUE(rig.transport->sent.isEmpty());
}

TEST(KnowledgeRepository, AnswersAreReadAsTheirRecordsOrFailTheCall) {
    KnowledgeRepositoryRig rig;
    Json list = Json::array({knowledgeEntityJson(QStringLiteral("a")), knowledgeEntityJson(QStringLiteral("b"))});
    rig.transport->script({FakeTransport::answer(200, list)});
    const QList<KnowledgeEntity> read = runSync(rig.repository->getEntities());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[1].id(), QStringLiteral("b"));

    // One unreadable record fails the whole list; the good record before it is not returned on its
    // own.
    list[1]["category"] = "health";
    rig.transport->script({FakeTransport::answer(200, list)});
    EXPECT_THROW(runSync(rig.repository->getEntities()), ApiError);

    rig.transport->script({FakeTransport::answer(200, Json::object())});
    EXPECT_THROW(runSync(rig.repository->getPatches()), ApiError);

    // A null answer to a review is valid and gives no entity, whereas a list in its place is an
    // error.
    rig.transport->script({FakeTransport::answer(200, nullptr)});
    EXPECT_FALSE(runSync(rig.repository->reviewPatch(QStringLiteral("p1"), ReviewAction::approve)).has_value());
    rig.transport->script({FakeTransport::answer(200, Json::array())});
    EXPECT_THROW(runSync(rig.repository->reviewPatch(QStringLiteral("p1"), ReviewAction::approve)), ApiError);

    // The count is required and must be a number: a missing one, the text "3" and an answer that
    // is no object all fail.
    for (const Json& answer : {Json::object(), Json{{"deleted_count", "3"}}, Json::array()}) {
        rig.transport->script({FakeTransport::answer(200, answer)});
        EXPECT_THROW(runSync(rig.repository->clearAll()), ApiError) << answer.dump();
    }
    // A real number is accepted as a count, so 3.0 reads as 3.
    rig.transport->script({FakeTransport::answer(200, Json{{"deleted_count", 3.0}})});
    EXPECT_EQ(runSync(rig.repository->clearAll()), 3);
}

TEST(KnowledgeRepository, AServerFailureArrivesAsAnApiError) {
    KnowledgeRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(404, Json{{"message", "No knowledge entry with this id"}})});
    try {
        runSync(rig.repository->pinEntity(QStringLiteral("e1")));
        // Reached only when the call does not throw; without it a swallowed 404 would pass
        // unnoticed.
        FAIL() << "a 404 read as success";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

} // namespace
} // namespace korvella
