/*
 * Makes two like sets of records through the API, rewrites the stored rows of one set into deeply
 * nested JSON, and then calls the routes that search, count and list. Each route must answer 200
 * and name no id of the rewritten set. The ids gathered during set-up are what the test looks for
 * in the answers, and the words "kept" and "deep" in the names tell the sets apart.
 */
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

// Records an earlier build stored nested thousands of levels deep (past SQLite's JSON depth too) are left out
// of the answers that read stored bodies in SQL, and every other record is still served.
class DeepRecords : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and alice signs up through the
    // server, so it has to stay above her.
    LiveServer server;
    Account alice = server.signUp();
    std::string tagId;
    std::vector<std::string> keptIds;
    // Filled in the order of the list in SetUp, which puts the task at index 2; the task_tags
    // update relies on that place.
    std::vector<std::string> deepIds;

    // The order matters: the records are first made and completed through the routes while their
    // bodies are still ordinary, and only then are the rows changed in the database.
    void SetUp() override {
        tagId = create("/tags", {{"name", "Probe tag"}});
        // This first call creates the default filters and answers 201. The test posts to the same
        // route again, with the deep filter in place, and then expects 200.
        ASSERT_EQ(server.call("POST", "/filters/defaults", "", alice.accessToken).status, 201);
        for (const bool deep : {false, true}) {
            const std::string word = deep ? "deep" : "kept";
            std::vector<std::string>& ids = deep ? deepIds : keptIds;
            const std::string area = create("/areas", {{"name", "Probe " + word + " area"}});
            const std::string project =
                create("/projects", {{"name", "Probe " + word + " project"}, {"area_id", area}});
            const std::string task = create(
                "/tasks", {{"title", "Probe " + word + " task"}, {"project_id", project}, {"due_date", "2026-03-10"}});
            // Both tasks are completed, so the statistics have one completion to count and one to
            // leave out.
            ASSERT_EQ(server.call("POST", "/tasks/" + task + "/complete", "", alice.accessToken).status, 200);
            ASSERT_EQ(
                server.callJson("PUT", "/tags/task/" + task, {{"tag_ids", Json::array({tagId})}}, alice.accessToken)
                    .status,
                200);
            ids = {area,
                   project,
                   task,
                   create("/notes", {{"title", "Probe " + word + " note"}, {"project_id", project}}),
                   create("/goals", {{"title", "Probe " + word + " goal"}}),
                   create("/people", {{"name", "Probe " + word + " person"}}),
                   create("/organizations", {{"name", "Probe " + word + " organization"}}),
                   create("/habits", {{"title", "Probe " + word + " habit"}}),
                   create("/filters", {{"name", "Probe " + word + " filter"}, {"criteria", Json::object()}})};
        }
        // Every deep record also names the tag in its own body, as notes, people and organizations keep it.
        auto guard = server.app().context().db.lock();
        // The lock taken above is held until SetUp returns, so it covers these rewrites and the
        // task_tags update after them.
        for (const std::string& id : deepIds) {
            auto read = server.app().context().db.prepare("SELECT body FROM entities WHERE id = ?");
            read.bind(1, id);
            ASSERT_TRUE(read.step()) << id;
            std::string body = read.text(0);
            // Dropping the closing brace reopens the object for two more members, and the brace is
            // put back at the end: {"a":1} becomes {"a":1,"tag_ids":[...],"_nested":[[...]]}. The
            // leading comma needs a body that already has a member.
            body.pop_back();
            // As many brackets are closed as opened, so the text is well-formed JSON and only its
            // depth is unusual.
            body +=
                R"(,"tag_ids":[")" + tagId + R"("],"_nested":)" + std::string(3000, '[') + std::string(3000, ']') + "}";
            server.app()
                .context()
                .db.prepare("UPDATE entities SET body = ? WHERE id = ?")
                .bind(1, body)
                .bind(2, id)
                .run();
        }
        // The deep task's tag set is kept beside it, as an earlier build could have written it.
        server.app()
            .context()
            .db.prepare("UPDATE task_tags SET tag_ids = ? WHERE task_id = ?")
            .bind(1, std::string(3000, '[') + std::string(3000, ']'))
            .bind(2, deepIds[2])
            .run();
    }

    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. A failed
    // create is therefore reported and the set-up goes on.
    std::string create(const std::string& path, const Json& body) {
        const Reply reply = server.callJson("POST", path, body, alice.accessToken);
        EXPECT_EQ(reply.status, 201) << path << ": " << reply.body;
        return reply.json.value("id", std::string());
    }
};

TEST_F(DeepRecords, AreLeftOutOfSearchStatisticsAndFilters) {
    struct Route {
        const char* method;
        std::string path;
        bool namesKeptOnes; // the answer lists the kept records it found
    };
    // Nineteen records are named "Probe": nine of each set and the tag. A limit of 50 is above
    // that, so a deep record cannot be missing from a search for that word merely because the page
    // was cut short.
    const Route routes[] = {
        {"GET", "/search?q=Probe&status=all&limit=50", true},
        {"GET", "/search/hybrid?q=Probe%20deep&status=all&limit=50", true},
        {"GET", "/search/mentions?q=Probe&limit=50", true},
        {"GET", "/search/mentions?q=&limit=50", true},
        {"GET", "/search/tag-contents/" + tagId, true},
        {"GET", "/analytics/stats?range=all", false},
        {"GET", "/analytics/streaks", false},
        {"GET", "/analytics/history/tasks?days=3660", false},
        {"GET", "/analytics/time-patterns?range=all", false},
        {"GET", "/analytics/projects?range=all", true},
        {"GET", "/analytics/areas?range=all", true},
        {"GET", "/analytics/yearly-summary", false},
        {"GET", "/tasks/completion-counts", false},
        {"GET", "/gamification/progress", false},
        {"GET", "/filters", true},
        {"POST", "/filters/defaults", false},
    };
    for (const Route& route : routes) {
        const Reply reply = server.call(route.method, route.path, "", alice.accessToken);
        EXPECT_EQ(reply.status, 200) << route.path << ": " << reply.body;
        // An error answer would pass the search for deep ids without having listed anything, so
        // nothing more is checked on it.
        if (reply.status != 200)
            continue;
        // The raw body is searched, so an id counts wherever it stands in the answer, whatever the
        // shape of the route's JSON.
        for (const std::string& id : deepIds)
            EXPECT_EQ(reply.body.find(id), std::string::npos) << route.path << " answers " << id;
        if (route.namesKeptOnes)
            EXPECT_NE(reply.body.find("Probe kept"), std::string::npos) << route.path << ": " << reply.body;
    }
    // Nor is the deep task's completion counted.
    const Reply stats = server.call("GET", "/analytics/stats?range=all", "", alice.accessToken);
    // A 2 here would mean that the deep task was counted along with the kept one.
    EXPECT_EQ(stats.json["tasks"]["completed"], 1) << stats.body;
    const Reply counts = server.call("GET", "/tasks/completion-counts", "", alice.accessToken);
    // Summed over all the days, so the check does not depend on the date under which the
    // completion is filed.
    int completions = 0;
    for (const auto& [day, count] : counts.json["counts"].items())
        completions += count.get<int>();
    EXPECT_EQ(completions, 1) << counts.body;
}

} // namespace
} // namespace korvella::server::testing
