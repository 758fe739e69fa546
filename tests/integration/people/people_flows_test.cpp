// People and organizations written by the client against a live stand-in server, then read back from the server.
#include "core/json/json_bridge.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/organization_repository.h"
#include "data/repositories/person_repository.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "features/people/person_mutations.h"
#include "shared/utils/pending_delete.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/manual_timers.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Drives the people and organization mutations through a real client and server, and compares two
// views after each step: the lists the client shows and the record the server returns. SetUp
// starts a server, registers an account and builds a provider container whose repositories use
// that live client. Both lists are loaded before a test begins, so mutations act on filled state.
// Time for delayed deletes comes from manual timers and passes when a test advances them. The
// helpers block until a mutation has finished, which lets the tests read as plain sequences.
class PeopleFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        // A fixed local user id, not the id of the registered account, is set before any
        // repository gets the cache.
        cache.setUser(QStringLiteral("u1"));
        client = test::liveClientFor(server, account.accessToken, transport);
        const auto online = test::connectivityIn(ConnectivityStatus::online);
        // What is replaced is the repositories and the timers; the mutations and lists under test
        // are the app's own. The repositories share one client, one cache and one connectivity
        // state that says online.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            personRepositoryProvider.overrideWithValue(std::make_shared<PersonRepository>(client, &cache, online)),
            organizationRepositoryProvider.overrideWithValue(
                std::make_shared<OrganizationRepository>(client, &cache, online)),
            peopleTimersProvider.overrideWithValue(&timers)});
        // The subscriptions are kept in members so that both lists stay listened to for the whole
        // test, even though the callbacks do nothing.
        peopleSub = container->listen(peopleProvider, [](const auto&) {});
        organizationsSub = container->listen(organizationsProvider, [](const auto&) {});
        // Waits for the first load of each list; without it a mutation could run against a list
        // that is still loading.
        runSync(container->future(peopleProvider));
        runSync(container->future(organizationsProvider));
    }

    PersonMutations& people() { return container->read(personMutationsProvider.notifier()); }
    OrganizationMutations& organizations() { return container->read(organizationMutationsProvider.notifier()); }
    std::optional<PersonWithOrg> listedPerson(const QString& id) {
        return container->read(peopleProvider.notifier()).personById(id);
    }
    std::optional<Organization> listedOrganization(const QString& id) {
        return container->read(organizationsProvider.notifier()).organizationById(id);
    }
    // The record as the server holds it now; null when it has none.
    Json serverRecord(const QString& path) {
        // Asks the server directly with the account's token, so a value the client cached or
        // changed ahead of the answer cannot pass for a stored one.
        const auto reply = server.request("GET", path, {}, account.accessToken);
        // Any status other than 200 becomes a null Json, which is how the delete test recognizes a
        // record that is gone.
        return reply.status == 200 ? Json::parse(reply.body.toStdString()) : Json();
    }
    Organization createOrganization(const QString& name, std::optional<QString> domain = std::nullopt) {
        return runSync(organizations().create(CreateOrganizationRequest({.name = name, .domain = std::move(domain)})));
    }
    PersonWithOrg createPerson(const QString& name, std::optional<QString> organizationId,
                               std::optional<QString> email = std::nullopt) {
        // An unset organizationId creates a person without an organization; a set one links the
        // two from the start.
        return runSync(people().create(CreatePersonRequest(
            {.name = name, .email = std::move(email), .organizationId = std::move(organizationId)})));
    }

    // Members are destroyed from the bottom up: the subscriptions and the container go first, then
    // the timers, client, transport and cache they use, and the server last. Keep new members in
    // an order that respects this.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    // Must stay above the cache, whose path is taken from this folder while the members are
    // initialized.
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    // The container holds a plain pointer to these timers, so they have to outlive it.
    ManualTimers timers;
    std::unique_ptr<ProviderContainer> container;
    Subscription peopleSub;
    Subscription organizationsSub;
};

TEST_F(PeopleFlows, APersonMovedBetweenOrganizationsCarriesTheNewName) {
    const Organization acme = createOrganization(QStringLiteral("Acme"));
    const Organization zeta = createOrganization(QStringLiteral("Zeta"));
    const PersonWithOrg ann = createPerson(QStringLiteral("Ann Lee"), acme.id(), QStringLiteral("ann@acme.io"));
    // The create request carries just the organization's id; the name in the record is joined by
    // the server.
    EXPECT_EQ(serverRecord(QStringLiteral("/people/") + ann.id())["organization_name"], "Acme");
    EXPECT_EQ(listedPerson(ann.id())->organizationName(), std::optional<QString>("Acme"))
        << "the list holds the person read again with the name";

    // Both views are checked after the move: the server for the new id, the list for the name that
    // belongs to it. A list that kept the old joined name would still say "Acme".
    runSync(people().setPersonOrganization(ann.id(), zeta.id()));
    EXPECT_EQ(serverRecord(QStringLiteral("/people/") + ann.id())["organization_id"], zeta.id().toStdString());
    EXPECT_EQ(listedPerson(ann.id())->organizationName(), std::optional<QString>("Zeta"));

    runSync(people().setPersonOrganization(ann.id(), QString()));
    EXPECT_TRUE(serverRecord(QStringLiteral("/people/") + ann.id())["organization_id"].is_null())
        << "\"\" takes the person out of every organization";
    EXPECT_FALSE(listedPerson(ann.id())->organizationName());

    // Renaming the organization reaches the people's joined name on the next read.
    runSync(people().setPersonOrganization(ann.id(), acme.id()));
    // This writes the organization and not the person. The name shown with the person is a copy in
    // the people list, which is why that list is refreshed before the check.
    runSync(organizations().update(acme.id(), UpdateOrganizationRequest({.name = QStringLiteral("Acme Inc")})));
    runSync(container->read(peopleProvider.notifier()).silentRefresh());
    EXPECT_EQ(listedPerson(ann.id())->organizationName(), std::optional<QString>("Acme Inc"));
}

TEST_F(PeopleFlows, EmptiedFieldsAreClearedOnTheServer) {
    const Organization acme = createOrganization(QStringLiteral("Acme"), QStringLiteral("acme.io"));
    // Version 1 matches because the organization was just created and nothing has written to it
    // since. The notes are filled here so that the next update has something to clear.
    runSync(organizations().update(
        acme.id(), UpdateOrganizationRequest({.notes = QStringLiteral("Key account"), .expectedVersion = 1})));
    // An update field has three states: unset leaves the stored value, an empty string clears it,
    // and other text replaces it. QString() fills the optional with an empty string, so domain and
    // notes are cleared, while the name, not given at all, stays "Acme".
    runSync(organizations().update(acme.id(), UpdateOrganizationRequest({.domain = QString(), .notes = QString()})));
    const Json stored = serverRecord(QStringLiteral("/organizations/") + acme.id());
    EXPECT_TRUE(stored["domain"].is_null());
    EXPECT_TRUE(stored["notes"].is_null());
    EXPECT_EQ(stored["name"], "Acme") << "null left the name alone";
    EXPECT_FALSE(listedOrganization(acme.id())->domain());

    const PersonWithOrg ann = createPerson(QStringLiteral("Ann"), acme.id(), QStringLiteral("ann@acme.io"));
    // Clears one field and sets another in the same request, to show that the two do not disturb
    // each other or the organization, which is left unset.
    runSync(people().update(ann.id(), UpdatePersonRequest({.email = QString(), .role = QStringLiteral("CTO")})));
    const Json person = serverRecord(QStringLiteral("/people/") + ann.id());
    EXPECT_TRUE(person["email"].is_null());
    EXPECT_EQ(person["role"], "CTO");
    EXPECT_EQ(person["organization_id"], acme.id().toStdString()) << "null left the organization alone";
}

TEST_F(PeopleFlows, AStaleFormVersionIsRefusedAndTheServersCopyShows) {
    // This local copy keeps the version from the create, which makes it stale as soon as the
    // direct PUT below has gone through.
    const Organization acme = createOrganization(QStringLiteral("Acme"));
    // Another device renames it first.
    const auto elsewhere = server.request("PUT", QStringLiteral("/organizations/") + acme.id(),
                                          R"({"name":"Acme Elsewhere"})", account.accessToken);
    ASSERT_EQ(elsewhere.status, 200);
    try {
        runSync(organizations().update(acme.id(), UpdateOrganizationRequest({.name = QStringLiteral("Acme Mine"),
                                                                             .expectedVersion = acme.version()})));
        // Reached only when the update did not throw. An exception of another type than ApiError
        // is not caught here and fails the test as well.
        ADD_FAILURE() << "a stale version must be refused";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 409);
    }
    // The other name was written past the client, so the list can show it only if the client took
    // the server's copy after the refusal.
    EXPECT_EQ(listedOrganization(acme.id())->name(), QStringLiteral("Acme Elsewhere"));
    EXPECT_EQ(serverRecord(QStringLiteral("/organizations/") + acme.id())["name"], "Acme Elsewhere");
}

TEST_F(PeopleFlows, AParentLoopIsRefusedAndTheTreeStaysAsItWas) {
    const Organization group = createOrganization(QStringLiteral("Group"));
    const Organization unit = createOrganization(QStringLiteral("Unit"));
    // Puts Unit under Group. Making Unit the parent of Group later would close the circle Group,
    // Unit, Group.
    runSync(organizations().update(unit.id(), UpdateOrganizationRequest({.parentOrganizationId = group.id()})));
    EXPECT_EQ(listedOrganization(unit.id())->parentOrganizationId(), std::optional<QString>(group.id()));
    // Through an archived organization too.
    runSync(organizations().archive(unit.id()));
    try {
        runSync(organizations().update(group.id(), UpdateOrganizationRequest({.parentOrganizationId = unit.id()})));
        ADD_FAILURE() << "a loop must be refused";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 422);
    }
    // The client may not keep the parent it asked for: after the 422 both the list and the server
    // must still show Group at the top.
    EXPECT_FALSE(listedOrganization(group.id())->parentOrganizationId()) << "the refused parent is not shown";
    EXPECT_TRUE(serverRecord(QStringLiteral("/organizations/") + group.id())["parent_organization_id"].is_null());

    // Taking the parent away is asked for with a flag of its own here, not with an empty id.
    runSync(organizations().update(unit.id(), UpdateOrganizationRequest({.clearParentOrganization = true})));
    EXPECT_TRUE(serverRecord(QStringLiteral("/organizations/") + unit.id())["parent_organization_id"].is_null());
}

TEST_F(PeopleFlows, ArchiveAndRestoreBothKinds) {
    const Organization acme = createOrganization(QStringLiteral("Acme"));
    const PersonWithOrg ann = createPerson(QStringLiteral("Ann"), acme.id());
    runSync(organizations().archive(acme.id()));
    runSync(people().archive(ann.id()));
    EXPECT_FALSE(serverRecord(QStringLiteral("/organizations/") + acme.id())["archived_at"].is_null());
    EXPECT_FALSE(serverRecord(QStringLiteral("/people/") + ann.id())["archived_at"].is_null());
    // A size of 1 is exact because the server and account are new for each test and one record of
    // each kind was archived.
    EXPECT_EQ(container->read(archivedOrganizationsProvider).size(), 1);
    EXPECT_EQ(container->read(archivedPeopleProvider).size(), 1);

    runSync(organizations().unarchive(acme.id()));
    runSync(people().unarchive(ann.id()));
    EXPECT_TRUE(serverRecord(QStringLiteral("/organizations/") + acme.id())["archived_at"].is_null());
    EXPECT_TRUE(serverRecord(QStringLiteral("/people/") + ann.id())["archived_at"].is_null());
    EXPECT_TRUE(container->read(archivedPeopleProvider).isEmpty());
}

TEST_F(PeopleFlows, DeleteWithUndoKeepsTheRecordAndItsLinks) {
    const Organization acme = createOrganization(QStringLiteral("Acme"));
    const Organization labs = createOrganization(QStringLiteral("Labs"));
    // Gives Acme both kinds of dependants, a child organization and a person, so the test can tell
    // whether undo keeps the links and whether a real delete releases them.
    runSync(organizations().update(labs.id(), UpdateOrganizationRequest({.parentOrganizationId = acme.id()})));
    const PersonWithOrg ann = createPerson(QStringLiteral("Ann"), acme.id());

    // Undo inside the window: nothing reaches the server, the same records stay linked.
    ASSERT_TRUE(deleteOrganizationShowingUndo(*container, *listedOrganization(acme.id())));
    ASSERT_TRUE(deletePersonShowingUndo(*container, *listedPerson(ann.id())));
    EXPECT_FALSE(listedOrganization(acme.id()));
    EXPECT_TRUE(organizations().undoDelete(acme.id()));
    EXPECT_TRUE(people().undoDelete(ann.id()));
    // Goes to twice the window, so a timer that undo had failed to cancel would have fired by now
    // and the server checks below would notice.
    timers.advance(OrganizationMutations::kUndoDeleteWindow * 2);
    EXPECT_EQ(serverRecord(QStringLiteral("/people/") + ann.id())["organization_id"], acme.id().toStdString());
    EXPECT_EQ(serverRecord(QStringLiteral("/organizations/") + labs.id())["parent_organization_id"],
              acme.id().toStdString());
    EXPECT_EQ(listedOrganization(acme.id())->id(), acme.id()) << "the same id";

    // Without Undo the delete goes once the window passed; the server lifts the child and frees the person.
    ASSERT_TRUE(deleteOrganizationShowingUndo(*container, *listedOrganization(acme.id())));
    // Moves time exactly to the end of the window, which is enough to start the delete.
    timers.advance(OrganizationMutations::kUndoDeleteWindow);
    // The timer merely starts the request; its answer needs the event loop. The id leaves the
    // pending set when the delete is over, so the server is not asked before that.
    ASSERT_TRUE(test::pumpUntil([&] { return !container->read(pendingDeleteIdsProvider).contains(acme.id()); }));
    EXPECT_TRUE(serverRecord(QStringLiteral("/organizations/") + acme.id()).is_null());
    EXPECT_TRUE(serverRecord(QStringLiteral("/organizations/") + labs.id())["parent_organization_id"].is_null());
    // Both lists are read again after the delete, without waiting for the change feed.
    EXPECT_TRUE(test::pumpUntil([&] {
        return !listedPerson(ann.id())->organizationId() && !listedOrganization(labs.id())->parentOrganizationId();
    }));
}

} // namespace
} // namespace korvella
