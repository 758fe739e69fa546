// Goals over their own routes: the whole record in the client's order, null leaving a member alone, and the
// writes that reach into tasks and sub-goals.
#include "database.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Drives the goal routes of a live server and checks both the answers and what later reads show.
// Bodies come from createBody and updateBody, go out through call, and come back as parsed Json;
// made, ok and goal wrap call with an expected status so that a test can go on from the answer.
// The sync tests read head before a write and then ask for the changes since that cursor. Two
// tests at the end also look past the routes, one into the database and one into a second server.
// The order of names here counts, because goalMembersOf keeps the order of the record.
const std::vector<std::string> kGoalMembers = {"id",           "user_id",     "title",           "description",
                                               "goal_type",    "status",      "current_value",   "target_value",
                                               "unit",         "target_date", "start_date",      "parent_goal_id",
                                               "color",        "icon",        "cover_image_url", "sort_order",
                                               "completed_at", "archived_at", "version",         "created_at",
                                               "updated_at"};

// The create body as the client writes it: every key, nulls included.
Json createBody(const std::string& id, const std::string& title) {
    // A braced list of pairs that each begin with a string becomes a JSON object. sort_order is
    // not among the keys, so a new goal gets its position from the server; the first test expects
    // 0.
    return Json{{"id", id},
                {"title", title},
                {"description", nullptr},
                {"goal_type", nullptr},
                {"status", nullptr},
                {"current_value", nullptr},
                {"target_value", nullptr},
                {"unit", nullptr},
                {"target_date", nullptr},
                {"start_date", nullptr},
                {"parent_goal_id", nullptr},
                {"color", nullptr},
                {"icon", nullptr},
                {"cover_image_url", nullptr}};
}

// The update body as the client writes it: every key null but those given.
Json updateBody(const Json& changes) {
    // expected_version is null too, and an update without it is not checked against the stored
    // version. archived_at is not among these keys, which is why the list test archives through
    // PATCH.
    Json body{{"title", nullptr},
              {"description", nullptr},
              {"goal_type", nullptr},
              {"status", nullptr},
              {"current_value", nullptr},
              {"target_value", nullptr},
              {"unit", nullptr},
              {"target_date", nullptr},
              {"start_date", nullptr},
              {"parent_goal_id", nullptr},
              {"color", nullptr},
              {"icon", nullptr},
              {"cover_image_url", nullptr},
              {"sort_order", nullptr},
              {"expected_version", nullptr}};
    // Assigning to a key that is there replaces its null in place, so the order of the body stays.
    // A key that is not there would be added at the end, so a misspelt name travels as an extra
    // member.
    for (const auto& [key, value] : changes.items())
        body[key] = value;
    return body;
}

// Lists the keys in the order Json holds them, so one comparison covers names, count and order.
// That can only match kGoalMembers, which is not alphabetical, if Json keeps insertion order.
// Progress entries and tasks go through it as well.
std::vector<std::string> goalMembersOf(const Json& record) {
    std::vector<std::string> members;
    for (const auto& [key, value] : record.items())
        members.push_back(key);
    return members;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own server and can
// use ids such as "g" again without meeting another test's goals.
class GoalRoutes : public ::testing::Test {
protected:
    LiveServer server;
    // Members are initialised in the order they are declared, so server has to stand above this
    // line: signUp needs it running.
    Account alice = server.signUp();

    // Sends a request as alice unless who names another account. A null body becomes an empty
    // string, not the text "null", so routes without a body can be called with the default.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    // Posts a body that has to be accepted with 201 and answers the record. It uses EXPECT because
    // GoogleTest's ASSERT macros return without a value and do not fit a function that answers
    // something; after a failure the test runs on with whatever came back.
    Json made(const std::string& path, const Json& body, const Account* who = nullptr) {
        const Reply reply = call("POST", path, body, who);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json;
    }
    // Reads the stored goal afresh, which lets a test compare a write's answer with what was
    // really kept.
    Json goal(const std::string& id, const Account* who = nullptr) {
        const Reply reply = call("GET", "/goals/" + id, nullptr, who);
        EXPECT_EQ(reply.status, 200) << id << " " << reply.body;
        return reply.json;
    }
    // For calls that must answer 200. The default body is an empty object, so ok("POST",
    // "/goals/g/complete") sends "{}", while the table in EveryWriteIsLoggedUnderGoals sends the
    // same route no body at all; both have to work.
    Json ok(const std::string& method, const std::string& path, const Json& body = Json::object()) {
        const Reply reply = call(method, path, body);
        EXPECT_EQ(reply.status, 200) << method << " " << path << " " << reply.body;
        return reply.json;
    }
    // Takes the query with its question mark and keeps the order of the answer, so comparing the
    // result checks the sorting as well as the filter.
    std::vector<std::string> listedIds(const std::string& query = "") {
        const Reply reply = call("GET", "/goals" + query);
        EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
        std::vector<std::string> ids;
        for (const auto& one : reply.json["goals"])
            ids.push_back(one["id"]);
        return ids;
    }
    // Answers the cursor that follows alice's changes so far. Take it just before the write under
    // test: whatever is written earlier then stays out of the next changes answer.
    std::string head() { return call("GET", "/sync/changes?since=0").json["next_cursor"]; }
};

// Follows one fully filled goal and one with only a title through create, read and list.
TEST_F(GoalRoutes, ACreateKeepsTheClientIdAndAnswersTheWholeGoal) {
    Json body = createBody("goal-1", "Save for a bike");
    body["goal_type"] = "currency";
    body["status"] = "active";
    body["target_value"] = 1200.5;
    body["current_value"] = 0;
    body["unit"] = "EUR";
    body["target_date"] = "2026-06-30T00:00:00Z";
    body["start_date"] = "2026-01-01T08:30:00+02:00"; // an offset is kept as the instant, written in UTC
    const Json created = made("/goals", body);
    EXPECT_EQ(goalMembersOf(created), kGoalMembers);
    EXPECT_EQ(created["id"], "goal-1");
    EXPECT_EQ(created["user_id"], alice.id);
    EXPECT_EQ(created["goal_type"], "currency");
    EXPECT_EQ(created["target_value"], 1200.5);
    // Times come back in UTC with three decimals, whatever form they were sent in, so the text
    // differs from what the body held.
    EXPECT_EQ(created["target_date"], "2026-06-30T00:00:00.000Z");
    EXPECT_EQ(created["start_date"], "2026-01-01T06:30:00.000Z");
    EXPECT_EQ(created["completed_at"], nullptr);
    EXPECT_EQ(created["version"], 1);
    // The whole record is compared, so a member that was answered but not stored, or stored
    // differently, shows up here.
    EXPECT_EQ(goal("goal-1"), created);

    // Defaults fill what the client left null.
    const Json plain = made("/goals", createBody("goal-2", "Read more"));
    EXPECT_EQ(plain["goal_type"], "binary");
    EXPECT_EQ(plain["status"], "not_started");
    EXPECT_EQ(plain["sort_order"], 0);

    // A retried create of the same id is refused rather than making a second goal.
    EXPECT_EQ(call("POST", "/goals", createBody("goal-1", "Again")).status, 409);

    // The limit is far above the number of goals and must be accepted as it is, not refused as out
    // of range.
    const Reply listed = call("GET", "/goals?status=all&include_archived=true&limit=10000");
    ASSERT_EQ(listed.status, 200) << listed.body;
    // The count has to be right before the list is indexed. Two goals also show that the create
    // refused with 409 stored nothing.
    ASSERT_EQ(listed.json["goals"].size(), 2u);
    // Neither create gave a position. goal-1 was made first and also has the lower id, so it leads
    // whichever of the two settles a tie.
    EXPECT_EQ(listed.json["goals"][0], created);
}

// Sets up three goals that differ in status and archiving, then reads the list through several
// filters.
TEST_F(GoalRoutes, TheListFiltersByStatusArchiveAndLimit) {
    made("/goals", createBody("open", "Open"));
    Json done = createBody("done", "Done");
    done["status"] = "completed";
    EXPECT_NE(made("/goals", done)["completed_at"], nullptr); // a goal made completed carries its completion
    made("/goals", createBody("shelved", "Shelved"));
    // Archiving leaves the status alone, so "shelved" is still not_started; the status filter
    // below relies on that.
    ASSERT_EQ(call("PATCH", "/goals/shelved", {{"archived_at", "2026-02-01T00:00:00Z"}}).status, 200);
    // Goals made in one millisecond would list by id; positions make the order plain.
    for (const auto& [id, position] :
         std::vector<std::pair<std::string, int>>{{"open", 0}, {"done", 1}, {"shelved", 2}})
        ASSERT_EQ(call("PUT", "/goals/" + id, updateBody({{"sort_order", position}})).status, 200) << id;

    // Pairs a query with the ids expected for it, in order.
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    // With no query the archived goal is hidden but the completed one is listed, so the default
    // does not filter by status. The last case has three candidates at positions 0, 1 and 2; a
    // limit of 2 keeps the first two, which shows that the cut comes after the sorting.
    const Case cases[] = {
        {"", {"open", "done"}},
        {"?status=all&include_archived=true", {"open", "done", "shelved"}},
        {"?status=completed", {"done"}},
        {"?status=not_started&include_archived=true", {"open", "shelved"}},
        {"?include_archived=true&limit=2", {"open", "done"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listedIds(c.query), c.ids) << c.query;
    // A value that cannot be read is refused rather than replaced by a default. "done" is a goal's
    // id here but no status; the status is called "completed".
    for (const char* bad : {"?limit=0", "?limit=x", "?include_archived=yes", "?status=done"})
        EXPECT_EQ(call("GET", std::string("/goals") + bad).status, 400) << bad;
}

// Sends bodies that are wrong in one place and checks that the answer names that place and that
// nothing was written.
TEST_F(GoalRoutes, BadBodiesAre400AndStoreNothing) {
    made("/goals", createBody("parent", "Parent"));
    made("/goals", createBody("child", "Child"));
    // Puts child under parent, which the loop case in the table needs. The write goes to child, so
    // parent stays at version 1 for the check at the end.
    ASSERT_EQ(call("PUT", "/goals/child", updateBody({{"parent_goal_id", "parent"}})).status, 200);
    struct Case {
        const char* method;
        const char* path;
        Json body;
        const char* member;
    };
    // Starts from a body that would be accepted and changes only the given members, so a refusal
    // can be put down to them.
    const auto create = [](const Json& changes) {
        Json body = createBody("fresh", "Fresh");
        for (const auto& [key, value] : changes.items())
            body[key] = value;
        return body;
    };
    // The creates share the id "fresh", so a single lookup afterwards shows whether one of them
    // got through. Numbers sent as text, such as "100" or "3", are refused and not converted.
    const Case cases[] = {
        {"POST", "/goals", Json{{"id", "fresh"}}, "title"},
        {"POST", "/goals", create({{"title", "  "}}), "title"},
        {"POST", "/goals", create({{"goal_type", "streak"}}), "goal_type"},
        {"POST", "/goals", create({{"status", "done"}}), "status"},
        {"POST", "/goals", create({{"target_value", "100"}}), "target_value"},
        {"POST", "/goals", create({{"target_date", "next week"}}), "target_date"},
        {"POST", "/goals", create({{"parent_goal_id", "no-such-goal"}}), "parent_goal_id"},
        {"PUT", "/goals/parent", updateBody({{"title", ""}}), "title"},
        {"PUT", "/goals/parent", updateBody({{"sort_order", 1.5}}), "sort_order"},
        // A goal under itself, or under its own sub-goal, would leave the tree.
        {"PUT", "/goals/parent", updateBody({{"parent_goal_id", "parent"}}), "parent_goal_id"},
        {"PUT", "/goals/parent", updateBody({{"parent_goal_id", "child"}}), "parent_goal_id"},
        {"POST", "/goals/parent/progress", Json{{"value", "3"}, {"note", nullptr}}, "value"},
        {"POST", "/goals/parent/progress", Json{{"note", "no value"}}, "value"},
        {"POST", "/goals/reorder", Json{{"goal_ids", "parent"}}, "goal_ids"},
    };
    for (const auto& c : cases) {
        const Reply reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << " " << c.body.dump() << " " << reply.body;
        // The answer carries the name of the offending member. value falls back to an empty string
        // when the key is absent, so the comparison fails with a readable message instead of
        // throwing.
        EXPECT_EQ(reply.json.value("member", ""), c.member) << c.path << " " << reply.body;
    }
    EXPECT_EQ(call("GET", "/goals/fresh").status, 404);
    // An unchanged version shows that no refused update, progress entry or reorder touched the
    // goal on its way to the error.
    EXPECT_EQ(goal("parent")["version"], 1);
    EXPECT_EQ(goal("parent")["parent_goal_id"], nullptr);
    EXPECT_EQ(call("GET", "/goals/parent/progress").json, Json::array());
}

// Walks one goal through guarded and unguarded updates, so the expected versions depend on the
// order of the steps.
TEST_F(GoalRoutes, AnUpdateLeavesNullsAloneClearsEmptiesAndGuardsTheVersion) {
    Json body = createBody("g", "Run a marathon");
    body["description"] = "Spring race";
    body["goal_type"] = "numeric";
    body["unit"] = "km";
    body["target_value"] = 42;
    body["cover_image_url"] = "https://example.com/cover.png";
    body["color"] = "#7A8560";
    made("/goals", body);

    // The goal is at version 1 after its create, so this guard matches and the write moves it to
    // 2, which is what the next guard has to name.
    const Json renamed = ok("PUT", "/goals/g", updateBody({{"title", "Run a half marathon"}, {"expected_version", 1}}));
    EXPECT_EQ(renamed["version"], 2);
    EXPECT_EQ(renamed["title"], "Run a half marathon");
    // Every other member went as null and stays as it was.
    for (const char* kept : {"description", "goal_type", "unit", "target_value", "cover_image_url", "color"})
        EXPECT_EQ(renamed[kept], goal("g")[kept]) << kept;
    // The loop compares the answer with the stored goal, and both could have lost a value alike;
    // this line ties them to what the create sent.
    EXPECT_EQ(renamed["unit"], "km");

    // "" is the client's "remove".
    const Json cleared =
        ok("PUT", "/goals/g",
           updateBody({{"description", ""}, {"unit", ""}, {"cover_image_url", ""}, {"expected_version", 2}}));
    for (const char* member : {"description", "unit", "cover_image_url"})
        EXPECT_EQ(cleared[member], nullptr) << member;
    // color went as null beside three members that went as "", so one request shows both meanings
    // side by side.
    EXPECT_EQ(cleared["color"], "#7A8560");
    EXPECT_EQ(cleared["version"], 3);

    made("/goals", createBody("top", "Top"));
    ASSERT_EQ(call("PUT", "/goals/g", updateBody({{"parent_goal_id", "top"}})).json["parent_goal_id"], "top");
    // parent_goal_id follows the same rule as the texts: an empty string takes the goal out from
    // under "top", where null would have left it there.
    const Json moved = ok("PUT", "/goals/g", updateBody({{"parent_goal_id", ""}, {"color", ""}}));
    EXPECT_EQ(moved["parent_goal_id"], nullptr);
    EXPECT_EQ(moved["color"], nullptr);

    // A stale version is refused with the goal as it stands, and changes nothing.
    const Reply stale = call("PUT", "/goals/g", updateBody({{"title", "Walk"}, {"expected_version", 3}}));
    // The last guarded write left version 3, and two unguarded updates came after it, so 3 is out
    // of date by now.
    EXPECT_EQ(stale.status, 409) << stale.body;
    EXPECT_EQ(stale.json["current"], goal("g"));
    EXPECT_EQ(goal("g")["title"], "Run a half marathon");

    // A date given with "Z" comes back as the same instant.
    EXPECT_EQ(ok("PUT", "/goals/g", updateBody({{"target_date", "2026-10-04T00:00:00Z"}}))["target_date"],
              "2026-10-04T00:00:00.000Z");
}

// Completion can be reached by the complete routes or by setting the status, and completed_at has
// to follow on both ways.
TEST_F(GoalRoutes, CompletionFollowsTheCompleteRoutesAndThePickedStatus) {
    made("/goals", createBody("g", "Learn to swim"));
    const Json completed = ok("POST", "/goals/g/complete");
    EXPECT_EQ(completed["status"], "completed");
    EXPECT_NE(completed["completed_at"], nullptr);
    EXPECT_EQ(completed["version"], 2);
    // Has to be fatal: completed is const, and reading an absent key of a const Json with [] is
    // not defined.
    ASSERT_TRUE(completed.contains("gamification"));
    EXPECT_EQ(completed["gamification"]["xp_earned"], 50);
    // The reward belongs to the answer of the complete route and not to the goal, so it is taken
    // out before the comparison with a plain read.
    Json own = completed;
    own.erase("gamification");
    EXPECT_EQ(own, goal("g"));
    // Completing again keeps the first completion.
    EXPECT_EQ(ok("POST", "/goals/g/complete")["completed_at"], completed["completed_at"]);

    const Json reopened = ok("POST", "/goals/g/uncomplete");
    // The goal began as not_started, so uncomplete does not bring back the earlier status; it sets
    // "active".
    EXPECT_EQ(reopened["status"], "active");
    EXPECT_EQ(reopened["completed_at"], nullptr);
    EXPECT_FALSE(reopened.contains("gamification"));
    // The create gives 1, the first complete 2, the repeated one 3 and uncomplete 4. Completing
    // again therefore counts as a write although completed_at stays the same.
    EXPECT_EQ(reopened["version"], 4);

    // A status picked in the editor keeps the completion in step with it.
    EXPECT_NE(ok("PUT", "/goals/g", updateBody({{"status", "completed"}}))["completed_at"], nullptr);
    // Leaving "completed" for another status clears the completion even though the body sends no
    // completed_at.
    const Json onHold = ok("PUT", "/goals/g", updateBody({{"status", "on_hold"}}));
    EXPECT_EQ(onHold["status"], "on_hold");
    EXPECT_EQ(onHold["completed_at"], nullptr);
}

// One progress call does two things, updating the goal and adding an entry, and both are read
// back.
TEST_F(GoalRoutes, ProgressSetsTheCurrentValueAndAppendsAnEntry) {
    Json body = createBody("g", "Read 24 books");
    body["goal_type"] = "numeric";
    body["target_value"] = 24;
    made("/goals", body);
    const Json first = ok("POST", "/goals/g/progress", {{"value", 3}, {"note", "Started strong"}});
    EXPECT_EQ(first["current_value"], 3);
    EXPECT_EQ(first["version"], 2);
    const Json second = ok("POST", "/goals/g/progress", {{"value", 4.5}, {"note", nullptr}});
    // The value replaces the earlier one and is not added to it: 3 and then 4.5 gives 4.5, not
    // 7.5.
    EXPECT_EQ(second["current_value"], 4.5);
    EXPECT_EQ(goal("g"), second);

    const Reply entries = call("GET", "/goals/g/progress");
    ASSERT_EQ(entries.status, 200) << entries.body;
    ASSERT_TRUE(entries.json.is_array());
    ASSERT_EQ(entries.json.size(), 2u);
    // Entries have a fixed order of members as well, and note stays among them when it is null.
    const std::vector<std::string> keys = {"id", "goal_id", "user_id", "value", "note", "recorded_at"};
    for (const auto& entry : entries.json) {
        EXPECT_EQ(goalMembersOf(entry), keys);
        EXPECT_EQ(entry["goal_id"], "g");
        EXPECT_EQ(entry["user_id"], alice.id);
        EXPECT_TRUE(entry["recorded_at"].is_string());
    }
    // Entries are listed oldest first, in the order the two calls were made.
    EXPECT_EQ(entries.json[0]["value"], 3);
    EXPECT_EQ(entries.json[0]["note"], "Started strong");
    EXPECT_EQ(entries.json[1]["value"], 4.5);
    EXPECT_EQ(entries.json[1]["note"], nullptr);
    EXPECT_NE(entries.json[0]["id"], entries.json[1]["id"]);
}

// A reorder may name just some of the goals; the rest keep their positions.
TEST_F(GoalRoutes, AReorderPlacesASubsetByIndexAndKeepsVersions) {
    for (const char* id : {"a", "b", "c", "d"})
        made("/goals", createBody(id, id));
    // 7 lies beyond the indexes 0 to 2 that the reorder hands out, so "d" stays last and a changed
    // position would be noticed.
    ASSERT_EQ(call("PUT", "/goals/d", updateBody({{"sort_order", 7}})).status, 200);
    // Only the open goals are reordered; "d" stands apart.
    const Json answer = ok("POST", "/goals/reorder", {{"goal_ids", {"c", "a", "b"}}});
    EXPECT_EQ(answer["goal_ids"], Json({"c", "a", "b"}));
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"c", "a", "b", "d"}));
    // The position is the index in the sent list: "c" was first and gets 0, "a" gets 1, "b" gets
    // 2.
    for (const auto& [id, position] : std::vector<std::pair<std::string, int>>{{"c", 0}, {"a", 1}, {"b", 2}, {"d", 7}})
        EXPECT_EQ(goal(id)["sort_order"], position) << id;
    // The client does not adopt versions from a reorder, so its next edit must still be accepted.
    EXPECT_EQ(call("PUT", "/goals/c", updateBody({{"title", "C"}, {"expected_version", 1}})).status, 200);

    // An id that is not the user's moves nothing; one deleted since is passed over.
    EXPECT_EQ(call("POST", "/goals/reorder", {{"goal_ids", {"b", "nobody"}}}).status, 400);
    // "b" was first in the refused list and would have moved to 0. It is still at 2, so the ids
    // are checked before any position is written.
    EXPECT_EQ(goal("b")["sort_order"], 2);
    ASSERT_EQ(call("DELETE", "/goals/a").status, 204);
    // "a" is known but deleted, so it is dropped and not refused as "nobody" was. Positions are
    // counted over the ids that remain, which gives "b" 0 and not 1.
    EXPECT_EQ(ok("POST", "/goals/reorder", {{"goal_ids", {"a", "b"}}})["goal_ids"], Json({"b"}));
    EXPECT_EQ(goal("b")["sort_order"], 0);
}

// Four tasks cover the ways a task can count: done, open, linked to another goal, and deleted.
TEST_F(GoalRoutes, TheTasksOfAGoalAreCountedFromLinkedTasks) {
    made("/goals", createBody("g", "Ship the app"));
    made("/goals", createBody("other", "Other"));
    // t1 is made first but has the higher sort_order, so t2 leading the answer cannot come from
    // the order of creation.
    made("/tasks", {{"id", "t1"}, {"title", "Design"}, {"goal_id", "g"}, {"priority", "high"}, {"sort_order", 2}});
    made("/tasks",
         {{"id", "t2"}, {"title", "Build"}, {"goal_id", "g"}, {"due_date", "2026-03-01T00:00:00Z"}, {"sort_order", 1}});
    made("/tasks", {{"id", "t3"}, {"title", "Unrelated"}, {"goal_id", "other"}});
    made("/tasks", {{"id", "t4"}, {"title", "Deleted"}, {"goal_id", "g"}});
    ASSERT_EQ(call("DELETE", "/tasks/t4").status, 204);
    ASSERT_EQ(call("POST", "/tasks/t1/complete").status, 200);

    const Reply reply = call("GET", "/goals/g/tasks");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // t1 and t2 make the total of 2 and t1 is the completed one. t3 hangs under another goal and
    // t4 was deleted, so neither is counted.
    EXPECT_EQ(reply.json["progress"], Json({{"completed", 1}, {"total", 2}}));
    const Json& tasks = reply.json["tasks"];
    ASSERT_EQ(tasks.size(), 2u);
    // A task is served here in a short form with these members only, not as the whole task record.
    const std::vector<std::string> keys = {"id", "title", "completed_at", "priority", "due_date", "sort_order"};
    EXPECT_EQ(goalMembersOf(tasks[0]), keys);
    EXPECT_EQ(tasks[0]["id"], "t2");
    EXPECT_EQ(tasks[0]["completed_at"], nullptr);
    EXPECT_TRUE(tasks[0]["due_date"].is_string());
    EXPECT_EQ(tasks[1]["id"], "t1");
    EXPECT_EQ(tasks[1]["priority"], "high");
    EXPECT_TRUE(tasks[1]["completed_at"].is_string());

    made("/goals", createBody("empty", "Nothing linked"));
    // A goal without tasks answers an empty list and zero counts, which keeps it apart from an
    // unknown goal and its 404.
    EXPECT_EQ(call("GET", "/goals/empty/tasks").json,
              Json({{"tasks", Json::array()}, {"progress", {{"completed", 0}, {"total", 0}}}}));
}

// Deleting a goal writes to other records too, so the versions and the sync log of those records
// are checked along with the goal itself.
TEST_F(GoalRoutes, ADeleteUnlinksItsTasksAndPromotesItsSubGoals) {
    made("/goals", createBody("parent", "Parent"));
    Json child = createBody("child", "Child");
    child["parent_goal_id"] = "parent";
    made("/goals", child);
    made("/tasks", {{"id", "linked"}, {"title", "Linked"}, {"goal_id", "parent"}});
    // Linked to the child and not to the goal being deleted, so its link must outlive the delete.
    made("/tasks", {{"id", "kept"}, {"title", "Kept"}, {"goal_id", "child"}});
    ASSERT_EQ(call("POST", "/goals/parent/progress", {{"value", 1}, {"note", nullptr}}).status, 200);
    // Versions are read before the delete so that the checks below can ask for exactly one step
    // more.
    const std::int64_t taskVersion = call("GET", "/tasks/linked").json["version"];
    const std::int64_t childVersion = goal("child")["version"];

    EXPECT_EQ(call("DELETE", "/goals/parent?expected_version=1").status, 409); // the progress moved it on
    // Taken after the refused delete and right before the real one, so the changes read later stem
    // from that single request.
    const std::string since = head();
    ASSERT_EQ(call("DELETE", "/goals/parent").status, 204);
    EXPECT_EQ(call("GET", "/goals/parent").status, 404);
    EXPECT_EQ(call("GET", "/goals/parent/progress").status, 404);

    const Json task = call("GET", "/tasks/linked").json;
    // Accepts a task that leaves goal_id out as well as one that carries it as null.
    EXPECT_EQ(task.value("goal_id", Json()), nullptr);
    EXPECT_EQ(task["version"], taskVersion + 1);
    EXPECT_EQ(call("GET", "/tasks/kept").json["goal_id"], "child");
    const Json promoted = goal("child");
    EXPECT_EQ(promoted["parent_goal_id"], nullptr);
    EXPECT_EQ(promoted["version"], childVersion + 1);

    // The unlinked task is a task write; the goals are goal writes.
    const Json changes = call("GET", "/sync/changes?since=" + since).json["changes"];
    // A change names a record by its id alone. Comparing the whole array also shows that "kept"
    // was not written.
    EXPECT_EQ(changes["tasks"]["upserts"], Json::array({{{"id", "linked"}}})) << changes.dump();
    EXPECT_EQ(changes["goals"]["upserts"], Json::array({{{"id", "child"}}})) << changes.dump();
    EXPECT_EQ(changes["goals"]["deletes"], Json::array({{{"id", "parent"}}})) << changes.dump();
}

// Runs the goal writes one by one and looks for each in the sync changes.
TEST_F(GoalRoutes, EveryWriteIsLoggedUnderGoals) {
    made("/goals", createBody("seed", "Seed"));
    made("/goals", createBody("doomed", "Doomed"));
    struct Case {
        const char* method;
        const char* path;
        Json body;
        const char* id;
        bool removed;
    };
    // The order of the cases matters: "fresh" has to be created before the reorder names it, and
    // "seed" completed before it is uncompleted.
    const Case cases[] = {
        {"POST", "/goals", createBody("fresh", "Fresh"), "fresh", false},
        {"PUT", "/goals/seed", updateBody({{"title", "t"}}), "seed", false},
        {"POST", "/goals/seed/progress", {{"value", 2}, {"note", nullptr}}, "seed", false},
        {"POST", "/goals/seed/complete", nullptr, "seed", false},
        {"POST", "/goals/seed/uncomplete", nullptr, "seed", false},
        {"POST", "/goals/reorder", {{"goal_ids", {"fresh", "seed"}}}, "seed", false},
        {"DELETE", "/goals/doomed", nullptr, "doomed", true},
    };
    for (const auto& c : cases) {
        // A new cursor for every case keeps the writes of the earlier ones out of its changes.
        const std::string since = head();
        const Reply reply = call(c.method, c.path, c.body);
        ASSERT_LT(reply.status, 300) << c.method << " " << c.path << " " << reply.body;
        const Json changes = call("GET", "/sync/changes?since=" + since).json["changes"];
        ASSERT_TRUE(changes.contains("goals")) << c.method << " " << c.path << " " << changes.dump();
        // Only the goals kind may appear, so completing a goal, which also answers a reward, must
        // log nothing under another kind.
        EXPECT_EQ(changes.size(), 1u) << c.path;
        const Json& listed = changes["goals"][c.removed ? "deletes" : "upserts"];
        // Looks for the id instead of comparing the whole list, because a reorder changes several
        // goals at once.
        EXPECT_NE(std::find(listed.begin(), listed.end(), Json{{"id", c.id}}), listed.end())
            << c.method << " " << c.path << " " << changes.dump();
    }
}

// Tries the goal routes as a second user of the same server.
TEST_F(GoalRoutes, AnotherUsersGoalIsNotFoundEverywhere) {
    const Account bob = server.signUp();
    made("/goals", createBody("alices", "Alice's"), &alice);
    struct Case {
        const char* method;
        const char* path;
        Json body;
    };
    // The answer is 404, the same as for an id that does not exist, so bob cannot tell that the
    // goal is there.
    const Case cases[] = {
        {"GET", "/goals/alices", nullptr},
        {"GET", "/goals/alices/tasks", nullptr},
        {"GET", "/goals/alices/progress", nullptr},
        {"PUT", "/goals/alices", updateBody({{"title", "mine"}})},
        {"POST", "/goals/alices/progress", {{"value", 1}, {"note", nullptr}}},
        {"POST", "/goals/alices/complete", nullptr},
        {"POST", "/goals/alices/uncomplete", nullptr},
        {"DELETE", "/goals/alices", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.path, c.body, &bob).status, 404) << c.method << " " << c.path;
    // In a list of ids a stranger's goal is a fault of the body, so this is 400, as it is for the
    // unknown id in the reorder test.
    EXPECT_EQ(call("POST", "/goals/reorder", {{"goal_ids", {"alices"}}}, &bob).status, 400);
    EXPECT_TRUE(call("GET", "/goals", nullptr, &bob).json["goals"].empty());
    // Nor can bob hang a goal or a task under it.
    Json under = createBody("bobs", "Bob's");
    under["parent_goal_id"] = "alices";
    EXPECT_EQ(call("POST", "/goals", under, &bob).status, 400);
    EXPECT_EQ(call("POST", "/tasks", {{"title", "t"}, {"goal_id", "alices"}}, &bob).status, 400);
    const Json untouched = goal("alices");
    // Still at 1, so neither the update nor the progress and complete calls above wrote anything
    // before answering 404.
    EXPECT_EQ(untouched["version"], 1);
    EXPECT_EQ(untouched["title"], "Alice's");
}

// Checks that removing a user leaves none of that user's goal rows behind.
TEST_F(GoalRoutes, AccountRemovalTakesGoalsAndTheirProgress) {
    made("/goals", createBody("g", "Gone with the account"));
    ASSERT_EQ(call("POST", "/goals/g/progress", {{"value", 1}, {"note", "x"}}).status, 200);
    ASSERT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    ServerContext& ctx = server.app().context();
    // The lock is held from here to the end of the test, and no request is sent after it is taken.
    auto guard = ctx.db.lock();
    // Goals are rows of the shared entities table, told apart by kind, while progress entries have
    // a table of their own, so each needs its own count.
    for (const char* sql : {"SELECT COUNT(*) FROM goal_progress WHERE user_id = ?",
                            "SELECT COUNT(*) FROM entities WHERE kind = 'goals' AND user_id = ?"}) {
        auto st = ctx.db.prepare(sql);
        st.bind(1, alice.id);
        // COUNT answers one row even when nothing matches, so step has to succeed before the
        // column is read.
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 0) << sql;
    }
}

// Exports from one server and imports into another, then repeats the import with the same file and
// with a broken one.
TEST_F(GoalRoutes, ProgressEntriesTravelWithTheirGoalsThroughAnExport) {
    made("/goals", createBody("g", "Carried"));
    ASSERT_EQ(call("POST", "/goals/g/progress", {{"value", 2}, {"note", "first"}}).status, 200);
    ASSERT_EQ(call("POST", "/goals/g/progress", {{"value", 5}, {"note", nullptr}}).status, 200);
    const Json before = call("GET", "/goals/g/progress").json;
    Json file = call("GET", "/users/me/export").json;
    ASSERT_EQ(file["goal_progress"].size(), 2u) << file["goal_progress"];

    // An entry whose goal the file lacks has nowhere to land.
    Json stray = file["goal_progress"][0];
    // A new id keeps the stray from being taken for the entry it was copied from, so the unknown
    // goal is the reason it is left out.
    stray["id"] = "stray";
    stray["goal_id"] = "no-such-goal";
    file["goal_progress"].push_back(stray);

    // A second server with no data of alice's, so whatever shows up there came in through the
    // file.
    LiveServer other;
    const Account carol = other.signUp();
    const Reply first = other.callJson("POST", "/users/me/import", file, carol.accessToken);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["imported_counts"]["goal_progress"], 2);
    // The stray costs one warning but not the import: the answer is 200 and the other two entries
    // are counted.
    ASSERT_EQ(first.json["warnings"].size(), 1u) << first.json["warnings"];
    const Reply landed = other.call("GET", "/goals/g/progress", "", carol.accessToken);
    ASSERT_EQ(landed.status, 200) << landed.body;
    ASSERT_EQ(landed.json.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        for (const char* member : {"id", "goal_id", "value", "note", "recorded_at"})
            EXPECT_EQ(landed.json[i][member], before[i][member]) << i << " " << member;
    // user_id is left out of the loop above because it has to differ: entries belong to whoever
    // imports them, not to whoever exported them.
    EXPECT_EQ(landed.json[0]["user_id"], carol.id);

    // The same file again adds nothing.
    const Reply again = other.callJson("POST", "/users/me/import", file, carol.accessToken);
    EXPECT_EQ(again.json["imported_counts"]["goal_progress"], 0);
    EXPECT_EQ(other.call("GET", "/goals/g/progress", "", carol.accessToken).json.size(), 2u);

    Json broken = file;
    // Text where a number belongs refuses the import with 400, unlike the stray, which is only
    // passed over. The answer names the section of the file, not the value inside it.
    broken["goal_progress"][0]["value"] = "five";
    const Reply refused = other.callJson("POST", "/users/me/import", broken, carol.accessToken);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(refused.json["member"], "goal_progress");
}

} // namespace
} // namespace korvella::server::testing
