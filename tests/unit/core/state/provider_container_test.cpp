/*
 * Exercises the synchronous side of ProviderContainer with providers whose values derive from one
 * integer, countProvider. The provider constants hold no state of their own; each container keeps
 * its own values, so most tests create one, change the count with set() and compare results. A
 * read brings a value up to date immediately, while listeners made with listen() wait for
 * nextTurn(). The global `counts` records how often builds ran, which is how the tests tell a
 * cached value from a recomputed one.
 */
#include "core/state/state.h"
#include "support/next_turn.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvella {
namespace {

using test::nextTurn;

// Build counts of the providers below, reset by each test.
struct Counts {
    // `bottom` is also used by the evenLabel provider, which is local to one test; the fixture's
    // reset keeps the two uses apart.
    int doubled = 0, left = 0, right = 0, bottom = 0, parity = 0, member = 0;
};
Counts counts;

// Starts at 1, and the expected numbers below follow from that: doubled 2, left 2, right 10,
// parity false.
const auto countProvider = StateProvider<int>([](Ref&) { return 1; });
const auto doubledProvider = Provider<int>([](Ref& ref) {
    ++counts.doubled;
    return 2 * ref.watch(countProvider);
});
// A diamond: left and right both watch count, bottom watches both.
const auto leftProvider = Provider<int>([](Ref& ref) {
    ++counts.left;
    return ref.watch(countProvider) + 1;
});
const auto rightProvider = Provider<int>([](Ref& ref) {
    ++counts.right;
    return ref.watch(countProvider) * 10;
});
const auto bottomProvider = Provider<std::string>([](Ref& ref) {
    ++counts.bottom;
    // Watched one statement at a time: the order of the dependencies decides the order of the listeners.
    const int right = ref.watch(rightProvider);
    const int left = ref.watch(leftProvider);
    return std::to_string(left) + "/" + std::to_string(right);
});
// Different counts can give the same result, as 1 and 3 both give false. The tests use this to
// change an input without changing what is derived from it.
const auto parityProvider = Provider<bool>([](Ref& ref) {
    ++counts.parity;
    return ref.watch(countProvider) % 2 == 0;
});
// Joins key and count, so key "a" with count 1 gives "a1". Each key has its own build and its own
// dependency on the count.
const auto labelFamily = Provider<QString>::family<QString>([](Ref& ref, const QString& key) {
    ++counts.member;
    return key + QString::number(ref.watch(countProvider));
});

class Counter : public Notifier<int> {
public:
    int build(Ref&) override { return 0; }
    void increment() { setState(state() + 1); }
};
const auto counterProvider = NotifierProvider<Counter>();

// Replaces only the starting value; increment() is inherited, so it goes from 100 to 101.
class FakeCounter : public Counter {
public:
    int build(Ref&) override { return 100; }
};

class ProviderContainerTest : public ::testing::Test {
protected:
    // The counters are global and would otherwise carry over from one test to the next.
    void SetUp() override { counts = {}; }
    void set(ProviderContainer& c, int v) { c.read(countProvider.notifier()).setState(v); }
};

TEST_F(ProviderContainerTest, ReadsAreCurrentAtOnce) {
    ProviderContainer c;
    EXPECT_EQ(c.read(doubledProvider), 2);
    set(c, 5);
    EXPECT_EQ(c.read(doubledProvider), 10); // no turn needed
    EXPECT_EQ(c.read(doubledProvider), 10);
    // One build for the first read and one after the change; the last read found a current value
    // and reused it.
    EXPECT_EQ(counts.doubled, 2);
    c.read(counterProvider.notifier()).increment();
    c.read(counterProvider.notifier()).increment();
    EXPECT_EQ(c.read(counterProvider), 2);
}

TEST_F(ProviderContainerTest, ListenersAreCoalescedToOneCallPerTurn) {
    ProviderContainer c;
    std::vector<int> seen;
    auto sub = c.listen(doubledProvider, [&](int v) { seen.push_back(v); });
    set(c, 2);
    set(c, 3);
    set(c, 4);
    EXPECT_TRUE(seen.empty());
    nextTurn();
    EXPECT_EQ(seen, std::vector<int>{8});
    // A second turn without a change shows that nothing was left queued.
    nextTurn();
    EXPECT_EQ(seen, std::vector<int>{8});
}

TEST_F(ProviderContainerTest, EqualValueNotifiesNobody) {
    struct Case {
        const char* name;
        // The count starts at 1. Setting 1 changes nothing, 3 changes the count but not its
        // parity, and 2 changes both.
        int newCount; // from 1
        bool parityListenerCalled;
        bool countListenerCalled;
    };
    const Case cases[] = {
        {"same value set again", 1, false, false},
        {"derived value unchanged", 3, false, true},
        {"derived value changed", 2, true, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new container for each case puts the count back to 1.
        ProviderContainer c;
        int parityCalls = 0, countCalls = 0;
        auto a = c.listen(parityProvider, [&](bool) { ++parityCalls; });
        auto b = c.listen(countProvider, [&](int) { ++countCalls; });
        set(c, tc.newCount);
        nextTurn();
        EXPECT_EQ(parityCalls > 0, tc.parityListenerCalled);
        EXPECT_EQ(countCalls > 0, tc.countListenerCalled);
    }
}

TEST_F(ProviderContainerTest, DiamondRecomputesEachOnceAndListenersSeeOneState) {
    ProviderContainer c;
    std::vector<std::string> seen;
    // Reads its neighbours from inside the callback, so a stale left or right value would show up
    // in the recorded string.
    auto onBottom = c.listen(bottomProvider, [&](const std::string& v) {
        // Every neighbour is already fresh while a listener runs.
        seen.push_back(v + "|" + std::to_string(c.read(leftProvider)) + "|" + std::to_string(c.read(rightProvider)));
    });
    auto onLeft = c.listen(leftProvider, [&](int v) {
        seen.push_back("left " + std::to_string(v) + " bottom " + c.read(bottomProvider));
    });
    // Subscribing has already built the provider once; the change below may add only one more
    // build.
    EXPECT_EQ(counts.bottom, 1);
    set(c, 2);
    nextTurn();
    EXPECT_EQ(counts.left, 2);
    EXPECT_EQ(counts.right, 2);
    EXPECT_EQ(counts.bottom, 2);
    // With count 2, left is 3 and right is 20, so bottom is "3/20". Two listeners ran once each,
    // and neither saw a mix of old and new values.
    EXPECT_EQ(seen, (std::vector<std::string>{"3/20|3|20", "left 3 bottom 3/20"}));
}

TEST_F(ProviderContainerTest, UnchangedDependencyStopsRecomputation) {
    ProviderContainer c;
    const auto evenLabel = Provider<QString>([](Ref& ref) {
        ++counts.bottom;
        return ref.watch(parityProvider) ? QStringLiteral("even") : QStringLiteral("odd");
    });
    auto sub = c.listen(evenLabel, [](const QString&) {});
    set(c, 3); // still odd
    nextTurn();
    // The count went from 1 to 3, so parity had to be recomputed, but it came out false again. The
    // label that depends on it therefore stays at its single build.
    EXPECT_EQ(counts.parity, 2);
    EXPECT_EQ(counts.bottom, 1);
}

TEST_F(ProviderContainerTest, SelectionReactsOnlyToItsPart) {
    const auto selectionsProvider = StateProvider<QMap<QString, int>>([](Ref&) { return QMap<QString, int>(); });
    int builds = 0;
    // Captures a copy of the provider, which still refers to the same state. `builds` is captured
    // by reference and declared before the container, so it outlives it.
    const auto anyActive = Provider<bool>([&builds, selectionsProvider](Ref& ref) {
        ++builds;
        // Depends on the selected flag alone: a changed map reruns this build only when its
        // emptiness changes.
        return ref.watch(selectionsProvider.select([](const QMap<QString, int>& m) { return !m.isEmpty(); }));
    });
    ProviderContainer c;
    std::vector<bool> flags;
    std::vector<int> sizes;
    auto a = c.listen(anyActive, [&](bool v) { flags.push_back(v); });
    auto b = c.listen(selectionsProvider.select([](const QMap<QString, int>& m) { return m.size(); }),
                      [&](qsizetype n) { sizes.push_back(int(n)); });
    struct Step {
        QMap<QString, int> next;
        // Subscribing accounts for the first build, on the empty map. The first step turns the
        // flag true and makes it 2, and the last step turns it false and makes it 3.
        int builds; // of anyActive so far
        std::vector<bool> flags;
        std::vector<int> sizes;
    };
    const Step steps[] = {
        {{{"inbox", 1}}, 2, {true}, {1}},
        {{{"inbox", 2}}, 2, {true}, {1}},                  // same flag, same size
        {{{"inbox", 2}, {"today", 1}}, 2, {true}, {1, 2}}, // size only
        {{}, 3, {true, false}, {1, 2, 0}},
    };
    for (const auto& step : steps) {
        c.read(selectionsProvider.notifier()).setState(step.next);
        nextTurn();
        EXPECT_EQ(builds, step.builds);
        EXPECT_EQ(flags, step.flags);
        EXPECT_EQ(sizes, step.sizes);
    }
    // A selection can also be read directly, without a listener.
    EXPECT_EQ(c.read(selectionsProvider.select([](const QMap<QString, int>& m) { return m.size(); })), 0);
}

TEST_F(ProviderContainerTest, SynchronousListenerFiresWithinTheStep) {
    ProviderContainer c;
    std::vector<int> syncSeen, asyncSeen;
    auto s = c.listenSync(doubledProvider, [&](int v) { syncSeen.push_back(v); });
    auto a = c.listen(doubledProvider, [&](int v) { asyncSeen.push_back(v); });
    set(c, 2);
    // Called before setState() returns, with 2 * 2.
    EXPECT_EQ(syncSeen, std::vector<int>{4});
    set(c, 3);
    EXPECT_EQ(syncSeen, (std::vector<int>{4, 6}));
    EXPECT_TRUE(asyncSeen.empty());
    nextTurn();
    // The ordinary listener skips the intermediate 4 and gets only the value that is current when
    // the turn comes.
    EXPECT_EQ(asyncSeen, std::vector<int>{6});
    EXPECT_EQ(syncSeen, (std::vector<int>{4, 6}));
}

TEST_F(ProviderContainerTest, SubscribingAndUnsubscribingInsideACallbackIsSafe) {
    ProviderContainer c;
    std::vector<std::string> calls;
    // Declared before the callbacks that capture them by reference, since the first callback
    // closes one and assigns the other.
    Subscription second, third;
    auto first = c.listen(countProvider, [&](int v) {
        calls.push_back("first " + std::to_string(v));
        second.close(); // listed after us: must not run this turn
        // The new listener is added while the callbacks for 2 are running and must not join that
        // round; the first value it hears is 3.
        if (!third.active())
            third = c.listen(countProvider, [&](int w) { calls.push_back("third " + std::to_string(w)); });
    });
    second = c.listen(countProvider, [&](int v) { calls.push_back("second " + std::to_string(v)); });
    Subscription self;
    self = c.listen(countProvider, [&](int v) {
        calls.push_back("self " + std::to_string(v));
        // Closes the subscription whose callback is running right now, so 3 never reaches it.
        self.close();
    });
    set(c, 2);
    nextTurn();
    set(c, 3);
    nextTurn();
    // "second" is missing entirely: it was closed by "first" before its turn came.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "self 2", "first 3", "third 3"}));
}

TEST_F(ProviderContainerTest, ClosedOrMovedSubscriptionStopsListening) {
    ProviderContainer c;
    int calls = 0;
    {
        auto sub = c.listen(countProvider, [&](int) { ++calls; });
        Subscription moved = std::move(sub);
        // Moving hands the registration over, so destroying the source ends nothing. Leaving this
        // block destroys `moved`, and the change to 3 goes unheard.
        EXPECT_FALSE(sub.active());
        EXPECT_TRUE(moved.active());
        set(c, 2);
        nextTurn();
    }
    set(c, 3);
    nextTurn();
    EXPECT_EQ(calls, 1);
}

TEST_F(ProviderContainerTest, FamilyMembersAreIdentifiedByKey) {
    ProviderContainer c;
    const QString a = QStringLiteral("a");
    EXPECT_EQ(c.read(labelFamily(a)), QStringLiteral("a1"));
    // Same characters in a different string object: keys are compared by value, so this finds the
    // existing member.
    EXPECT_EQ(c.read(labelFamily(QString::fromLatin1("a"))), QStringLiteral("a1"));
    EXPECT_EQ(counts.member, 1);
    EXPECT_EQ(c.read(labelFamily(QStringLiteral("b"))), QStringLiteral("b1"));
    EXPECT_EQ(counts.member, 2);
    // Another family with the same body and key is another provider.
    const auto otherFamily = Provider<QString>::family<QString>([](Ref&, const QString& k) { return k; });
    // exists() only looks; it does not build the member.
    EXPECT_FALSE(c.exists(otherFamily(a)));
    EXPECT_EQ(c.read(otherFamily(a)), QStringLiteral("a"));
    // Invalidating the family invalidates every member.
    c.invalidate(labelFamily);
    c.read(labelFamily(a));
    c.read(labelFamily(QStringLiteral("b")));
    // Both members were built again by the reads after the invalidation, 2 + 2.
    EXPECT_EQ(counts.member, 4);
}

TEST_F(ProviderContainerTest, CopiesOfAProviderAreTheSameProvider) {
    ProviderContainer c;
    // Identity travels with the copy, so the second read finds the value already built.
    const auto copy = doubledProvider;
    c.read(doubledProvider);
    c.read(copy);
    EXPECT_EQ(counts.doubled, 1);
}

TEST_F(ProviderContainerTest, OverridesApplyToTheirContainerOnly) {
    ProviderContainer plain;
    ProviderContainer overridden({
        countProvider.overrideWithValue(7),
        counterProvider.overrideWith([] { return std::make_shared<FakeCounter>(); }),
        labelFamily(QStringLiteral("x")).overrideWithValue(QStringLiteral("fixed")),
    });
    // doubledProvider itself is not overridden, but it watches the overridden count: 2 * 7.
    EXPECT_EQ(overridden.read(doubledProvider), 14);
    EXPECT_EQ(plain.read(doubledProvider), 2);
    EXPECT_EQ(overridden.read(counterProvider), 100);
    overridden.read(counterProvider.notifier()).increment();
    EXPECT_EQ(overridden.read(counterProvider), 101);
    EXPECT_EQ(plain.read(counterProvider), 0);
    EXPECT_EQ(overridden.read(labelFamily(QStringLiteral("x"))), QStringLiteral("fixed"));
    // Only the member "x" is overridden; "y" runs the normal body with the overridden count.
    EXPECT_EQ(overridden.read(labelFamily(QStringLiteral("y"))), QStringLiteral("y7"));
    EXPECT_EQ(plain.read(labelFamily(QStringLiteral("x"))), QStringLiteral("x1"));

    // Overrides the family as a whole, so any key goes through the replacement body.
    ProviderContainer wholeFamily({labelFamily.overrideWith([](Ref&, const QString& k) { return k + "!"; })});
    EXPECT_EQ(wholeFamily.read(labelFamily(QStringLiteral("z"))), QStringLiteral("z!"));
}

TEST_F(ProviderContainerTest, BuildFailureIsThrownOnReadAndNotDelivered) {
    ProviderContainer c;
    const auto strict = Provider<int>([](Ref& ref) {
        const int v = ref.watch(countProvider);
        if (v < 0)
            throw std::runtime_error("negative");
        return v;
    });
    std::vector<int> seen;
    auto sub = c.listen(strict, [&](int v) { seen.push_back(v); });
    set(c, -1);
    // The failure surfaces to whoever reads. The listener gets no call for it and resumes with 4,
    // the next good value.
    EXPECT_THROW(c.read(strict), std::runtime_error);
    nextTurn();
    set(c, 4);
    nextTurn();
    EXPECT_EQ(c.read(strict), 4);
    EXPECT_EQ(seen, std::vector<int>{4});
}

TEST_F(ProviderContainerTest, CircularDependencyIsAnErrorNotACrash) {
    // `b` is defined before `a` but has to watch it, so it goes through this pointer. The
    // variables are static so that the captureless lambdas can use them.
    static const Provider<int>* start = nullptr;
    static const auto b = Provider<int>([](Ref& ref) { return ref.watch(*start) + 1; });
    static const auto a = Provider<int>([](Ref& ref) { return ref.watch(b) + 1; });
    start = &a;
    ProviderContainer c;
    // Reading `a` builds `b`, which asks for `a` again while it is still being built.
    EXPECT_THROW(c.read(a), std::logic_error);
}

TEST_F(ProviderContainerTest, InvalidateRunsDisposeCallbacksAndRebuilds) {
    std::vector<std::string> events; // outlives the container, whose end runs the last callback
    const auto tracked = Provider<int>([&events](Ref& ref) {
        events.push_back("build");
        ref.onDispose([&events] { events.push_back("dispose"); });
        return ref.watch(countProvider);
    });
    ProviderContainer c;
    c.read(tracked);
    // Disposes the old build at once, but builds nothing until the next read.
    c.invalidate(tracked);
    EXPECT_EQ(events, (std::vector<std::string>{"build", "dispose"}));
    c.read(tracked);
    set(c, 9);
    EXPECT_EQ(c.read(tracked), 9);
    // The change to 9 made the second build stale, and its dispose callback ran before the third
    // build. The third one's callback comes later, when the container is destroyed.
    EXPECT_EQ(events, (std::vector<std::string>{"build", "dispose", "build", "dispose", "build"}));
}

// A state edited in place: no copy while only the container holds it, and a copy held elsewhere
// (a listener's, a reader's) keeps what it held.
class NumberList : public Notifier<QList<int>> {
public:
    QList<int> build(Ref&) override { return {1, 2, 3}; }
    void setFirst(int v) {
        // Writing through list[0] makes a QList copy its storage if that storage is shared, and
        // leaves it in place if not.
        editState([v](QList<int>& list) { list[0] = v; });
    }
};
const auto numberListProvider = NotifierProvider<NumberList>();

TEST_F(ProviderContainerTest, EditedStateChangesInPlaceOnlyWhenNobodyElseHoldsIt) {
    struct Case {
        const char* name;
        bool holdACopy;
        bool sameBlock; // the edit kept the list's storage
    };
    const Case cases[] = {{"held by the container alone", false, true}, {"a copy held elsewhere", true, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ProviderContainer c;
        std::vector<QList<int>> seen;
        auto sub = c.listen(numberListProvider, [&seen](const QList<int>& l) { seen.push_back(l); });
        std::optional<QList<int>> copy;
        if (tc.holdACopy)
            copy = c.read(numberListProvider);
        seen.clear(); // holds nothing either
        // constData() never detaches, so looking at the address does not disturb what is being
        // measured.
        const int* before = c.read(numberListProvider).constData();
        const std::uint64_t version = c.read(numberListProvider.notifier()).stateVersion();
        c.read(numberListProvider.notifier()).setFirst(7);
        EXPECT_EQ(c.read(numberListProvider), (QList<int>{7, 2, 3}));
        // With a copy held, the old block stays allocated, so the edited list must sit at another
        // address.
        EXPECT_EQ(c.read(numberListProvider).constData() == before, tc.sameBlock);
        // The version rises by one per edit, whether or not the storage was copied.
        EXPECT_EQ(c.read(numberListProvider.notifier()).stateVersion(), version + 1);
        if (copy) {
            EXPECT_EQ(*copy, (QList<int>{1, 2, 3}));
        }
        nextTurn();
        EXPECT_EQ(seen, (std::vector<QList<int>>{{7, 2, 3}}));
    }
}

} // namespace
} // namespace korvella
