/*
 * Runs the organization and person repositories against a scripted transport and an entity cache,
 * and checks what a call returns, what it sends and what it leaves cached. The list tests describe
 * both repositories with one small table of kinds, so a read of either comes down to a list of ids
 * that can be compared alike. The single reads and the writes call the repositories directly. A
 * test fills the cache where it needs to, scripts an answer, runs the call to its end through
 * runSync and then looks at the recorded requests and the cache.
 */
#include "core/network/api_error.h"
#include "core/storage/entity_cache.h"
#include "support/people_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::organizationJson;
using test::PeopleRepositoryRig;
using test::personJson;

// Waits for outstanding cache writes before reading, so a write started by a repository call is
// seen here. The ids come back sorted, so a comparison does not depend on the order in which the
// cache holds them. An entry without an id shows up as an empty string instead of being dropped.
QStringList cachedIds(EntityCache& cache, const QString& kind) {
    runSync(cache.whenWritesSettle());
    QStringList ids;
    for (const Json& entry : runSync(cache.read(kind)))
        ids << QString::fromStdString(entry.value("id", std::string()));
    ids.sort();
    return ids;
}

// Keeps the order of the records, unlike cachedIds, so a test can check the order in which a
// repository returned them.
template <class T> QStringList idsOf(const QList<T>& records) {
    QStringList ids;
    for (const T& record : records)
        ids << record.id();
    return ids;
}

// ---- the list reads and their cache fallback -----------------------------------------------------

enum class ListFailure { none, network, unreadable };
// apiError and parseError both reach the caller as an ApiError; isParseError() tells them apart.
enum class ListOutcome { list, apiError, parseError };

// One row: the state before the read, what the transport does, and what must come of it. ids is
// compared only when outcome is list, so the throwing rows leave it empty.
struct PeopleFallbackCase {
    const char* name;
    ConnectivityStatus status;
    // When true, c2 and then c1 are cached before the read.
    bool cached;
    // The offline rows use none, so a request that went out after all would be answered with s1
    // and s2 and fail both the ids and the count.
    ListFailure failure;
    ListOutcome outcome;
    QStringList ids; // the list returned, when one is
    int requests;
};

// One list read of either kind, so both repositories run the same table.
struct PeopleListKind {
    const char* name;
    QString cacheKind;
    // Serves twice: as the JSON key that wraps the list in an answer, and as the path of the list
    // request, as in /people.
    const char* member;
    std::function<Json(const QString&)> record;
    // Runs getAll and reduces the records to ids, which hides the two record types behind one
    // signature.
    std::function<QList<QString>(PeopleRepositoryRig&)> read;
};

// The read lambdas take the rig as an argument instead of capturing one, so a kind can be run
// against a new rig for each case.
std::vector<PeopleListKind> peopleListKinds() {
    return {
        {"organizations", QStringLiteral("organization"), "organizations",
         [](const QString& id) { return organizationJson(id); },
         [](PeopleRepositoryRig& rig) { return idsOf(runSync(rig.organizations->getAll())); }},
        {"people", QStringLiteral("person"), "people", [](const QString& id) { return personJson(id); },
         [](PeopleRepositoryRig& rig) { return idsOf(runSync(rig.people->getAll())); }},
    };
}

class PeopleRepositoryFallback : public ::testing::TestWithParam<PeopleFallbackCase> {};

// Runs the row once for each kind. The cache is filled and the transport scripted before the read,
// and the requests are counted last, once the read has returned or thrown.
TEST_P(PeopleRepositoryFallback, AnswersFromTheCacheOnlyWhenTheServerIsOutOfReach) {
    const PeopleFallbackCase& c = GetParam();
    for (const PeopleListKind& kind : peopleListKinds()) {
        // Both kinds run inside one test, so the failure text has to name the kind as well as the
        // row.
        const std::string where = std::string(kind.name) + ": " + c.name;
        // A new rig per kind keeps the first kind's requests and records out of the second kind's
        // checks.
        PeopleRepositoryRig rig(c.status);
        // Stored as c2 before c1, so the expected {"c2", "c1"} shows that the fallback keeps the
        // stored order and does not sort.
        if (c.cached)
            runSync(rig.cache.putAll(kind.cacheKind, {kind.record(QStringLiteral("c2")), kind.record("c1")}));
        switch (c.failure) {
        case ListFailure::none:
            rig.transport->script(
                {FakeTransport::answer(200, Json{{kind.member, Json::array({kind.record("s1"), kind.record("s2")})}})});
            break;
        case ListFailure::network:
            rig.transport->script({TransportFailureKind::receiveTimeout});
            break;
        // The request succeeds with status 200, but its one record has a number as id and no other
        // member, so it cannot be decoded. The server did answer, so the cache must not stand in
        // for it.
        case ListFailure::unreadable:
            rig.transport->script({FakeTransport::answer(200, Json{{kind.member, Json::array({Json{{"id", 1}}})}})});
            break;
        }
        switch (c.outcome) {
        case ListOutcome::list:
            EXPECT_EQ(kind.read(rig), c.ids) << where;
            break;
        case ListOutcome::apiError:
            try {
                kind.read(rig);
                // ADD_FAILURE records the failure and carries on, so the request count below is
                // still checked. An exception that is not an ApiError is not caught here and fails
                // the test by itself.
                ADD_FAILURE() << where << ": must throw";
            } catch (const ApiError& error) {
                EXPECT_FALSE(error.isParseError()) << where;
            }
            break;
        case ListOutcome::parseError:
            try {
                kind.read(rig);
                ADD_FAILURE() << where << ": must throw";
            } catch (const ApiError& error) {
                EXPECT_TRUE(error.isParseError()) << where;
            }
            // cachedIds sorts, so records stored as c2, c1 are expected as c1, c2. With nothing
            // cached the kind must still be empty, which shows that no part of the bad answer was
            // stored.
            EXPECT_EQ(cachedIds(rig.cache, kind.cacheKind), c.cached ? (QStringList{"c1", "c2"}) : QStringList{})
                << where << ": an unreadable answer leaves the cache";
            break;
        }
        EXPECT_EQ(rig.transport->sent.size(), c.requests) << where;
    }
}

// With nothing cached, being offline gives an empty list after 0 requests, while a network failure
// online gives an error after 1. The unreadable rows throw with or without a cache. Test names are
// built from the index, as in Case0, because googletest does not accept the spaces and commas of
// the row names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeopleRepositoryFallback,
    ::testing::Values(
        PeopleFallbackCase{
            "offline, nothing cached", ConnectivityStatus::offline, false, ListFailure::none, ListOutcome::list, {}, 0},
        PeopleFallbackCase{"offline, cached",
                           ConnectivityStatus::offline,
                           true,
                           ListFailure::none,
                           ListOutcome::list,
                           {"c2", "c1"},
                           0},
        PeopleFallbackCase{"online, nothing cached",
                           ConnectivityStatus::online,
                           false,
                           ListFailure::none,
                           ListOutcome::list,
                           {"s1", "s2"},
                           1},
        PeopleFallbackCase{"online, cached: the server wins",
                           ConnectivityStatus::online,
                           true,
                           ListFailure::none,
                           ListOutcome::list,
                           {"s1", "s2"},
                           1},
        PeopleFallbackCase{"network failure, cached",
                           ConnectivityStatus::online,
                           true,
                           ListFailure::network,
                           ListOutcome::list,
                           {"c2", "c1"},
                           1},
        PeopleFallbackCase{"network failure, nothing cached",
                           ConnectivityStatus::online,
                           false,
                           ListFailure::network,
                           ListOutcome::apiError,
                           {},
                           1},
        PeopleFallbackCase{"unreadable answer, cached",
                           ConnectivityStatus::online,
                           true,
                           ListFailure::unreadable,
                           ListOutcome::parseError,
                           {},
                           1},
        PeopleFallbackCase{"unreadable answer, nothing cached",
                           ConnectivityStatus::online,
                           false,
                           ListFailure::unreadable,
                           ListOutcome::parseError,
                           {},
                           1}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(PeopleRepositoryList, BothAnswerShapesReadAlikeAndReplaceTheCachedKind) {
    for (const PeopleListKind& kind : peopleListKinds()) {
        // b comes before a, so the returned order and the sorted cache ids differ and each can be
        // checked for itself.
        const Json list = Json::array({kind.record("b"), kind.record("a")});
        for (const Json& answer : {Json{{kind.member, list}}, list}) {
            PeopleRepositoryRig rig;
            // The answer does not contain "gone". If the read merged instead of replacing, the
            // cached ids below would be a, b, gone.
            runSync(rig.cache.putAll(kind.cacheKind, {kind.record("gone")}));
            rig.transport->script({FakeTransport::answer(200, answer)});
            EXPECT_EQ(kind.read(rig), (QStringList{"b", "a"})) << kind.name << ": the server's order";
            EXPECT_EQ(cachedIds(rig.cache, kind.cacheKind), (QStringList{"a", "b"})) << kind.name;
            // Fatal, because the next check indexes sent[0].
            ASSERT_EQ(rig.transport->sent.size(), 1);
            EXPECT_EQ(rig.transport->sent[0].pathWithQuery(), QStringLiteral("/") + QString::fromLatin1(kind.member) +
                                                                  QStringLiteral("?include_archived=true"));
        }
    }
}

TEST(PeopleRepositoryList, ACacheThatDoesNotDecodeIsNoFallback) {
    PeopleRepositoryRig rig;
    // The entry has an id and nothing else, so it is no complete organization. With the server
    // timing out as well, the read must throw and not return an empty or partial list.
    runSync(rig.cache.putAll(QStringLiteral("organization"), {Json{{"id", "broken"}}}));
    rig.transport->script({TransportFailureKind::receiveTimeout});
    EXPECT_THROW(runSync(rig.organizations->getAll()), ApiError);
}

// ---- single reads and the writes ---------------------------------------------------------------------

TEST(PeopleRepositoryReads, OneOrganizationIsCachedButOnePersonIsNot) {
    PeopleRepositoryRig rig;
    rig.transport->script({FakeTransport::answer(200, organizationJson("o1", "Acme"))});
    EXPECT_EQ(runSync(rig.organizations->getOrganization("o1")).name(), QStringLiteral("Acme"));
    EXPECT_EQ(cachedIds(rig.cache, "organization"), QStringList{"o1"});
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/organizations/o1"));

    // Same rig as above, so the organization kind still holds o1; the check below looks at the
    // person kind alone, which must have stayed empty.
    rig.transport->script({FakeTransport::answer(200, personJson("p1", "Ann", "o1", "Acme"))});
    const PersonWithOrg person = runSync(rig.people->getPerson("p1"));
    EXPECT_EQ(person.organizationName(), std::optional<QString>("Acme"));
    EXPECT_EQ(cachedIds(rig.cache, "person"), QStringList{});
}

TEST(PeopleRepositoryWrites, APersonCachedFromAWriteHasNoOrganizationNameOffline) {
    PeopleRepositoryRig rig;
    Json answer = personJson("p1", "Ann", "o1");
    // Leaves an answer that has the organization's id but not its name.
    answer.erase("organization_name");
    rig.transport->script({FakeTransport::answer(201, answer)});
    const Person created = runSync(rig.people->createPerson(CreatePersonRequest({.id = "p1", .name = "Ann"})));
    EXPECT_EQ(created.organizationId(), std::optional<QString>("o1"));
    runSync(rig.cache.whenWritesSettle());
    // A second repository on the same client and cache that reports offline, so getAll has to
    // answer from what the create stored.
    PersonRepository offline(rig.client, &rig.cache, test::connectivityIn(ConnectivityStatus::offline));
    const QList<PersonWithOrg> cached = runSync(offline.getAll());
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].organizationId(), std::optional<QString>("o1"));
    // The missing name is nullopt, not an empty string.
    EXPECT_EQ(cached[0].organizationName(), std::nullopt);
}

// Every key goes out, null or not; "" stays "" so the server clears the member instead of leaving it.
TEST(PeopleRepositoryWrites, BodiesCarryEveryKey) {
    // send makes one repository call. answer has to decode as the record that call returns, or
    // send would throw before the request is checked.
    struct BodyCase {
        const char* name;
        std::function<void(PeopleRepositoryRig&)> send;
        Json answer;
        QString method;
        QString path;
        Json body;
    };
    // A member the caller did not set is expected as null and a cleared one as "". In the update
    // of a person, phone is unset and goes out null, while email was given as "" and goes out as
    // "".
    const std::vector<BodyCase> cases = {
        {"create person",
         [](PeopleRepositoryRig& rig) {
             runSync(rig.people->createPerson(CreatePersonRequest({.id = "p1", .name = "Ann", .email = "a@x.io"})));
         },
         personJson("p1"), "POST", "/people",
         Json{{"id", "p1"},
              {"name", "Ann"},
              {"email", "a@x.io"},
              {"phone", nullptr},
              {"avatar_url", nullptr},
              {"organization_id", nullptr},
              {"role", nullptr},
              {"notes", nullptr}}},
        {"update person clearing the e-mail and the organization",
         [](PeopleRepositoryRig& rig) {
             runSync(rig.people->updatePerson(
                 "p1", UpdatePersonRequest({.name = "Ann", .email = "", .organizationId = "", .expectedVersion = 3})));
         },
         personJson("p1"), "PUT", "/people/p1",
         Json{{"name", "Ann"},
              {"email", ""},
              {"phone", nullptr},
              {"avatar_url", nullptr},
              {"organization_id", ""},
              {"role", nullptr},
              {"notes", nullptr},
              {"expected_version", 3}}},
        {"create organization",
         [](PeopleRepositoryRig& rig) {
             runSync(rig.organizations->createOrganization(
                 CreateOrganizationRequest({.id = "o1", .name = "Acme", .parentOrganizationId = "o0"})));
         },
         organizationJson("o1"), "POST", "/organizations",
         Json{{"id", "o1"},
              {"name", "Acme"},
              {"domain", nullptr},
              {"logo_url", nullptr},
              {"color", nullptr},
              {"icon", nullptr},
              {"notes", nullptr},
              {"parent_organization_id", "o0"}}},
        {"update organization: only out from under its parent",
         [](PeopleRepositoryRig& rig) {
             // The parent id itself goes out null, as an untouched member does; the removal is
             // carried by clear_parent_organization alone.
             runSync(rig.organizations->updateOrganization(
                 "o1", UpdateOrganizationRequest({.clearParentOrganization = true})));
         },
         organizationJson("o1"), "PUT", "/organizations/o1",
         Json{{"name", nullptr},
              {"domain", nullptr},
              {"logo_url", nullptr},
              {"color", nullptr},
              {"icon", nullptr},
              {"notes", nullptr},
              {"expected_version", nullptr},
              {"parent_organization_id", nullptr},
              {"clear_parent_organization", true}}},
    };
    for (const BodyCase& c : cases) {
        PeopleRepositoryRig rig;
        rig.transport->script({FakeTransport::answer(200, c.answer)});
        c.send(rig);
        // Fatal, since sent[0] is read next; it ends the whole test, not just this case.
        ASSERT_EQ(rig.transport->sent.size(), 1) << c.name;
        const HttpRequest& sent = rig.transport->sent[0];
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.pathPart(), c.path) << c.name;
        ASSERT_TRUE(sent.data) << c.name;
        EXPECT_EQ(*sent.data, c.body) << c.name << ": " << sent.data->dump();
    }
}

TEST(PeopleRepositoryWrites, ArchiveAndDeleteKeepTheCacheInStep) {
    PeopleRepositoryRig rig;
    // o1 is archived and o2 deleted, so the last check can show that the delete removed o2 alone.
    runSync(rig.cache.putAll("organization", {organizationJson("o1"), organizationJson("o2")}));
    Json archived = organizationJson("o1");
    archived["archived_at"] = "2026-02-01T00:00:00.000Z";
    rig.transport->script({FakeTransport::answer(200, archived)});
    EXPECT_TRUE(runSync(rig.organizations->archiveOrganization("o1")).archivedAt());
    EXPECT_EQ(rig.transport->sent[0].pathPart(), QStringLiteral("/organizations/o1/archive"));
    // The path says everything; an archive request has no body.
    EXPECT_FALSE(rig.transport->sent[0].data);
    // cache.get is called directly here, without the wait that cachedIds makes, so the wait has to
    // be made first.
    runSync(rig.cache.whenWritesSettle());
    EXPECT_EQ((*runSync(rig.cache.get("organization", "o1")))["archived_at"], archived["archived_at"]);

    rig.transport->script({FakeTransport::answer(204)});
    runSync(rig.organizations->deleteOrganization("o2"));
    // sent keeps the requests of the whole rig: index 0 is the archive, index 1 the delete.
    EXPECT_EQ(rig.transport->sent[1].method, QStringLiteral("DELETE"));
    EXPECT_EQ(cachedIds(rig.cache, "organization"), QStringList{"o1"});
}

TEST(PeopleRepositoryWrites, ARefusedWriteLeavesTheCache) {
    PeopleRepositoryRig rig;
    runSync(rig.cache.putAll("person", {personJson("p1", "Before")}));
    rig.transport->script({FakeTransport::answer(409, Json{{"message", "Version conflict"}})});
    try {
        runSync(rig.people->updatePerson("p1", UpdatePersonRequest({.name = "After", .expectedVersion = 1})));
        ADD_FAILURE() << "a stale version must fail";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 409);
    }
    // The second refusal is a delete answered with 404; here too the cached record must stay.
    rig.transport->script({FakeTransport::answer(404, Json{{"message", "gone"}})});
    EXPECT_THROW(runSync(rig.people->deletePerson("p1")), ApiError);
    runSync(rig.cache.whenWritesSettle());
    // Covers both refusals at once: an update cached too early would read "After", and a delete
    // carried out too early would leave no record to find.
    EXPECT_EQ((*runSync(rig.cache.get("person", "p1")))["name"], "Before");
}

} // namespace
} // namespace korvella
