// Two containers alive at once, one made with value overrides, torn down in either order while
// changes and disposals are still pending and subscriptions outlive them.
#include "core/state/state.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvella {
namespace {

// Starts at 0 and adds to its current state, so a single add(2) leaves 2.
class Tally : public Notifier<int> {
public:
    int build(Ref&) override { return 0; }
    void add(int n) { setState(state() + n); }
};

const auto seedProvider = StateProvider<int>([](Ref&) { return 1; });
const auto scaleProvider = Provider<int>([](Ref&) { return 10; });
// Watches both inputs, so a change to either makes the product stale: 1 * 10 = 10 by default, 3 *
// 100 = 300 with the overrides below.
const auto scaledProvider = Provider<int>([](Ref& ref) { return ref.watch(seedProvider) * ref.watch(scaleProvider); });
const auto tallyProvider = NotifierProvider<Tally>();
// Nothing listens to this one; the test only reads it, which leaves an automatic disposal to
// happen later.
const auto fleetingProvider =
    Provider<int>([](Ref& ref) { return ref.watch(scaledProvider) + 1; }, ProviderOptions{.autoDispose = true});

TEST(ContainerOverrides, TwoContainersWithValueOverridesLiveAndDieInEitherOrder) {
    for (const bool overriddenGoesFirst : {true, false}) {
        SCOPED_TRACE(overriddenGoesFirst ? "overridden container destroyed first" : "plain container destroyed first");
        // Declared outside the inner block so that the subscriptions are still held after both
        // containers are gone.
        std::optional<Subscription> plainWatch;
        std::optional<Subscription> overriddenWatch;
        // The listeners write to these by reference, so they too must outlive the containers.
        int plainSeen = 0;
        int overriddenSeen = 0;
        {
            auto plain = std::make_unique<ProviderContainer>();
            // The two value overrides replace the seed and the scale, while scaledProvider keeps
            // its own function and computes from them.
            auto overridden = std::make_unique<ProviderContainer>(
                std::vector<ProviderOverride>{seedProvider.overrideWithValue(3), scaleProvider.overrideWithValue(100),
                                              tallyProvider.overrideWith([] { return std::make_shared<Tally>(); })});
            EXPECT_EQ(plain->read(scaledProvider), 10);
            EXPECT_EQ(overridden->read(scaledProvider), 300);
            plainWatch.emplace(plain->listen(scaledProvider, [&](int v) { plainSeen = v; }));
            overriddenWatch.emplace(overridden->listen(scaledProvider, [&](int v) { overriddenSeen = v; }));
            EXPECT_EQ(overridden->read(fleetingProvider), 301);
            EXPECT_EQ(plain->read(fleetingProvider), 11);

            plain->read(seedProvider.notifier()).setState(2);
            overridden->read(seedProvider.notifier()).setState(4);
            // Delivers the queued changes to the listeners: 2 * 10 = 20 in one container, 4 * 100
            // = 400 in the other.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(plainSeen, 20);
            EXPECT_EQ(overriddenSeen, 400);

            // Changes whose flush and disposals are still pending when the containers go.
            plain->read(seedProvider.notifier()).setState(5);
            overridden->read(tallyProvider.notifier()).add(2);
            overridden->read(seedProvider.notifier()).setState(6);
            if (overriddenGoesFirst) {
                overridden.reset();
                // No events have been sent since setState(5), so the read itself must bring the
                // value up to date: 5 * 10 = 50.
                EXPECT_EQ(plain->read(scaledProvider), 50) << "the other container is untouched";
                plain.reset();
            } else {
                plain.reset();
                EXPECT_EQ(overridden->read(scaledProvider), 600) << "the other container is untouched";
                EXPECT_EQ(overridden->read(tallyProvider), 2);
                overridden.reset();
            }
            // Both containers are destroyed by now, so this lets any events still queued run while
            // the subscriptions exist.
            QCoreApplication::sendPostedEvents();
        }
        plainWatch.reset(); // subscriptions that outlive their containers end quietly
        overriddenWatch.reset();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace
} // namespace korvella
