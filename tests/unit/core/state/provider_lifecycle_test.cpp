/*
 * Checks how long providers live in a container: when auto-dispose removes one, what keeps it
 * alive, and what late callers find afterwards. The shared providers append to the vector behind
 * the global `events` from their builds and dispose callbacks, so the order of entries shows the
 * order of the life cycle. Removal waits for a turn of the event loop, so tests close a
 * subscription, call nextTurn() and then ask exists().
 */
#include "core/state/state.h"
#include "support/next_turn.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvella {
namespace {

using test::nextTurn;

// Lets the captureless provider bodies reach the running test's log. Containers are local to the
// test bodies, so their final dispose callbacks run before TearDown clears this pointer.
std::vector<std::string>* events = nullptr;

const auto sourceProvider = StateProvider<int>([](Ref&) { return 1; });
const auto scopedProvider = Provider<int>(
    [](Ref& ref) {
        events->push_back("build");
        ref.onDispose([] { events->push_back("dispose"); });
        return ref.watch(sourceProvider);
    },
    {.autoDispose = true});
// Depends on scopedProvider, so scopedProvider lives as long as this does.
const auto derivedScopedProvider = Provider<int>(
    [](Ref& ref) {
        // Logs its disposal but not its build, so a "build" entry in these tests comes from the
        // provider it watches.
        ref.onDispose([] { events->push_back("derived dispose"); });
        return ref.watch(scopedProvider) + 1;
    },
    {.autoDispose = true});
const auto cachedProvider = Provider<int>(
    [](Ref& ref) {
        events->push_back("build");
        // The returned link is dropped here, and that does not release the provider; a link has to
        // be closed for that.
        ref.keepAlive();
        return 0;
    },
    {.autoDispose = true});
const auto lastingProvider = Provider<int>([](Ref& ref) {
    events->push_back("build");
    ref.onDispose([] { events->push_back("dispose"); });
    return 0;
});

class Tracker : public Notifier<int> {
public:
    int build(Ref& ref) override {
        ref.onDispose([] { events->push_back("notifier dispose"); });
        return 0;
    }
};
const auto trackerProvider = NotifierProvider<Tracker>({.autoDispose = true});

class ProviderLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { events = &m_events; }
    void TearDown() override { events = nullptr; }
    std::vector<std::string> m_events;
};

TEST_F(ProviderLifecycleTest, AutoDisposeWaitsOneTurnAfterTheLastListener) {
    ProviderContainer c;
    {
        auto sub = c.listen(scopedProvider, [](int) {});
    }
    EXPECT_TRUE(c.exists(scopedProvider)); // a rebuilding view resubscribes within the turn
    // Subscribing again before the turn cancels the pending removal, which is why the log below
    // shows a single build.
    auto again = c.listen(scopedProvider, [](int) {});
    nextTurn();
    EXPECT_TRUE(c.exists(scopedProvider));
    EXPECT_EQ(m_events, std::vector<std::string>{"build"});
    again.close();
    nextTurn();
    EXPECT_FALSE(c.exists(scopedProvider));
    EXPECT_EQ(m_events, (std::vector<std::string>{"build", "dispose"}));
}

TEST_F(ProviderLifecycleTest, ReadWithoutListenerDisposesOnTheNextTurn) {
    ProviderContainer c;
    // A read creates the provider but does not hold it, so it lasts until the next turn only and a
    // later read builds it again.
    c.read(scopedProvider);
    EXPECT_TRUE(c.exists(scopedProvider));
    nextTurn();
    EXPECT_FALSE(c.exists(scopedProvider));
    c.read(scopedProvider);
    EXPECT_EQ(m_events, (std::vector<std::string>{"build", "dispose", "build"}));
}

TEST_F(ProviderLifecycleTest, DependentsKeepTheirDependenciesAndReleaseThemTogether) {
    ProviderContainer c;
    auto sub = c.listen(derivedScopedProvider, [](int) {});
    nextTurn();
    EXPECT_TRUE(c.exists(scopedProvider));
    sub.close();
    nextTurn();
    EXPECT_FALSE(c.exists(derivedScopedProvider));
    EXPECT_FALSE(c.exists(scopedProvider));
    // The dependent goes first, and its dependency follows within the same turn.
    EXPECT_EQ(m_events, (std::vector<std::string>{"build", "derived dispose", "dispose"}));
}

TEST_F(ProviderLifecycleTest, KeepAliveAndPlainProvidersStay) {
    struct Case {
        const char* name;
        const Provider<int>* provider;
    };
    for (const Case tc : {Case{"keepAlive", &cachedProvider}, Case{"not auto-dispose", &lastingProvider}}) {
        SCOPED_TRACE(tc.name);
        m_events.clear();
        ProviderContainer c;
        {
            auto sub = c.listen(*tc.provider, [](int) {});
        }
        // Two turns, so that a removal merely put off by one turn would be noticed too.
        nextTurn();
        nextTurn();
        EXPECT_TRUE(c.exists(*tc.provider));
        c.read(*tc.provider);
        EXPECT_EQ(m_events, std::vector<std::string>{"build"});
    }
}

TEST_F(ProviderLifecycleTest, ClosingTheKeepAliveLinkReleasesOnlyItsOwnBuild) {
    std::vector<KeepAliveLink> links;
    const auto held = Provider<int>(
        [&links](Ref& ref) {
            // Each build stores its own link: index 0 belongs to the first build, index 1 to the
            // one made by refresh().
            links.push_back(ref.keepAlive());
            return 0;
        },
        {.autoDispose = true});
    ProviderContainer c;
    c.read(held);
    c.refresh(held); // a second build with its own link
    nextTurn();
    links[0].close(); // stale: must not release the current build
    nextTurn();
    EXPECT_TRUE(c.exists(held));
    links[1].close();
    nextTurn();
    EXPECT_FALSE(c.exists(held));
}

TEST_F(ProviderLifecycleTest, DisposedNotifierIgnoresLateOperations) {
    ProviderContainer c;
    std::shared_ptr<detail::NotifierBase<int>> held; // as a suspended operation holds it
    {
        auto sub = c.listen(trackerProvider, [](int) {});
        // Shared ownership keeps the notifier object alive after the container has let go of its
        // provider.
        held = c.read(trackerProvider.notifier()).shared_from_this();
        EXPECT_TRUE(held->mounted());
    }
    nextTurn();
    EXPECT_FALSE(c.exists(trackerProvider));
    EXPECT_EQ(m_events, std::vector<std::string>{"notifier dispose"});
    EXPECT_FALSE(held->mounted());
    held->setState(5); // ignored, and does not bring the provider back
    EXPECT_FALSE(c.exists(trackerProvider));
    // Writing late is ignored, but reading has no value to return and throws. Code that resumes
    // after a wait should check mounted() first.
    EXPECT_THROW(held->state(), std::logic_error);
}

// Work resumed after its provider was invalidated (sign-out resets the user's providers while loads wait) sees
// an unmounted notifier until the next build, instead of reaching the retired Ref.
TEST_F(ProviderLifecycleTest, AnInvalidatedNotifierIsNotMountedUntilItsNextBuild) {
    ProviderContainer c;
    auto sub = c.listen(trackerProvider, [](int) {});
    auto held = c.read(trackerProvider.notifier()).shared_from_this();
    ASSERT_TRUE(held->mounted());
    // The listener is still subscribed, yet the notifier counts as unmounted straight away,
    // without waiting for a turn.
    c.invalidate(trackerProvider);
    EXPECT_FALSE(held->mounted());
    c.read(trackerProvider);
    EXPECT_TRUE(c.read(trackerProvider.notifier()).mounted());
}

TEST_F(ProviderLifecycleTest, DestroyingTheContainerRunsEveryDisposeCallbackOnce) {
    auto c = std::make_unique<ProviderContainer>();
    auto sub = c->listen(derivedScopedProvider, [](int) {});
    c->read(lastingProvider);
    c.reset();
    // Sorted because the test checks how often each callback ran, not in which order. Two builds
    // are logged, by scopedProvider and lastingProvider, against three disposals.
    std::sort(m_events.begin(), m_events.end());
    EXPECT_EQ(m_events, (std::vector<std::string>{"build", "build", "derived dispose", "dispose", "dispose"}));
    sub.close(); // after the container: a no-op
}

TEST_F(ProviderLifecycleTest, WatchFromAViewFiresAtOnceAndEndsWithItsContext) {
    ProviderContainer c;
    std::vector<int> shown;
    auto view = std::make_unique<QObject>();
    // Unlike listen(), watch() also calls back immediately with the current value, here 1.
    Subscription sub = watch(c, sourceProvider, view.get(), [&](int v) { shown.push_back(v); });
    EXPECT_EQ(shown, std::vector<int>{1});
    c.read(sourceProvider.notifier()).setState(2);
    nextTurn();
    // Destroying the context object ends the subscription, so the change to 3 is never shown.
    view.reset();
    EXPECT_FALSE(sub.active());
    c.read(sourceProvider.notifier()).setState(3);
    nextTurn();
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));

    QObject selectingView;
    std::vector<bool> odd;
    // The source is 3 at this point, so the first call brings true. Setting 5 keeps it true and
    // makes no call; 6 turns it false.
    Subscription selected = watch(c, sourceProvider.select([](int v) { return v % 2 == 1; }), &selectingView,
                                  [&](bool v) { odd.push_back(v); });
    c.read(sourceProvider.notifier()).setState(5);
    nextTurn();
    c.read(sourceProvider.notifier()).setState(6);
    nextTurn();
    EXPECT_EQ(odd, (std::vector<bool>{true, false}));
}

TEST_F(ProviderLifecycleTest, RefListenEndsWhenTheBuildGoesStale) {
    ProviderContainer c;
    std::vector<int> heard;
    const auto echo = Provider<int>([&heard](Ref& ref) {
        // This listener belongs to the build that registered it, not to the container, and nobody
        // has to hold a subscription for it.
        ref.listen(sourceProvider, [&heard](int v) { heard.push_back(v); });
        return 0;
    });
    c.read(echo);
    c.read(sourceProvider.notifier()).setState(5);
    nextTurn();
    c.invalidate(echo); // not read again: the old build's listener is gone
    c.read(sourceProvider.notifier()).setState(6);
    nextTurn();
    EXPECT_EQ(heard, std::vector<int>{5});
}

} // namespace
} // namespace korvella
