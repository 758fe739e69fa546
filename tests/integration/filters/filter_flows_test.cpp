// Saved filters against a live stand-in server: the defaults are made once per account, an edit keeps what the
// editor has no control for, and a create queued offline is applied once.
#include "features/filters/filter_providers.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

#include <algorithm>

namespace korvella::testing {
namespace {

// Runs filter mutations from a live client session and compares two views of the result. load()
// and listed() read the client's view through the session's container, while serverFilters() asks
// the server directly with the account's token. A test that needs a fresh load after changing
// something invalidates pinnedFiltersProvider first. Offline tests switch the session with
// setOnline and look at its queue or replay it.
class FilterFlows : public LiveServerTest {
protected:
    FilterMutations& mutations() { return session->container().read(filterMutationsProvider.notifier()); }
    QStringList listed() {
        QStringList names;
        for (const PinnedFilter& filter : session->container().read(pinnedFiltersProvider.notifier()).currentList())
            names << filter.name();
        return names;
    }
    QList<PinnedFilter> load() {
        auto loaded = session->run(session->container().future(pinnedFiltersProvider));
        EXPECT_TRUE(loaded->done);
        // A load that ended in an error also comes back as an empty list, so a test that needs
        // filters checks for a non-empty result before using it.
        return loaded->done && !loaded->error ? loaded->get() : QList<PinnedFilter>{};
    }
    Json serverFilters() {
        const auto reply = server.request("GET", QStringLiteral("/filters"), {}, account.accessToken);
        // A reply object without a "filters" key counts as an empty list.
        return Json::parse(reply.body.toStdString(), nullptr, false).value("filters", Json::array());
    }
};

TEST_F(FilterFlows, TheDefaultsAreMadeOnceAndDoNotComeBackOnceDeleted) {
    const QList<PinnedFilter> first = load();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(serverFilters().size(), std::size_t(first.size()));
    // The loop walks the copy that load() returned, so deleting through the notifier does not
    // change the list under it.
    for (const PinnedFilter& filter : first) {
        EXPECT_TRUE(filter.isDefault());
        auto deleting = session->run(mutations().deleteFilter(filter.id()));
        ASSERT_TRUE(deleting->done);
        ASSERT_FALSE(deleting->error);
    }
    EXPECT_TRUE(serverFilters().empty());

    // Without this, load() could answer from the state the provider already has instead of asking
    // the server again.
    session->container().invalidate(pinnedFiltersProvider);
    EXPECT_TRUE(load().isEmpty());
    // Asking for the defaults directly makes none either: the server goes by whether the account
    // ever had them, not by whether its list is empty.
    const auto again = server.request("POST", QStringLiteral("/filters/defaults"), {}, account.accessToken);
    EXPECT_EQ(Json::parse(again.body.toStdString()), Json::array());
}

TEST_F(FilterFlows, AnEmptyOfflineStartQueuesNoDefaults) {
    // This has to come before the first load, because a load made online creates the defaults.
    session->setOnline(false);
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(session->queue().operations().isEmpty());
    session->setOnline(true);
    session->container().invalidate(pinnedFiltersProvider);
    EXPECT_FALSE(load().isEmpty()) << "the first online load makes them";
}

TEST_F(FilterFlows, NullIconAndOrderLeaveThemAndAnEmptyColourClearsIt) {
    const auto made = server.request(
        "POST", QStringLiteral("/filters"),
        R"({"name":"Trip","icon":"flight","color":"#3B82F6","criteria":{"priorities":["high"]},"sort_order":5})",
        account.accessToken);
    ASSERT_EQ(made.status, 201);
    const std::string id = Json::parse(made.body.toStdString())["id"].get<std::string>();
    // One request covers each case: null leaves icon at "flight" and sort_order at 5, "" turns the
    // colour into null, and {} replaces the priorities sent at creation.
    const auto edited = server.request(
        "PUT", QStringLiteral("/filters/") + QString::fromStdString(id),
        R"({"name":"Trip plans","icon":null,"color":"","criteria":{},"sort_order":null})", account.accessToken);
    ASSERT_EQ(edited.status, 200);
    const Json stored = Json::parse(edited.body.toStdString());
    EXPECT_EQ(stored["name"], "Trip plans");
    EXPECT_EQ(stored["icon"], "flight");
    EXPECT_EQ(stored["sort_order"], 5);
    EXPECT_TRUE(stored["color"].is_null());
    // The server keeps criteria as sent and never reads them.
    EXPECT_EQ(stored["criteria"], Json::object());
}

TEST_F(FilterFlows, ANewFilterWithoutAnOrderIsListedAfterTheOthers) {
    // Loading first makes the defaults. On an account without filters the new one would be last
    // whatever its order.
    const QList<PinnedFilter> defaults = load();
    ASSERT_FALSE(defaults.isEmpty());
    const auto made = server.request("POST", QStringLiteral("/filters"),
                                     R"({"name":"Reviews","icon":null,"color":null,"criteria":{},"sort_order":null})",
                                     account.accessToken);
    ASSERT_EQ(made.status, 201);
    const Json listed = serverFilters();
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back()["name"], "Reviews");
}

TEST_F(FilterFlows, ACreateQueuedOfflineIsListedAtOnceAndAppliedOnceOnReplay) {
    load();
    // Counted after load() has made the defaults, so the one extra filter expected later can only
    // be the queued create.
    const std::size_t before = serverFilters().size();
    session->setOnline(false);
    CreatePinnedFilterRequest::Fields f;
    f.name = QStringLiteral("Waiting on others");
    FilterCriteria::Fields criteria;
    criteria.completionStatus = CompletionStatus::all;
    f.criteria = FilterCriteria(std::move(criteria));
    auto made = session->run(mutations().createFilter(CreatePinnedFilterRequest(std::move(f))));
    ASSERT_TRUE(made->done);
    ASSERT_FALSE(made->error) << "a create queued offline counts as made";
    // This id exists before the server has heard of the filter, and the lookup after the replay
    // works only if the server takes it over.
    const QString id = made->get().id();
    EXPECT_TRUE(listed().contains(QStringLiteral("Waiting on others")));

    session->setOnline(true);
    auto replay = session->run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    const Json stored = serverFilters();
    ASSERT_EQ(stored.size(), before + 1) << "replayed once";
    const auto replayed = std::find_if(stored.begin(), stored.end(),
                                       [&id](const Json& filter) { return filter["id"] == id.toStdString(); });
    ASSERT_TRUE(replayed != stored.end()) << "under the id it was listed with";
    EXPECT_EQ((*replayed)["name"], "Waiting on others");
}

TEST_F(FilterFlows, AnIdWithASlashReachesNoOtherRoute) {
    // Unescaped, the id reads "../tags/x", a path that climbs out of /filters. It must end in a
    // 404 and not in the deletion of a tag.
    const auto reply = server.request("DELETE", QStringLiteral("/filters/..%2Ftags%2Fx"), {}, account.accessToken);
    EXPECT_EQ(reply.status, 404);
}

} // namespace
} // namespace korvella::testing
