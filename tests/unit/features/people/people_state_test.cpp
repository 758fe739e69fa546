/*
 * Tests the people and organization lists on two levels. The first half calls the sorting,
 * grouping, searching and hierarchy functions on hand-built records and compares ids, so both
 * membership and order count. The second half runs the providers in a container: PeopleStateRig
 * loads a list, and the tests then read the derived providers or change the list through its
 * notifier. An answer has to be scripted before the call that asks for it. The sort choices are
 * read back through the list preferences, which start out empty for each rig.
 */
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/list_preferences.h"
#include "features/people/organization_providers.h"
#include "features/people/people_providers.h"
#include "support/people_fixtures.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::organizationJson;
using test::personJson;

template <class T> QStringList idsOf(const QList<T>& records) {
    QStringList ids;
    for (const T& record : records)
        ids << record.id();
    return ids;
}

// The record is built by fromJson, so it goes through JSON parsing and not a constructor. A null
// archivedAt or createdAt leaves what organizationJson wrote.
Organization sampleOrganization(const char* id, const char* name, const char* parent = nullptr,
                                const char* archivedAt = nullptr, const char* createdAt = nullptr) {
    Json json = organizationJson(QString::fromUtf8(id), QString::fromUtf8(name),
                                 parent ? std::optional<QString>(QString::fromLatin1(parent)) : std::nullopt);
    if (archivedAt)
        json["archived_at"] = archivedAt;
    if (createdAt)
        json["created_at"] = createdAt;
    return Organization::fromJson(json);
}

PersonWithOrg samplePerson(const char* id, const char* name, const char* organizationName = nullptr,
                           const char* email = nullptr, const char* createdAt = nullptr) {
    Json json = personJson(QString::fromUtf8(id), QString::fromUtf8(name));
    // This tests for a null pointer, not for an empty text: an empty name still writes both
    // fields, which the grouping test needs for a person whose organization name is present but
    // empty.
    if (organizationName) {
        json["organization_id"] = std::string("org-") + organizationName;
        json["organization_name"] = organizationName;
    }
    if (email)
        json["email"] = email;
    if (createdAt)
        json["created_at"] = createdAt;
    return PersonWithOrg::fromJson(json);
}

// ---- orders, groups and searches ---------------------------------------------------------------------

TEST(PeopleOrders, NamesIgnoreCaseAndDatesPutTheNewestFirst) {
    // Alpha and alpha tie once case is ignored and stay in the order given here. The dates run
    // against the names, so sorting by the wrong field gives another order.
    const QList<Organization> orgs = {sampleOrganization("b", "beta", nullptr, nullptr, "2026-01-02T00:00:00.000Z"),
                                      sampleOrganization("A", "Alpha", nullptr, nullptr, "2026-01-01T00:00:00.000Z"),
                                      sampleOrganization("a", "alpha", nullptr, nullptr, "2026-01-03T00:00:00.000Z")};
    EXPECT_EQ(idsOf(sortOrganizations(orgs, OrgSortOption::alphabetical)), (QStringList{"A", "a", "b"}));
    EXPECT_EQ(idsOf(sortOrganizations(orgs, OrgSortOption::dateAdded)), (QStringList{"a", "b", "A"}));

    // Comparing raw characters would put Bob before ann, since B (0x42) is below a (0x61).
    const QList<PersonWithOrg> people = {samplePerson("z", "zoe", nullptr, nullptr, "2026-01-02T00:00:00.000Z"),
                                         samplePerson("B", "Bob", nullptr, nullptr, "2026-01-03T00:00:00.000Z"),
                                         samplePerson("a", "ann", nullptr, nullptr, "2026-01-01T00:00:00.000Z")};
    const std::vector<std::pair<PeopleSortOption, QStringList>> cases = {
        {PeopleSortOption::alphabetical, {"a", "B", "z"}},
        {PeopleSortOption::dateAdded, {"B", "z", "a"}},
        {PeopleSortOption::byOrganization, {"z", "B", "a"}}, // the grouping orders; the list stays
    };
    for (const auto& [option, order] : cases)
        EXPECT_EQ(idsOf(sortPeople(people, option)), order) << peopleSortOptionName(option).toStdString();
}

// Group names are compared as they are, so Zeta comes before acme because Z is 0x5A and a is 0x61.
// Inside a group people keep the order of the input, p2 before p4.
TEST(PeopleOrders, GroupsByTheCarriedNameCaseSensitivelyWithNoOrganizationLast) {
    struct GroupCase {
        const char* name;
        QList<PersonWithOrg> people;
        QList<std::pair<std::optional<QString>, QStringList>> groups;
    };
    const std::vector<GroupCase> cases = {
        {"upper case before lower case, unnamed last",
         {samplePerson("p1", "P1"), samplePerson("p2", "P2", "acme"), samplePerson("p3", "P3", "Zeta"),
          samplePerson("p4", "P4", "acme"), samplePerson("p5", "P5")},
         {{QStringLiteral("Zeta"), {"p3"}}, {QStringLiteral("acme"), {"p2", "p4"}}, {std::nullopt, {"p1", "p5"}}}},
        {"an empty name counts as none",
         {samplePerson("p1", "P1", ""), samplePerson("p2", "P2", "B")},
         {{QStringLiteral("B"), {"p2"}}, {std::nullopt, {"p1"}}}},
        {"nobody", {}, {}},
    };
    for (const GroupCase& c : cases) {
        const QList<PeopleGroup> groups = groupPeopleByOrganization(c.people);
        // Stops on a different count, because the loop reads the expected groups at the same
        // positions.
        ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].organizationName, c.groups[i].first) << c.name << " #" << i;
            EXPECT_EQ(idsOf(groups[i].people), c.groups[i].second) << c.name << " #" << i;
        }
    }
    EXPECT_EQ(noOrganizationLabel(), QStringLiteral("No Organization"));
}

TEST(PeopleSearch, ThePeopleListDoesNotTrimButTheOrganizationsListDoes) {
    const QList<PersonWithOrg> people = {samplePerson("p1", "Ann Lee"), samplePerson("p2", "Bo", "Big Co"),
                                         samplePerson("p3", "Cy", nullptr, "CY@MAIL.IO"), samplePerson("p4", "Dee")};
    // A query of one space is a real search here: it finds Ann Lee by name and Bo through Big Co.
    // For the same reason a space before dee finds nothing, although the name Dee is there.
    const std::vector<std::pair<QString, QStringList>> personCases = {
        {"", {"p1", "p2", "p3", "p4"}},
        {" ", {"p1", "p2"}},
        {"ANN", {"p1"}},
        {"big", {"p2"}},
        {"cy@", {"p3"}},
        {" dee", {}},
    };
    for (const auto& [query, ids] : personCases)
        EXPECT_EQ(idsOf(filterPeople(people, query)), ids) << '"' << query.toStdString() << '"';

    QList<Organization> orgs = {sampleOrganization("o1", "Acme"), sampleOrganization("o2", "Other")};
    // The name Other matches none of the queries below, so this one is found through its domain:
    // ACME with spaces around it gives o1 by name and o2 by acme.io.
    orgs[1] = orgs[1].copyWith({.domain = QStringLiteral("acme.io")});
    const std::vector<std::pair<QString, QStringList>> orgCases = {
        {"", {"o1", "o2"}}, {"   ", {"o1", "o2"}}, {"  ACME ", {"o1", "o2"}}, {".io", {"o2"}}, {"zzz", {}}};
    for (const auto& [query, ids] : orgCases)
        EXPECT_EQ(idsOf(filterOrganizations(orgs, query)), ids) << '"' << query.toStdString() << '"';
}

TEST(OrganizationHierarchy, CandidatesLeaveOutTheWholeSubtreeAlsoThroughArchivedOnes) {
    // A > B > C, and D > E(archived) > F, with G alone.
    const QList<Organization> orgs = {
        sampleOrganization("C", "c", "B"),
        sampleOrganization("B", "b", "A"),
        sampleOrganization("A", "a"),
        sampleOrganization("F", "f", "E"),
        sampleOrganization("E", "e", "D", "2026-02-01T00:00:00.000Z"),
        sampleOrganization("D", "d"),
        sampleOrganization("G", "g"),
    };
    // The expected ids are in name order, not in the input order above, and the archived E is not
    // offered in any case. For A the answer drops A, B and C; an unknown id has no subtree, so the
    // six active ones remain.
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {"A", {"D", "F", "G"}},
        {"C", {"A", "B", "D", "F", "G"}},
        {"D", {"A", "B", "C", "G"}}, // F is under D through the archived E: it would loop once E comes back
        {"unknown", {"A", "B", "C", "D", "F", "G"}},
    };
    for (const auto& [id, candidates] : cases)
        EXPECT_EQ(idsOf(organizationParentCandidates(orgs, QString::fromLatin1(id))), candidates) << id;

    // A loop in the data still ends.
    const QList<Organization> loop = {sampleOrganization("X", "x", "Y"), sampleOrganization("Y", "y", "X"),
                                      sampleOrganization("Z", "z")};
    // X and Y are each other's parent, so a walk that did not notice visited ids would never
    // return. Both drop out as the subtree of X, which leaves Z.
    EXPECT_EQ(idsOf(organizationParentCandidates(loop, "X")), QStringList{"Z"});
}

// ---- the list state ----------------------------------------------------------------------------

// A container whose lists come from the real repositories over a scripted transport, with a preferences store
// in a temporary folder.
struct PeopleStateRig {
    PeopleStateRig()
        : store(std::make_unique<PreferencesStore>(dir.path()))
        , container({organizationRepositoryProvider.overrideWithValue(repos.organizations),
                     personRepositoryProvider.overrideWithValue(repos.people),
                     listPreferencesStoreProvider.overrideWithValue(store.get())}) {}

    void loadOrganizations(const Json& list) {
        // Scripted first, so the answer is waiting when the provider asks for the list.
        repos.transport->script({FakeTransport::answer(200, Json{{"organizations", list}})});
        // Kept in the rig so that the subscription outlasts this call and the provider stays
        // listened to during the test.
        orgSub = container.listen(organizationsProvider, [](const auto&) {});
        runSync(container.future(organizationsProvider));
        repos.transport->sent.clear();
    }
    void loadPeople(const Json& list) {
        repos.transport->script({FakeTransport::answer(200, Json{{"people", list}})});
        peopleSub = container.listen(peopleProvider, [](const auto&) {});
        runSync(container.future(peopleProvider));
        repos.transport->sent.clear();
    }
    OrganizationsNotifier& organizations() { return container.read(organizationsProvider.notifier()); }
    PeopleNotifier& people() { return container.read(peopleProvider.notifier()); }

    // The order of these members matters. The store needs the path of the folder, and the
    // container is given the repositories and a bare pointer to the store, so it is declared after
    // them: built later and destroyed earlier. The subscriptions come last so that they end before
    // the container does.
    test::PeopleRepositoryRig repos;
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    ProviderContainer container;
    Subscription orgSub;
    Subscription peopleSub;
};

// A failed load surfaces as an ApiError from the future of the provider, but the providers derived
// from it read as empty lists and a zero count and do not throw.
TEST(PeopleState, WithoutDataEveryDerivedListIsEmpty) {
    PeopleStateRig rig;
    rig.repos.transport->script({TransportFailureKind::connectionError});
    rig.orgSub = rig.container.listen(organizationsProvider, [](const auto&) {});
    rig.peopleSub = rig.container.listen(peopleProvider, [](const auto&) {});
    EXPECT_THROW(runSync(rig.container.future(peopleProvider)), ApiError);
    EXPECT_TRUE(rig.container.read(activeOrganizationsProvider).isEmpty());
    EXPECT_TRUE(rig.container.read(childOrganizationsProvider("o1")).isEmpty());
    EXPECT_TRUE(rig.container.read(activePeopleProvider).isEmpty());
    EXPECT_TRUE(rig.container.read(peopleByOrgProvider("o1")).isEmpty());
    EXPECT_EQ(rig.container.read(peopleCountProvider), 0);
    EXPECT_TRUE(rig.container.read(peopleCountByOrganizationProvider).isEmpty());

    // A local edit on a list without data starts from an empty one.
    rig.organizations().insertFirst(sampleOrganization("new", "New"));
    EXPECT_EQ(idsOf(rig.container.read(activeOrganizationsProvider)), QStringList{"new"});
}

TEST(PeopleState, DerivedListsSplitActiveAndArchived) {
    PeopleStateRig rig;
    // B2 is named A0 so that name order among the children of A differs from the order sent, and
    // older is archived a month after old.
    Json orgs =
        Json::array({organizationJson("A", "a"), organizationJson("B", "b", QStringLiteral("A")),
                     organizationJson("B2", "A0", QStringLiteral("A")), organizationJson("C", "c", QStringLiteral("B")),
                     organizationJson("old", "old"), organizationJson("older", "older")});
    orgs[4]["archived_at"] = "2026-02-01T00:00:00.000Z";
    orgs[5]["archived_at"] = "2026-03-01T00:00:00.000Z";
    rig.loadOrganizations(orgs);
    // The active list keeps the order of the answer, while the archived one has older, from March,
    // ahead of old, from February.
    EXPECT_EQ(idsOf(rig.container.read(activeOrganizationsProvider)), (QStringList{"A", "B", "B2", "C"}));
    EXPECT_EQ(idsOf(rig.container.read(archivedOrganizationsProvider)), (QStringList{"older", "old"}));
    EXPECT_EQ(idsOf(rig.container.read(childOrganizationsProvider("A"))), (QStringList{"B2", "B"}));
    // B itself and C beneath it are left out, while A stays although it is the present parent.
    EXPECT_EQ(idsOf(rig.container.read(organizationParentCandidatesProvider("B"))), (QStringList{"A", "B2"}));

    Json people = Json::array({personJson("p1", "Ann", QStringLiteral("A"), QStringLiteral("a")),
                               personJson("p2", "Bo", QStringLiteral("A"), QStringLiteral("a")), personJson("p3", "Cy"),
                               personJson("gone", "Gone", QStringLiteral("A"))});
    people[3]["archived_at"] = "2026-02-01T00:00:00.000Z";
    rig.loadPeople(people);
    EXPECT_EQ(idsOf(rig.container.read(activePeopleProvider)), (QStringList{"p1", "p2", "p3"}));
    EXPECT_EQ(idsOf(rig.container.read(archivedPeopleProvider)), QStringList{"gone"});
    EXPECT_EQ(idsOf(rig.container.read(peopleByOrgProvider("A"))), (QStringList{"p1", "p2"}));
    EXPECT_EQ(rig.container.read(peopleCountProvider), 3);
    // The person gone belongs to A but is archived, so A counts 2 and not 3. Cy has no
    // organization and adds no entry here, only to the total of 3.
    EXPECT_EQ(rig.container.read(peopleCountByOrganizationProvider), (QHash<QString, int>{{"A", 2}}));

    // No new load follows: the derived count reacts to the edit of the list itself and goes from 3
    // to 2.
    rig.people().removeById("p1");
    EXPECT_EQ(rig.container.read(peopleCountProvider), 2);
}

TEST(PeopleState, ASilentRefreshReplacesOnlyADifferentListAndKeepsItOnFailure) {
    PeopleStateRig rig;
    const Json list = Json::array({personJson("p1"), personJson("p2")});
    rig.loadPeople(list);
    // The version stands in for a listener: if it is unchanged after the refresh, the state was
    // not replaced.
    const auto before = rig.people().stateVersion();
    // This answer is a bare array, while loadPeople wraps the same records under people; both read
    // as the same list.
    rig.repos.transport->script({FakeTransport::answer(200, list)});
    EXPECT_TRUE(runSync(rig.people().silentRefresh()));
    EXPECT_EQ(rig.people().stateVersion(), before) << "an equal list notifies nobody";

    rig.repos.transport->script({TransportFailureKind::connectionError});
    EXPECT_FALSE(runSync(rig.people().silentRefresh())) << "the cached copy never stands in";
    EXPECT_EQ(idsOf(rig.people().currentList()), (QStringList{"p1", "p2"}));

    // The same two people in reverse: the comparison looks at order as well as content.
    rig.repos.transport->script({FakeTransport::answer(200, Json::array({personJson("p2"), personJson("p1")}))});
    EXPECT_TRUE(runSync(rig.people().silentRefresh()));
    EXPECT_EQ(idsOf(rig.people().currentList()), (QStringList{"p2", "p1"})) << "another order replaces it";
}

TEST(PeopleState, TheSortsFollowTheListPreferences) {
    PeopleStateRig rig;
    const auto watchOrg = rig.container.listen(organizationSortProvider, [](const auto&) {});
    const auto watchPeople = rig.container.listen(peopleSortProvider, [](const auto&) {});
    EXPECT_EQ(rig.container.read(organizationSortProvider), OrgSortOption::alphabetical);
    EXPECT_EQ(rig.container.read(peopleSortProvider), PeopleSortOption::byOrganization);

    // The stored text must match the option name exactly, case included; another spelling or a
    // value that is not text falls back to alphabetical. dateAdded goes first so that the next
    // case has to change the sort back.
    const std::vector<std::pair<ListPreferenceValue, OrgSortOption>> stored = {
        {QStringLiteral("dateAdded"), OrgSortOption::dateAdded},
        {QStringLiteral("date_added"), OrgSortOption::alphabetical},
        {true, OrgSortOption::alphabetical},
        {QStringLiteral("DateAdded"), OrgSortOption::alphabetical},
    };
    for (const auto& [value, option] : stored) {
        rig.container.read(listPreferencesProvider.notifier()).set(QStringLiteral("org_sort"), value);
        EXPECT_EQ(rig.container.read(organizationSortProvider), option);
    }
    setPeopleSort(rig.container, PeopleSortOption::dateAdded);
    EXPECT_EQ(rig.container.read(peopleSortProvider), PeopleSortOption::dateAdded);
    // The loop left this sort on alphabetical, so dateAdded is a real change.
    setOrganizationSort(rig.container, OrgSortOption::dateAdded);
    EXPECT_EQ(rig.container.read(organizationSortProvider), OrgSortOption::dateAdded);
}

} // namespace
} // namespace korvella
