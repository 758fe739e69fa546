/*
 * Runs person writes through the mutations notifier over a scripted transport, then checks both
 * the request that went out and what the people list shows afterwards. Each test builds a rig
 * whose list already holds one person, sets a handler for the writes, runs the write to its end
 * with runSync and reads the list back. A handler either answers by method and path or throws the
 * failure of a write queued offline. The handler has to be set after the rig is built, since the
 * rig's first load takes its answer from the transport's script.
 */
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/state/provider_container.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "support/people_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::organizationJson;
using test::personJson;

// The failure of a write kept for later: a connection error that carries an OfflineQueuedMarker.
// The tests below expect a mutation that meets it to return normally and leave the changed person
// on show, where a refused write is rolled back.
TransportFailure queuedPersonWrite(const HttpRequest& request) {
    return TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(), std::nullopt,
                            OfflineQueuedMarker{});
}

// Answers by method and path: "PUT /people/p1" → its answers in turn (the last one repeats).
FakeTransport::Handler routedAnswers(std::map<QString, std::vector<HttpResponse>> routes) {
    // Shared, because answers are used up as requests come in: copies of the handler then work
    // through one table instead of each starting again from the first answer.
    auto table = std::make_shared<std::map<QString, std::vector<HttpResponse>>>(std::move(routes));
    return [table](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        auto found = table->find(request.method + QStringLiteral(" ") + request.pathPart());
        // A route without answers gets a 500, so an unplanned request looks like a server error to
        // the code under test. routedAnswers({}) uses this to refuse every request.
        if (found == table->end() || found->second.empty())
            co_return FakeTransport::answer(500, Json{{"message", "unscripted"}});
        // A copy, since the erase below would leave a reference to the front dangling.
        HttpResponse next = found->second.front();
        if (found->second.size() > 1)
            found->second.erase(found->second.begin());
        co_return next;
    };
}

// Starts each test with p1 "Ann" of "Acme" loaded in the list at version 2. That version differs
// from the 1 the update cases send, so the body shows which of the two was used.
struct PersonWriteRig {
    PersonWriteRig()
        : container({personRepositoryProvider.overrideWithValue(repos.people),
                     organizationRepositoryProvider.overrideWithValue(repos.organizations)}) {
        Json ann = personJson("p1", "Ann", QStringLiteral("o1"), QStringLiteral("Acme"));
        ann["email"] = "ann@acme.io";
        ann["version"] = 2;
        repos.transport->script({FakeTransport::answer(200, Json{{"people", Json::array({ann})}})});
        sub = container.listen(peopleProvider, [](const auto&) {});
        runSync(container.future(peopleProvider));
        // Forgets the request of the first load, so that sent[0] is the first request of the write
        // under test.
        repos.transport->sent.clear();
    }
    PersonMutations& mutations() { return container.read(personMutationsProvider.notifier()); }
    // Needs p1 to be in the list, as the lookup is dereferenced unchecked. The result is a copy:
    // call it again after a write to see the change.
    PersonWithOrg shown() { return *container.read(peopleProvider.notifier()).personById("p1"); }

    // Declared before the container, whose overrides are built from its repositories; members are
    // destroyed in reverse, so the subscription goes first and the repositories last.
    test::PeopleRepositoryRig repos;
    ProviderContainer container;
    Subscription sub;
};

// The answer to a write, which carries the organization's id but not its name. A new name can
// therefore reach the list only through a second read of the person.
Json personAnswer(const char* name, qint64 version, bool withOrganization) {
    Json answer = personJson("p1", QString::fromLatin1(name), QStringLiteral("o1"));
    answer.erase("organization_name");
    if (!withOrganization)
        answer["organization_id"] = nullptr;
    answer["version"] = version;
    return answer;
}

TEST(PersonWrites, AnUpdateSettlesByTheServersAnswer) {
    Json full = personJson("p1", "New", QStringLiteral("o1"), QStringLiteral("Acme Inc"));
    // A name that is neither the old nor the new one, so the shown name tells the outcomes apart:
    // "Ann" is a rollback, "New" the update, "Elsewhere" the server's copy.
    Json elsewhere = personJson("p1", "Elsewhere", QStringLiteral("o1"), QStringLiteral("Acme"));
    elsewhere["version"] = 7;
    struct OutcomeCase {
        const char* name;
        FakeTransport::Handler server;
        // The status of the ApiError the update must throw; nullopt when it must return a person.
        std::optional<int> status;
        QString shownName;
    };
    // After a 409 the person is read again. If that read fails too, here with a 404, the list goes
    // back to "Ann" and the caller still gets the 409, not the error of the read.
    const std::vector<OutcomeCase> cases = {
        {"success: the person read again brings the organization's name",
         routedAnswers({{"PUT /people/p1", {FakeTransport::answer(200, personAnswer("New", 3, true))}},
                        {"GET /people/p1", {FakeTransport::answer(200, full)}}}),
         std::nullopt, "New"},
        {"queued offline",
         [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw queuedPersonWrite(request); },
         std::nullopt, "New"},
        {"409, the server's copy loads",
         routedAnswers({{"PUT /people/p1", {FakeTransport::answer(409, Json{{"message", "Version conflict"}})}},
                        {"GET /people/p1", {FakeTransport::answer(200, elsewhere)}}}),
         409, "Elsewhere"},
        {"409, the server's copy does not load",
         routedAnswers({{"PUT /people/p1", {FakeTransport::answer(409, Json{{"message", "Version conflict"}})}},
                        {"GET /people/p1", {FakeTransport::answer(404, Json{{"message", "gone"}})}}}),
         409, "Ann"},
        {"404", routedAnswers({{"PUT /people/p1", {FakeTransport::answer(404, Json{{"message", "gone"}})}}}), 404,
         "Ann"},
        {"500", routedAnswers({{"PUT /people/p1", {FakeTransport::answer(500, Json{{"message", "down"}})}}}), 500,
         "Ann"},
    };
    for (const OutcomeCase& c : cases) {
        // A new rig for each case, so no case starts from the list or the requests the one before
        // it left.
        PersonWriteRig rig;
        rig.repos.transport->setHandler(c.server);
        try {
            const std::optional<PersonWithOrg> answer =
                runSync(rig.mutations().update("p1", UpdatePersonRequest({.name = "New", .expectedVersion = 1})));
            EXPECT_FALSE(c.status) << c.name << ": must fail";
            ASSERT_TRUE(answer) << c.name;
        } catch (const ApiError& error) {
            EXPECT_EQ(error.statusCode(), c.status) << c.name;
        }
        EXPECT_EQ(rig.shown().name(), c.shownName) << c.name;
        ASSERT_FALSE(rig.repos.transport->sent.isEmpty()) << c.name;
        EXPECT_EQ((*rig.repos.transport->sent[0].data)["expected_version"], 1)
            << c.name << ": the form's version, not the list's 2";
        // Compares pointers, which works because c refers to an element of cases itself. The list
        // held "Acme" and the PUT answer has no name, so "Acme Inc" proves the GET was used.
        if (c.name == cases[0].name) {
            EXPECT_EQ(rig.shown().organizationName(), std::optional<QString>("Acme Inc"));
        }
    }
}

// An update field has three states: unset goes as null and keeps the value, text replaces it, and
// empty text clears it. The shown copy must follow the same rule at once, and clearing the
// organization's id takes its name along.
TEST(PersonWrites, EmptiedFieldsAndNoOrganizationGoAsEmptyTextAndClearTheCopy) {
    PersonWriteRig rig;
    rig.repos.transport->setHandler(
        [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw queuedPersonWrite(request); });
    runSync(rig.mutations().update("p1", UpdatePersonRequest({.email = "", .organizationId = ""})));
    const Json& body = *rig.repos.transport->sent[0].data;
    EXPECT_EQ(body["email"], "");
    EXPECT_EQ(body["organization_id"], "");
    EXPECT_EQ(body["name"], nullptr) << "null leaves it";
    EXPECT_EQ(body["expected_version"], 2) << "without the form's version, the list's";
    const PersonWithOrg shown = rig.shown();
    EXPECT_EQ(shown.email(), std::nullopt);
    EXPECT_EQ(shown.organizationId(), std::nullopt);
    EXPECT_EQ(shown.organizationName(), std::nullopt);
    EXPECT_EQ(shown.name(), QStringLiteral("Ann"));
}

// The id in the request is not kept: the mutation picks another, and the returned person, the
// first row of the list and the body sent must all agree on it.
TEST(PersonWrites, ACreateQueuedOfflineReturnsTheOptimisticPerson) {
    PersonWriteRig rig;
    rig.repos.transport->setHandler(
        [](const HttpRequest& request) -> QCoro::Task<HttpResponse> { throw queuedPersonWrite(request); });
    const PersonWithOrg made = runSync(rig.mutations().create(CreatePersonRequest({.id = "x", .name = "Bo"})));
    EXPECT_NE(made.id(), QStringLiteral("x"));
    EXPECT_EQ(made.name(), QStringLiteral("Bo"));
    const QList<PersonWithOrg> shown = rig.container.read(peopleProvider.notifier()).currentList();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id(), made.id());
    EXPECT_EQ((*rig.repos.transport->sent[0].data)["id"], made.id().toStdString());
}

// With no routes the archive is answered with a 500, so the optimistic change has to be undone,
// with the organization's name intact.
TEST(PersonWrites, ARefusedArchiveShowsThePersonActiveAgain) {
    PersonWriteRig rig;
    rig.repos.transport->setHandler(routedAnswers({}));
    EXPECT_THROW(runSync(rig.mutations().archive("p1")), ApiError);
    EXPECT_FALSE(rig.shown().archivedAt());
    EXPECT_EQ(rig.shown().organizationName(), std::optional<QString>("Acme"));
    // An id that is not in the list gives a false result instead of an exception, even though this
    // handler answers every request with a 500.
    EXPECT_FALSE(runSync(rig.mutations().unarchive("nowhere")));
}

} // namespace
} // namespace korvella
