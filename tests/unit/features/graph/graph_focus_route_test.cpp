// "View connections": the graph is asked to centre on the item, at nearby, before "/graph" opens.
#include "core/state/provider_container.h"
#include "features/graph/graph_focus_route.h"
#include "features/graph/graph_view_state.h"
#include "support/shell_fakes.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(GraphFocusRoute, CentresOnTheItemThenOpensTheGraph) {
    ProviderContainer container;
    test::RecordingNavigator navigator;
    for (const char* kind : {"task", "note", "person", "organization"}) {
        SCOPED_TRACE(kind);
        navigator.went.clear();
        container.read(graphDensityProvider.notifier()).setState(GraphDensity::all);
        openGraphAroundItem(container, &navigator, QString::fromLatin1(kind), QStringLiteral("x1"));
        EXPECT_EQ(container.read(graphFocusEntityProvider), QString::fromLatin1(kind) + QStringLiteral(":x1"));
        EXPECT_EQ(container.read(graphDensityProvider), GraphDensity::nearby);
        EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /graph")});
    }
    // Without a router nothing is asked of the graph either.
    container.read(graphFocusEntityProvider.notifier()).setState(std::nullopt);
    openGraphAroundItem(container, nullptr, QStringLiteral("task"), QStringLiteral("x2"));
    EXPECT_EQ(container.read(graphFocusEntityProvider), std::nullopt);
}

} // namespace
} // namespace korvella
