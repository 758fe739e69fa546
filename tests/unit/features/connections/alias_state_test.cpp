/*
 * Runs alias adds and removals against a fake repository, and checks the rules that decide whether
 * a typed alias is sent and how aliases are ordered. The fixture loads one person's list and drops
 * the record of that load. Each write case then holds the fake's answer, reads the list, releases
 * the answer and reads the list again. The load has to finish before the write starts, since every
 * expectation is relative to the two aliases it brings. The check and ordering tests call plain
 * functions and need no container.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/connections/alias_providers.h"
#include "support/fake_link_repository.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace korvella {
namespace {

using test::entityAlias;
using test::FakeAliasRepository;
using test::FakeLinkOutcome;

// Has to name the same item as the fake's "person:p1" entry and the arguments of the two write
// helpers; otherwise the list being read is not the one being changed.
const EntityKey kAliasedPerson{QStringLiteral("person"), QStringLiteral("p1")};

QStringList aliasTexts(const QList<EntityAlias>& aliases) {
    QStringList texts;
    for (const EntityAlias& alias : aliases)
        texts << alias.alias();
    return texts;
}

class AliasState : public ::testing::Test {
protected:
    AliasState() {
        // Filled in before the provider is first listened to, so the load awaited below finds both
        // aliases.
        repository->aliases[QStringLiteral("person:p1")] = {
            entityAlias(QStringLiteral("a1"), QStringLiteral("Bobby")),
            entityAlias(QStringLiteral("a2"), QStringLiteral("Rob"), QStringLiteral("derived"))};
        // The subscription is stored so that the list has a listener for the whole test; its
        // callback is empty because the tests read the list themselves.
        keep.push_back(container.listen(entityAliasesProvider(kAliasedPerson), [](const auto&) {}));
        runSync(container.future(entityAliasesProvider(kAliasedPerson)));
        // Forgets the first load, so that a later "load person:p1" in the record can only be a
        // reload.
        repository->calls.clear();
    }
    // A list that is absent reads as empty, so losing it shows up as a mismatch with the expected
    // names.
    QStringList listed() {
        return aliasTexts(container.read(entityAliasesProvider(kAliasedPerson).notifier())
                              .currentList()
                              .value_or(QList<EntityAlias>{}));
    }
    AliasMutations& mutations() { return container.read(aliasMutationsProvider.notifier()); }

    // Declared before the container, whose initializer hands this pointer to the override; members
    // are initialized in declaration order.
    std::shared_ptr<FakeAliasRepository> repository = std::make_shared<FakeAliasRepository>();
    ProviderContainer container{aliasRepositoryProvider.overrideWithValue(repository)};
    // Declared last and so destroyed first, while the container is still there.
    std::vector<Subscription> keep;
};

struct AliasWriteCase {
    const char* name;
    std::function<QCoro::Task<ConnectionWriteOutcome>(AliasMutations&)> write;
    FakeLinkOutcome outcome;
    std::optional<ConnectionWriteOutcome> result; // none: the caller gets the error
    // The list between the start of the write and its answer, then the list once everything has
    // settled.
    QStringList whileSent;
    QStringList after;
    bool reloads;
};

void PrintTo(const AliasWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class AliasWrites : public AliasState, public ::testing::WithParamInterface<AliasWriteCase> {};

TEST_P(AliasWrites, ChangeTheListOnlyOnceDoneOrQueued) {
    const AliasWriteCase& c = GetParam();
    repository->outcome = c.outcome;
    // Set before the write starts, so the list can be read while the answer is still outstanding.
    repository->holdWrites = true;
    auto writing = c.write(mutations());
    EXPECT_EQ(listed(), c.whileSent) << "nothing changes before the answer";
    repository->held.resolve();
    // Stays empty when the write throws ApiError, which is what the refused cases expect. Any
    // other exception leaves the test body and fails it.
    std::optional<ConnectionWriteOutcome> result;
    try {
        result = runSync(std::move(writing));
    } catch (const ApiError&) {
    }
    // Pending provider work runs first, then the list's future is awaited, so a reload has ended
    // before the list and the record are read.
    container.flush();
    runSync(container.future(entityAliasesProvider(kAliasedPerson)));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(listed(), c.after);
    // An exact count: a second reload after an accepted write would fail as well.
    EXPECT_EQ(repository->calls.count(QStringLiteral("load person:p1")), c.reloads ? 1 : 0);
}

// Hands back the task without waiting for it, which leaves the test free to look at the list in
// between.
QCoro::Task<ConnectionWriteOutcome> aliasAddBob(AliasMutations& m) {
    return m.addAlias(QStringLiteral("person"), QStringLiteral("p1"), QStringLiteral("Bob"));
}
// "a1" is Bobby's id in the fixture, so Rob is what remains.
QCoro::Task<ConnectionWriteOutcome> aliasRemoveBobby(AliasMutations& m) {
    return m.removeAlias(QStringLiteral("person"), QStringLiteral("p1"), QStringLiteral("a1"));
}

const QStringList kAliasesLoaded{"Bobby", "Rob"};

// Accepted and queued writes end in the same list but get there differently: an accepted one loads
// again, a queued one shows the change with no load. A refused write leaves both names in place
// and loads nothing.
INSTANTIATE_TEST_SUITE_P(
    Writes, AliasWrites,
    ::testing::Values(
        AliasWriteCase{"add accepted reloads", aliasAddBob, FakeLinkOutcome::succeed, ConnectionWriteOutcome::sent,
                       kAliasesLoaded, QStringList{"Bobby", "Rob", "Bob"}, true},
        AliasWriteCase{"add queued counts as done and shows", aliasAddBob, FakeLinkOutcome::queued,
                       ConnectionWriteOutcome::queued, kAliasesLoaded, QStringList{"Bobby", "Rob", "Bob"}, false},
        AliasWriteCase{"add refused reaches the caller", aliasAddBob, FakeLinkOutcome::fail, std::nullopt,
                       kAliasesLoaded, kAliasesLoaded, false},
        AliasWriteCase{"remove accepted reloads", aliasRemoveBobby, FakeLinkOutcome::succeed,
                       ConnectionWriteOutcome::sent, kAliasesLoaded, QStringList{"Rob"}, true},
        AliasWriteCase{"remove queued counts as done and shows", aliasRemoveBobby, FakeLinkOutcome::queued,
                       ConnectionWriteOutcome::queued, kAliasesLoaded, QStringList{"Rob"}, false},
        AliasWriteCase{"remove refused reaches the caller", aliasRemoveBobby, FakeLinkOutcome::fail, std::nullopt,
                       kAliasesLoaded, kAliasesLoaded, false}));

struct AliasCheckCase {
    const char* name;
    const char* typed; // already trimmed by the editor
    bool adding;
    // When false, the check receives no list at all, which differs from an empty one.
    bool loaded;
    AliasAddCheck expected;
};

void PrintTo(const AliasCheckCase& c, std::ostream* os) {
    *os << c.name;
}

class AliasAddChecks : public ::testing::TestWithParam<AliasCheckCase> {};

TEST_P(AliasAddChecks, DecideBeforeAnythingIsSent) {
    const AliasCheckCase& c = GetParam();
    const QList<EntityAlias> aliases{
        entityAlias(QStringLiteral("a1"), QStringLiteral("Bobby")),
        entityAlias(QStringLiteral("a2"), QStringLiteral("Rob"), QStringLiteral("derived"))};
    const std::optional<QList<EntityAlias>> loaded = c.loaded ? std::optional(aliases) : std::nullopt;
    EXPECT_EQ(checkAliasToAdd(QString::fromUtf8(c.typed), c.adding, loaded), c.expected);
}

// Letter case is ignored when comparing, for own and derived aliases alike: "BOBBY" matches Bobby
// and "rob" matches Rob. Emptiness is decided before the running add, so "" with an add in flight
// gives empty, not busy. Without a loaded list even "Rob" is sent.
INSTANTIATE_TEST_SUITE_P(
    Checks, AliasAddChecks,
    ::testing::Values(AliasCheckCase{"a new name", "Bob", false, true, AliasAddCheck::send},
                      AliasCheckCase{"nothing", "", false, true, AliasAddCheck::empty},
                      AliasCheckCase{"an own alias in other letters", "BOBBY", false, true, AliasAddCheck::duplicate},
                      AliasCheckCase{"a derived alias in other letters", "rob", false, true, AliasAddCheck::duplicate},
                      AliasCheckCase{"while an add is in flight", "Bob", true, true, AliasAddCheck::busy},
                      AliasCheckCase{"empty wins over busy", "", true, true, AliasAddCheck::empty},
                      AliasCheckCase{"nothing loaded to compare with", "Rob", false, false, AliasAddCheck::send}));

// The input alternates derived and own to show that the split keeps the order inside each group:
// Rob, Bobby, R., B becomes Bobby, B and then Rob, R.
TEST(AliasChips, OwnAliasesFirstThenTheDerivedOnesEachInServerOrder) {
    const QList<EntityAlias> aliases{
        entityAlias(QStringLiteral("a1"), QStringLiteral("Rob"), QStringLiteral("derived")),
        entityAlias(QStringLiteral("a2"), QStringLiteral("Bobby")),
        entityAlias(QStringLiteral("a3"), QStringLiteral("R."), QStringLiteral("derived")),
        entityAlias(QStringLiteral("a4"), QStringLiteral("B"))};
    EXPECT_EQ(aliasTexts(aliasesInChipOrder(aliases)), (QStringList{"Bobby", "B", "Rob", "R."}));
    // The message quotes the name as typed, not as the list spells it.
    EXPECT_EQ(aliasAlreadyListedMessage(QStringLiteral("rob")), QStringLiteral("\"rob\" is already listed"));
}

} // namespace
} // namespace korvella
