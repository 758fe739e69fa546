// The list preferences against a live stand-in server: the server copy inside `sidebar_config`,
// the local copy, and a change that the server refuses.
#include "data/preferences/list_preferences.h"
#include "features/tasks/task_view_options.h"
#include "integration/live_session.h"

namespace korvella::testing {
namespace {

// One preference has three names in these tests: "task_sort_inbox" in the state,
// "list_task_sort_inbox" inside the server's `sidebar_config` and "list_pref_task_sort_inbox" in
// the local store. A check that uses the wrong prefix looks at another copy.
class ListPreferencesLive : public LiveServerTest {
protected:
    ListPreferences& prefs(LiveSession& s) { return s.container().read(listPreferencesProvider.notifier()); }
    const ListPreferenceMap& state(LiveSession& s) { return s.container().read(listPreferencesProvider); }
    // Writes past the session, straight through the fixture, so it is not counted by
    // preferenceWrites(). The text is pasted in as it stands and has to be valid JSON.
    void putConfig(const char* config) {
        const auto reply = server.request("PUT", QStringLiteral("/users/me/preferences"),
                                          QByteArray(R"({"sidebar_config":)") + config + "}", account.accessToken);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }
    // Asks the server itself, so the result does not depend on what the session holds.
    Json serverConfig() {
        const auto reply = server.request("GET", QStringLiteral("/users/me/preferences"), {}, account.accessToken);
        return Json::parse(reply.body.toStdString(), nullptr, false)["sidebar_config"];
    }
    // Counts what the session sent, including writes that the server refused, since the transport
    // records a request before it sends it.
    int preferenceWrites() {
        return session->transport().countFor(QStringLiteral("PUT"), QStringLiteral("/users/me/preferences"));
    }
};

TEST_F(ListPreferencesLive, LoadTakesOnlyTheListMembersOfTheServerCopyAndKeepsThemLocally) {
    // Mixes three kinds of member: two without the "list_" prefix, one that has it but is no list
    // preference ("list_weather_count"), and three real ones, of which "sideways" names no sort
    // order.
    putConfig(R"({"list_task_sort_inbox":"priority","item_tomorrow":false,"bottombar_order":["today","inbox"],)"
              R"("list_task_priority_filter_today":"high","list_weather_count":3,"list_task_sort_today":"sideways"})");
    session->run(prefs(*session).load());
    // The state keeps the raw text, "sideways" included; it is the typed providers read below that
    // drop a value they do not know.
    EXPECT_EQ(state(*session), (ListPreferenceMap{{"task_sort_inbox", QStringLiteral("priority")},
                                                  {"task_priority_filter_today", QStringLiteral("high")},
                                                  {"task_sort_today", QStringLiteral("sideways")}}));
    const auto& sorts = session->container().read(taskSortPreferencesProvider);
    EXPECT_EQ(sorts, (QMap<QString, TaskSortOption>{{"inbox", TaskSortOption::priority}}))
        << "a name of no option is left out";
    EXPECT_EQ(session->container().read(taskPriorityFilterProvider(QStringLiteral("today"))), TaskPriorityFilter::high);
    EXPECT_EQ(session->preferences().getString(QStringLiteral("list_pref_task_sort_inbox")),
              QStringLiteral("priority"));
    EXPECT_FALSE(session->preferences().contains(QStringLiteral("list_pref_weather_count")));
}

TEST_F(ListPreferencesLive, AChangeReachesTheServerOnceAndAnotherClientLoadsIt) {
    session->run(prefs(*session).load());
    // Only the difference counts, so writes made while signing in or loading do not disturb the
    // check.
    const int before = preferenceWrites();
    session->run(prefs(*session).change(QStringLiteral("show_completed_today"), true));
    session->run(prefs(*session).change(QStringLiteral("show_completed_today"), true));
    session->run(prefs(*session).change(QStringLiteral("task_sort_project_p1"), QStringLiteral("alphabetical")));
    EXPECT_EQ(preferenceWrites() - before, 2) << "the same value twice is one write";
    EXPECT_EQ(serverConfig()["list_show_completed_today"], true);
    EXPECT_EQ(serverConfig()["list_task_sort_project_p1"], "alphabetical");

    // A folder of its own gives the second client an empty local store, so the values it shows can
    // have come only from the server.
    QTemporaryDir otherFolder;
    LiveSession other(server.baseUrl(), otherFolder.path());
    ASSERT_TRUE(other.signIn(account.email, account.password));
    other.run(prefs(other).load());
    EXPECT_TRUE(other.container().read(showCompletedProvider).value(QStringLiteral("today")));
    EXPECT_EQ(other.container().read(taskSortProvider(QStringLiteral("project_p1"))), TaskSortOption::alphabetical);
    EXPECT_EQ(other.preferences().getBool(QStringLiteral("list_pref_show_completed_today")), true);
    // TearDown() looks after `session` alone, so this second session drops its own connections
    // while the server still runs.
    other.transport().dropConnections();
}

TEST_F(ListPreferencesLive, ARefusedWriteUndoesTheChangeOnScreenButTheLocalCopyKeepsIt) {
    session->run(prefs(*session).load());
    // Accepted by the server before the fault is set, which gives the refused change a value to
    // fall back to.
    session->run(prefs(*session).change(QStringLiteral("task_sort_today"), QStringLiteral("manual")));
    // Limited to one PUT, so the GET in serverConfig() below still gets a real answer.
    injectFault(Json{{"path_prefix", "/users/me/preferences"},
                     {"method", "PUT"},
                     {"action", "status"},
                     {"status", 422},
                     {"count", 1}});
    session->run(prefs(*session).change(QStringLiteral("task_sort_today"), QStringLiteral("dueDate")));
    // After the refusal the copies differ: the screen and the server hold "manual", the local
    // store holds "dueDate".
    EXPECT_EQ(session->container().read(taskSortProvider(QStringLiteral("today"))), TaskSortOption::manual);
    EXPECT_EQ(session->preferences().getString(QStringLiteral("list_pref_task_sort_today")), QStringLiteral("dueDate"));
    EXPECT_EQ(serverConfig()["list_task_sort_today"], "manual");
}

TEST_F(ListPreferencesLive, AServerCopyWithoutListMembersEmptiesTheStateAndLeavesTheLocalCopy) {
    // Written before the first read of the sort provider below, so that the read finds it.
    session->preferences().setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("dueDate"));
    EXPECT_EQ(session->container().read(taskSortProvider(QStringLiteral("inbox"))), TaskSortOption::dueDate)
        << "the local copy shows before the server answers";
    putConfig(R"({"item_tomorrow":true})");
    session->run(prefs(*session).load());
    // A successful load replaces the state and does not merge into it: the "dueDate" shown a
    // moment ago is gone, though it stays in the local store.
    EXPECT_TRUE(state(*session).isEmpty());
    EXPECT_EQ(session->preferences().getString(QStringLiteral("list_pref_task_sort_inbox")), QStringLiteral("dueDate"));
}

TEST_F(ListPreferencesLive, AFailedFetchFallsBackToTheLocalCopy) {
    session->preferences().setString(QStringLiteral("list_pref_task_sort_inbox"), QStringLiteral("dueDate"));
    // Every fetch fails, also the one the store starts on its own when first read.
    injectFault(Json{{"path_prefix", "/users/me/preferences"},
                     {"method", "GET"},
                     {"action", "status"},
                     {"status", 422},
                     {"count", 5}});
    session->run(prefs(*session).load());
    // Unlike an answer without list members, which empties the state, a failed fetch leaves the
    // local values showing.
    EXPECT_EQ(state(*session), (ListPreferenceMap{{"task_sort_inbox", QStringLiteral("dueDate")}}));
}

} // namespace
} // namespace korvella::testing
