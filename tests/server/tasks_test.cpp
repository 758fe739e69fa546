/*
 * Checks the task routes of a live server from the client's side: creating, editing, listing,
 * moving, completing, repeating, duplicating, versioning and tagging. Requests go out as one
 * signed-up user through small helpers, and the tests compare status codes, returned records and
 * fresh reads; a second user appears where ownership matters. Several tests also count entries in
 * the server's change log, which shows whether a request wrote anything and in what order. State
 * builds up within a test, so expected versions, counts and positions depend on the calls made
 * before them.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

class Tasks : public ::testing::Test {
protected:
    // Declared before alice, whose sign-up runs while the fixture is being constructed and needs
    // the server.
    LiveServer server;
    Account alice = server.signUp();

    // The places the cases put tasks in: references must name records of their user.
    void makePlaces() {
        // The ids are picked here, so a case can name a place directly without first reading an id
        // from an answer.
        const std::pair<const char*, const char*> places[] = {
            {"/projects", "p1"}, {"/projects", "p2"}, {"/areas", "a1"}, {"/areas", "area-1"}, {"/goals", "goal-1"}};
        for (const auto& [kind, id] : places) {
            Json body{{"id", id}};
            if (std::string(kind) == "/goals")
                body["title"] = "Goal"; // a goal is refused without one
            ASSERT_EQ(server.callJson("POST", kind, body, alice.accessToken).status, 201) << id;
        }
    }

    // A null body is sent as no body. The extra headers let a test repeat a request under the same
    // idempotency key.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const httplib::Headers& headers = {}) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(), alice.accessToken, headers);
    }
    // Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value. A refused create is reported, and the test goes on with the error body.
    Json create(Json body) {
        const Reply reply = call("POST", "/tasks", body);
        EXPECT_EQ(reply.status, 201) << reply.body;
        return reply.json;
    }
    // The status is not looked at, so tests that expect a task to be gone call GET themselves and
    // compare with 404.
    Json task(const std::string& id) { return call("GET", "/tasks/" + id).json; }
    // Reads the log of alice's writes, oldest first, through a test route that takes the user id
    // in the query and no token. Tests note the size before an action and compare it afterwards.
    Json changes() { return server.call("GET", "/__test/changes?user_id=" + alice.id).json["entries"]; }
    void setZone(const std::string& zone) {
        ASSERT_EQ(call("PATCH", "/users/me", Json{{"timezone", zone}}).status, 200);
    }
};

TEST_F(Tasks, CreateAnswersTheWholeRecordWithTheClientsId) {
    const Json created = create({{"id", "7d3f2a10-1111-4000-8000-000000000001"},
                                 {"title", "Pay rent"},
                                 {"description", nullptr},
                                 {"due_date", "2026-05-10T00:00:00.000Z"},
                                 {"has_due_time", false},
                                 {"priority", "high"},
                                 {"reminder_offsets", {0, 15}},
                                 {"deadline", "2026-05-12T17:45:00+02:00"},
                                 {"recurrence", nullptr}});
    EXPECT_EQ(created["id"], "7d3f2a10-1111-4000-8000-000000000001");
    // Every member the client's record reads, in one order, with the defaults filled in.
    std::vector<std::string> keys;
    for (const auto& [key, value] : created.items())
        keys.push_back(key);
    // The comparison is by position, so it relies on Json keeping members in the order received;
    // sorted keys would start with area_id. A member added to the record needs its place in this
    // list.
    const std::vector<std::string> expected = {"id",
                                               "title",
                                               "description",
                                               "description_delta",
                                               "due_date",
                                               "has_due_time",
                                               "duration_minutes",
                                               "start_date",
                                               "priority",
                                               "area_id",
                                               "project_id",
                                               "section_id",
                                               "sort_order",
                                               "created_at",
                                               "updated_at",
                                               "completed_at",
                                               "reminder_offsets",
                                               "is_recurring",
                                               "recurrence_frequency",
                                               "recurrence_interval",
                                               "recurrence_schedule_type",
                                               "recurrence_weekdays",
                                               "recurrence_month_day",
                                               "recurrence_end_date",
                                               "recurrence_end_count",
                                               "recurrence_completed_count",
                                               "recurrence_skipped_count",
                                               "original_due_date",
                                               "recurring_parent_id",
                                               "deadline",
                                               "parent_id",
                                               "goal_id",
                                               "tag_ids",
                                               "version"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(created["due_date"], "2026-05-10T00:00:00.000Z");
    EXPECT_EQ(created["deadline"], "2026-05-12T00:00:00.000Z"); // a deadline is a day
    EXPECT_EQ(created["priority"], "high");
    EXPECT_EQ(created["sort_order"], 0);
    EXPECT_EQ(created["version"], 1);
    EXPECT_EQ(created["is_recurring"], false);
    // A read must give exactly what the create answered, generated timestamps included.
    EXPECT_EQ(task(created["id"]), created);
    EXPECT_EQ(changes().size(), 1u);
}

TEST_F(Tasks, AllDayDatesGoOutAsUtcMidnight) {
    struct Case {
        Json body;
        Json expectedDue;
    };
    // Without has_due_time a date is all-day, and an all-day date loses its time: 15:20Z becomes
    // 00:00Z of that day. A timed one is only converted, so 15:20 at +02:00 becomes 13:20Z. A null
    // date also turns has_due_time off, even when it was sent as true.
    const Case cases[] = {
        {{{"title", "a"}, {"due_date", "2026-05-10"}}, "2026-05-10T00:00:00.000Z"},
        {{{"title", "b"}, {"due_date", "2026-05-10T15:20:00Z"}, {"has_due_time", false}}, "2026-05-10T00:00:00.000Z"},
        {{{"title", "c"}, {"due_date", "2026-05-10T15:20:00+02:00"}, {"has_due_time", true}},
         "2026-05-10T13:20:00.000Z"},
        {{{"title", "d"}, {"due_date", nullptr}, {"has_due_time", true}}, nullptr},
    };
    for (const auto& c : cases) {
        const Json created = create(c.body);
        EXPECT_EQ(created["due_date"], c.expectedDue) << c.body.dump();
        if (c.expectedDue.is_null()) {
            EXPECT_EQ(created["has_due_time"], false);
        }
    }
}

TEST_F(Tasks, AnAllDayDateSentAsLocalMidnightKeepsItsDay) {
    struct Case {
        const char* zone;
        const char* sent;
        const char* expected;
    };
    // Tokyo is nine hours ahead, so 15:00Z on 9 May is already midnight of the 10th there. The
    // last row shows that UTC midnight is taken as the day it names: converted to New York it
    // would be 20:00 on 9 May, and the task would slip back a day.
    const Case cases[] = {
        {"Asia/Tokyo", "2026-05-09T15:00:00.000Z", "2026-05-10T00:00:00.000Z"},       // Tokyo's midnight of 10 May
        {"America/New_York", "2026-05-10T04:00:00.000Z", "2026-05-10T00:00:00.000Z"}, // New York's
        {"America/New_York", "2026-05-10T00:00:00.000Z", "2026-05-10T00:00:00.000Z"}, // already UTC midnight
    };
    for (const auto& c : cases) {
        setZone(c.zone);
        const Json created =
            create({{"title", c.zone}, {"due_date", c.sent}, {"has_due_time", false}, {"deadline", c.sent}});
        EXPECT_EQ(created["due_date"], c.expected) << c.zone << " " << c.sent;
        EXPECT_EQ(created["deadline"], c.expected) << c.zone << " " << c.sent;
        // The patch leaves out has_due_time, so the day must be worked out from the all-day flag
        // the task already holds. Sending the same instant again must not shift the date.
        const Reply moved = call("PATCH", "/tasks/" + std::string(created["id"]), {{"due_date", c.sent}});
        EXPECT_EQ(moved.json["due_date"], c.expected) << c.zone << " " << c.sent;
    }
}

TEST_F(Tasks, BadBodiesAre400NamingTheMember) {
    const std::string id = create({{"title", "t"}})["id"];
    // Each body breaks one rule, and the message has to contain the member's name so a client can
    // point at the field. For a bad recurrence that is the inner member, frequency.
    const std::pair<Json, const char*> creates[] = {
        {Json::object(), "title"},
        {{{"title", 5}}, "title"},
        {{{"title", "t"}, {"priority", "urgent"}}, "priority"},
        {{{"title", "t"}, {"due_date", "tomorrow"}}, "due_date"},
        {{{"title", "t"}, {"has_due_time", "yes"}}, "has_due_time"},
        {{{"title", "t"}, {"duration_minutes", -5}}, "duration_minutes"},
        {{{"title", "t"}, {"reminder_offsets", {"soon"}}}, "reminder_offsets"},
        {{{"title", "t"}, {"project_id", "../etc"}}, "project_id"},
        {{{"title", "t"}, {"recurrence", {{"frequency", "hourly"}}}}, "frequency"},
        {{{"title", "t"}, {"id", "a b"}}, "id"},
    };
    for (const auto& [body, member] : creates) {
        const Reply reply = call("POST", "/tasks", body);
        EXPECT_EQ(reply.status, 400) << body.dump();
        EXPECT_NE(reply.json.value("message", "").find(member), std::string::npos)
            << body.dump() << " -> " << reply.body;
    }
    // A title may be left out of an update but not cleared, a task cannot be its own parent, and
    // both numbers must be whole numbers rather than a string or a fraction.
    const std::pair<Json, const char*> updates[] = {
        {{{"title", nullptr}}, "title"},
        {{{"parent_id", id}}, "parent_id"},
        {{{"expected_version", "1"}}, "expected_version"},
        {{{"sort_order", 1.5}}, "sort_order"},
    };
    for (const auto& [body, member] : updates) {
        const Reply reply = call("PUT", "/tasks/" + id, body);
        EXPECT_EQ(reply.status, 400) << body.dump();
        EXPECT_NE(reply.json.value("message", "").find(member), std::string::npos)
            << body.dump() << " -> " << reply.body;
    }
    EXPECT_EQ(call("PUT", "/tasks/" + id, nullptr, {}).status, 200); // an empty body changes nothing
    EXPECT_EQ(call("POST", "/tasks", Json::array()).status, 400);
    // The task was created at version 1 and the accepted empty PUT raised it to 2; a higher number
    // would mean one of the refused updates had been stored.
    EXPECT_EQ(task(id)["version"], 2);
}

TEST_F(Tasks, UpdateMergesClearsOnNullAndGuardsTheVersion) {
    // Needed for goal-1, which the create below refers to.
    makePlaces();
    const Json created = create({{"title", "Draft"},
                                 {"description", "notes"},
                                 {"due_date", "2026-05-10T09:00:00Z"},
                                 {"has_due_time", true},
                                 {"duration_minutes", 30},
                                 {"goal_id", "goal-1"}});
    const std::string id = created["id"];
    // PUT merges as PATCH does: null clears a member and an absent one keeps its value. The
    // completed_at and version sent here are ignored rather than refused, so the version goes from
    // 1 to 2, not to 40.
    const Reply updated = call("PUT", "/tasks/" + id,
                               {{"description", nullptr},
                                {"due_date", nullptr},
                                {"expected_version", 1},
                                {"completed_at", "2026-01-01T00:00:00Z"},
                                {"version", 40}});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.json["description"], nullptr);
    EXPECT_EQ(updated.json["due_date"], nullptr);
    EXPECT_EQ(updated.json["has_due_time"], false);  // no date has no time
    EXPECT_EQ(updated.json["duration_minutes"], 30); // absent: unchanged
    EXPECT_EQ(updated.json["title"], "Draft");
    EXPECT_EQ(updated.json["goal_id"], "goal-1");
    EXPECT_EQ(updated.json["completed_at"], nullptr); // completion has its own route
    EXPECT_EQ(updated.json["version"], 2);

    // The update above used up version 1, so a second writer still holding it gets a conflict. The
    // answer carries the current record, from which the client can merge without another read.
    const Reply stale = call("PUT", "/tasks/" + id, {{"title", "Mine"}, {"expected_version", 1}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json["current"], updated.json);
    EXPECT_EQ(task(id)["title"], "Draft");
    // The delete is guarded in the same way, with the expected version in the query.
    EXPECT_EQ(call("DELETE", "/tasks/" + id + "?expected_version=1").status, 409);
}

// Null reminder offsets are the user's defaults, an empty list no reminders: each is kept as sent, through a
// create, an update, a read and a duplicate.
TEST_F(Tasks, AnEmptyReminderListIsKeptApartFromNull) {
    // A create that leaves the member out stores null, the same as asking for the defaults.
    const Json plain = create({{"title", "Defaults"}, {"due_date", "2026-05-10T09:00:00Z"}, {"has_due_time", true}});
    EXPECT_TRUE(plain["reminder_offsets"].is_null());
    const Json none = create({{"title", "None"}, {"reminder_offsets", Json::array()}});
    EXPECT_EQ(none["reminder_offsets"], Json::array());
    const std::string id = plain["id"];
    const Reply off = call("PUT", "/tasks/" + id, {{"reminder_offsets", Json::array()}});
    ASSERT_EQ(off.status, 200) << off.body;
    EXPECT_EQ(off.json["reminder_offsets"], Json::array());
    EXPECT_EQ(task(id)["reminder_offsets"], Json::array());
    // Any success status will do here, since only the copied list matters. The empty object also
    // shows that a duplicate may be asked for without choosing an id.
    const Reply copy = call("POST", "/tasks/" + id + "/duplicate", Json::object());
    ASSERT_EQ(copy.status / 100, 2) << copy.body;
    EXPECT_EQ(copy.json["reminder_offsets"], Json::array());
    // On an update null is a value to store, not a missing member: it takes the task from no
    // reminders back to the defaults.
    const Reply back = call("PUT", "/tasks/" + id, {{"reminder_offsets", nullptr}});
    ASSERT_EQ(back.status, 200) << back.body;
    EXPECT_TRUE(back.json["reminder_offsets"].is_null());
    EXPECT_TRUE(task(id)["reminder_offsets"].is_null());
}

TEST_F(Tasks, MovingBetweenPlacesKeepsTheTaskInOnePlace) {
    makePlaces();
    // The section belongs to p1. The cases depend on that link, because a section is kept only
    // while the task is in the section's own project.
    const std::string section =
        server.callJson("POST", "/sections", Json{{"name", "Now"}, {"project_id", "p1"}}, alice.accessToken).json["id"];
    struct Case {
        const char* name;
        Json start;
        Json patch;
        Json expected; // area_id, project_id, section_id
    };
    // A task sits in an area or in a project, never both, and the place named in the patch empties
    // the other. In the last case the section is sent alone to a task in p2: the project wins and
    // the section is dropped, so naming a section does not pull the task into p1.
    const Case cases[] = {
        {"another project leaves the section",
         {{"project_id", "p1"}, {"section_id", section}},
         {{"project_id", "p2"}},
         {nullptr, "p2", nullptr}},
        {"the same project keeps it",
         {{"project_id", "p1"}, {"section_id", section}},
         {{"project_id", "p1"}},
         {nullptr, "p1", section}},
        {"an explicit section wins",
         {{"project_id", "p2"}},
         {{"project_id", "p1"}, {"section_id", section}},
         {nullptr, "p1", section}},
        {"an area empties the project",
         {{"project_id", "p1"}, {"section_id", section}},
         {{"area_id", "a1"}},
         {"a1", nullptr, nullptr}},
        {"a project empties the area", {{"area_id", "a1"}}, {{"project_id", "p1"}}, {nullptr, "p1", nullptr}},
        {"a section of another project is dropped",
         {{"project_id", "p2"}},
         {{"section_id", section}},
         {nullptr, "p2", nullptr}},
    };
    for (const auto& c : cases) {
        Json body = c.start;
        body["title"] = c.name;
        const std::string id = create(body)["id"];
        const Reply moved = call("PATCH", "/tasks/" + id, c.patch);
        ASSERT_EQ(moved.status, 200) << c.name << moved.body;
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments. Json builds an array from the three values, in the order of the
        // expected column.
        EXPECT_EQ((Json{moved.json["area_id"], moved.json["project_id"], moved.json["section_id"]}), c.expected)
            << c.name;
    }
    // A create with a stale preset section lands in its project without it.
    EXPECT_EQ(create({{"title", "quick"}, {"project_id", "p2"}, {"section_id", section}})["section_id"], nullptr);
}

// The answer is 404 rather than a refusal of access, so a caller cannot tell another user's task
// from one that does not exist.
TEST_F(Tasks, AnotherUsersTaskIsNotFoundOnEveryRoute) {
    const Json mine =
        create({{"title", "secret"}, {"due_date", "2026-05-10"}, {"recurrence", {{"frequency", "daily"}}}});
    const std::string id = mine["id"];
    const Account bob = server.signUp();
    // The bodies are well formed, so a 404 comes from ownership and not from validation. The task
    // is recurring so that skip, un-advance and the recurrence routes would have something to act
    // on. A new route that takes a task id belongs in this table.
    const std::tuple<const char*, std::string, Json> cases[] = {
        {"GET", "/tasks/" + id, nullptr},
        {"PUT", "/tasks/" + id, {{"title", "mine"}}},
        {"PATCH", "/tasks/" + id, {{"title", "mine"}}},
        {"DELETE", "/tasks/" + id, nullptr},
        {"POST", "/tasks/" + id + "/complete", {{"expected_due_date", "2026-05-10T00:00:00Z"}}},
        {"POST", "/tasks/" + id + "/uncomplete", nullptr},
        {"POST", "/tasks/" + id + "/skip", nullptr},
        {"POST", "/tasks/" + id + "/un-advance", nullptr},
        {"POST", "/tasks/" + id + "/duplicate", nullptr},
        {"PUT", "/tasks/" + id + "/recurrence", {{"frequency", "weekly"}}},
        {"DELETE", "/tasks/" + id + "/recurrence", nullptr},
        {"GET", "/tasks/" + id + "/versions", nullptr},
        {"PUT", "/tags/task/" + id, {{"tag_ids", Json::array()}}},
        {"GET", "/tags/task/" + id, nullptr},
    };
    for (const auto& [method, path, body] : cases) {
        const Reply reply = server.call(method, path, body.is_null() ? "" : body.dump(), bob.accessToken);
        EXPECT_EQ(reply.status, 404) << method << " " << path << " " << reply.body;
    }
    EXPECT_TRUE(server.call("GET", "/tasks", "", bob.accessToken).json["tasks"].empty());
    EXPECT_EQ(server.call("GET", "/tasks/count", "", bob.accessToken).json, (Json{{"completed", 0}, {"total", 0}}));
    // Reordering someone else's id neither moves it nor says it exists.
    server.callJson("POST", "/projects", Json{{"id", "p9"}, {"name", "Bob's"}}, bob.accessToken);
    // The project is Bob's own, so the target is valid and only the task id is foreign. It is left
    // out of the answer just as an unknown id would be.
    EXPECT_EQ(server.callJson("POST", "/tasks/reorder", Json{{"task_ids", {id}}, {"project_id", "p9"}}, bob.accessToken)
                  .json["task_ids"],
              Json::array());
    // Comparing the whole record, with its version and updated_at, would reveal a write by any of
    // the calls above.
    EXPECT_EQ(task(id), mine);
}

TEST_F(Tasks, ListFiltersSortsAndPages) {
    makePlaces();
    std::vector<std::string> done;
    for (int i = 0; i < 5; ++i) {
        const std::string id = create({{"title", "done " + std::to_string(i)}, {"project_id", "p1"}})["id"];
        // Moves the server's clock a minute between completions, so each completed_at differs and
        // the order by completion time is certain.
        server.call("POST", "/__test/clock", R"({"advance_seconds": 60})");
        ASSERT_EQ(call("POST", "/tasks/" + id + "/complete").status, 200);
        done.push_back(id);
    }
    // Made in the opposite order to their sort_order, so the list below cannot pass by returning
    // tasks as they were created.
    create({{"title", "open b"}, {"sort_order", 2}, {"project_id", "p1"}});
    create({{"title", "open a"}, {"sort_order", 1}});

    // 10000 is the largest limit accepted; 10001 is among the refused queries further down.
    const Json active = call("GET", "/tasks?status=active&limit=10000").json;
    ASSERT_EQ(active["tasks"].size(), 2u);
    EXPECT_EQ(active["tasks"][0]["title"], "open a");
    EXPECT_EQ(active["total"], 2);

    // Newest first the order is done 4, 3, 2, 1, 0. Skipping one and taking two gives 3 and 2, and
    // as 1 + 2 is less than 5 there is more to fetch.
    const Json page = call("GET", "/tasks?status=completed&sort=completed_at&order=desc&offset=1&limit=2").json;
    ASSERT_EQ(page["tasks"].size(), 2u);
    EXPECT_EQ(page["tasks"][0]["id"], done[3]);
    EXPECT_EQ(page["tasks"][1]["id"], done[2]);
    EXPECT_EQ(page["total"], 5);
    EXPECT_EQ(page["has_more"], true);
    // Only one row is left at offset 4, so the page is short and nothing follows it.
    EXPECT_EQ(call("GET", "/tasks?status=completed&offset=4&limit=2").json["has_more"], false);
    // Past the end: an empty page that still counts every match.
    EXPECT_EQ(call("GET", "/tasks?status=completed&offset=9").body, R"({"tasks":[],"total":5,"has_more":false})");

    // Completed at or before the bound, newest first; the bound narrows the total too.
    const std::string bound = task(done[1])["completed_at"];
    const Json before =
        call("GET", "/tasks?status=completed&sort=completed_at&order=desc&offset=0&limit=50&completed_before=" + bound)
            .json;
    // The bound is the completion time of done 1, and that task is itself included, together with
    // done 0.
    ASSERT_EQ(before["tasks"].size(), 2u);
    EXPECT_EQ(before["tasks"][0]["id"], done[1]);
    EXPECT_EQ(before["total"], 2);

    // p1 holds the five done tasks and "open b". "open a" was created without a project, so it
    // appears only in the count of 7.
    EXPECT_EQ(call("GET", "/tasks/count?project_id=p1").json, (Json{{"completed", 5}, {"total", 6}}));
    EXPECT_EQ(call("GET", "/tasks/count").json, (Json{{"completed", 5}, {"total", 7}}));

    // Each query has a single bad parameter. Unknown names and values out of range are refused
    // rather than replaced by a default.
    for (const char* query : {"status=open", "limit=0", "limit=10001", "offset=-1", "sort=title", "order=up",
                              "completed_before=yesterday", "project_id=a%20b"}) {
        EXPECT_EQ(call("GET", std::string("/tasks?") + query).status, 400) << query;
    }
    EXPECT_EQ(call("GET", "/tasks/count?parent_id=../x").status, 400);
}

TEST_F(Tasks, DeletingAParentLeavesItsSubtasksTopLevel) {
    const std::string parent = create({{"title", "parent"}})["id"];
    const std::string a = create({{"title", "a"}, {"parent_id", parent}})["id"];
    const std::string b = create({{"title", "b"}, {"parent_id", parent}})["id"];
    EXPECT_EQ(call("GET", "/tasks/count?parent_id=" + parent).json["total"], 2);
    EXPECT_EQ(call("DELETE", "/tasks/" + parent).status, 204);
    EXPECT_EQ(call("GET", "/tasks/" + parent).status, 404);
    for (const auto& id : {a, b}) {
        EXPECT_EQ(task(id)["parent_id"], nullptr);
        // Being let go is a write to the subtask itself, so an editor holding version 1 of it will
        // get a conflict.
        EXPECT_EQ(task(id)["version"], 2);
    }
    // The subtasks are released before the parent is removed, so a reader replaying the log never
    // meets a subtask whose parent is already gone.
    const Json log = changes();
    EXPECT_EQ(log.back()["op"], "delete");
    EXPECT_EQ(log.back()["entity_id"], parent);
    // Deleting again is not treated as a success: the task is simply not found.
    EXPECT_EQ(call("DELETE", "/tasks/" + parent).status, 404);
}

// The subtasks are found by the parent they hold now: one moved away, deleted or below a subtask is left alone.
TEST_F(Tasks, ADeleteAndACompletionFindTheSubtasksTheParentHoldsNow) {
    const std::string parent = create({{"title", "parent"}})["id"];
    const std::string other = create({{"title", "other parent"}})["id"];
    // Five tasks cover the ways a subtask link can change: done stays and is completed, moved goes
    // to another parent, gone is deleted, adopted joins later, and below hangs under done.
    const std::string done = create({{"title", "done"}, {"parent_id", parent}})["id"];
    const std::string moved = create({{"title", "moved"}, {"parent_id", parent}})["id"];
    const std::string gone = create({{"title", "gone"}, {"parent_id", parent}})["id"];
    const std::string adopted = create({{"title", "adopted"}})["id"];
    // Left open on purpose. The parent's first completion must still report no open subtasks,
    // because only direct children count.
    const std::string below = create({{"title", "below done"}, {"parent_id", done}})["id"];
    ASSERT_EQ(call("POST", "/tasks/" + done + "/complete").status, 200);
    ASSERT_EQ(call("PATCH", "/tasks/" + moved, Json{{"parent_id", other}}).status, 200);
    ASSERT_EQ(call("DELETE", "/tasks/" + gone).status, 204);
    // Every subtask left is done: none is open.
    EXPECT_EQ(call("POST", "/tasks/" + parent + "/complete").json["has_incomplete_subtasks"], false);
    ASSERT_EQ(call("PATCH", "/tasks/" + adopted, Json{{"parent_id", parent}}).status, 200);
    // The parent is reopened first, so the second completion is a real change and now finds
    // adopted, which is open.
    EXPECT_EQ(call("POST", "/tasks/" + parent + "/uncomplete").status, 200);
    EXPECT_EQ(call("POST", "/tasks/" + parent + "/complete").json["has_incomplete_subtasks"], true);

    ASSERT_EQ(call("DELETE", "/tasks/" + parent).status, 204);
    EXPECT_EQ(task(done)["parent_id"], nullptr);
    EXPECT_EQ(task(adopted)["parent_id"], nullptr);
    EXPECT_EQ(task(moved)["parent_id"], other);
    EXPECT_EQ(task(below)["parent_id"], done);
    EXPECT_EQ(call("GET", "/tasks/" + gone).status, 404);
    // The log holds one write per subtask let go, in the order they were made, then the delete.
    const Json log = changes();
    // Guards the indexing from the end of the log below.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3]["entity_id"], done);
    EXPECT_EQ(log[log.size() - 2]["entity_id"], adopted);
    EXPECT_EQ(log.back()["entity_id"], parent);
    EXPECT_EQ(log.back()["op"], "delete");
}

TEST_F(Tasks, CompletingAOneOffTaskTwiceChangesItOnce) {
    const std::string id = create({{"title", "once"}})["id"];
    // An open subtask does not stop its parent from being completed; the answer only reports it.
    create({{"title", "child"}, {"parent_id", id}});
    const Reply first = call("POST", "/tasks/" + id + "/complete");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["transitioned"], true);
    EXPECT_EQ(first.json["completed_instance"], nullptr);
    EXPECT_EQ(first.json["has_incomplete_subtasks"], true);
    EXPECT_TRUE(first.json["task"]["completed_at"].is_string());

    const Reply again = call("POST", "/tasks/" + id + "/complete");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json["transitioned"], false);
    // Equality of the whole record means the repeat neither stamped a new completion time nor
    // raised the version.
    EXPECT_EQ(again.json["task"], first.json["task"]);

    const Reply reopened = call("POST", "/tasks/" + id + "/uncomplete");
    EXPECT_EQ(reopened.json["completed_at"], nullptr);
    // Create, complete and uncomplete make versions 1, 2 and 3, which leaves no room for a write
    // by the repeated completion.
    EXPECT_EQ(reopened.json["version"], 3);
    EXPECT_EQ(call("POST", "/tasks/" + id + "/uncomplete").json["version"], 3); // already open: unchanged
}

TEST_F(Tasks, ARecurringTaskAdvancesOncePerOccurrence) {
    // Set before the task is created, so that 14:00Z stands for 9:00 local time and the series
    // follows New York's clock change.
    setZone("America/New_York");
    // 9:00 in New York on the Saturday before the clocks go forward.
    const Json created = create({{"title", "Water plants"},
                                 {"due_date", "2026-03-07T14:00:00.000Z"},
                                 {"has_due_time", true},
                                 {"deadline", "2026-03-09"},
                                 {"recurrence", {{"frequency", "daily"}}}});
    const std::string id = created["id"];
    EXPECT_EQ(created["is_recurring"], true);
    EXPECT_EQ(created["recurrence_frequency"], "daily");

    // Names the occurrence the client saw when it sent the completion. The server advances only if
    // the task is still on that date.
    const Json expected = {{"expected_due_date", "2026-03-07T14:00:00.000Z"}};
    const std::size_t logged = changes().size();
    const Reply done = call("POST", "/tasks/" + id + "/complete", expected);
    ASSERT_EQ(done.status, 200) << done.body;
    const Json log = changes();
    ASSERT_EQ(log.size(), logged + 2); // the instance and the advanced task
    EXPECT_EQ(log[logged]["entity_id"], done.json["completed_instance"]["id"]);
    EXPECT_EQ(log[logged + 1]["entity_id"], id);
    EXPECT_EQ(done.json["transitioned"], true);
    EXPECT_EQ(done.json["task"]["due_date"], "2026-03-08T13:00:00.000Z"); // still 9:00, now summer time
    // The deadline keeps its distance of two days from the due date: 7 and 9 March become 8 and 10
    // March.
    EXPECT_EQ(done.json["task"]["deadline"], "2026-03-10T00:00:00.000Z");
    EXPECT_EQ(done.json["task"]["completed_at"], nullptr);
    EXPECT_EQ(done.json["task"]["recurrence_completed_count"], 1);
    // The completed occurrence becomes a record of its own, with the old due date, a link to the
    // series and no recurrence, while the series task stays open under its id.
    const Json instance = done.json["completed_instance"];
    EXPECT_EQ(instance["recurring_parent_id"], id);
    EXPECT_EQ(instance["due_date"], "2026-03-07T14:00:00.000Z");
    EXPECT_TRUE(instance["completed_at"].is_string());
    EXPECT_EQ(instance["is_recurring"], false);

    // The same tap again (a second client, a retry without its key): the occurrence has moved on.
    const Reply twice = call("POST", "/tasks/" + id + "/complete", expected);
    // A one-off task answers a repeat with 200 and no transition. Here the due date no longer
    // matches the one expected, so it is a conflict; without that check the repeat would complete
    // 8 March as well.
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.json["current"], done.json["task"]);
    EXPECT_EQ(changes().size(), logged + 2);
    EXPECT_EQ(call("GET", "/tasks?status=completed").json["total"], 1);

    // A skip moves the date and its own counter but leaves no completed record.
    const Reply skipped = call("POST", "/tasks/" + id + "/skip");
    EXPECT_EQ(skipped.json["due_date"], "2026-03-09T13:00:00.000Z");
    EXPECT_EQ(skipped.json["recurrence_skipped_count"], 1);

    // Going back undoes the skip, then the completion, whose instance goes with it.
    EXPECT_EQ(call("POST", "/tasks/" + id + "/un-advance").json["due_date"], "2026-03-08T13:00:00.000Z");
    const Reply back = call("POST", "/tasks/" + id + "/un-advance");
    EXPECT_EQ(back.json["due_date"], "2026-03-07T14:00:00.000Z");
    EXPECT_EQ(back.json["deadline"], "2026-03-09T00:00:00.000Z");
    EXPECT_EQ(back.json["recurrence_completed_count"], 0);
    EXPECT_EQ(back.json["recurrence_skipped_count"], 0);
    EXPECT_EQ(call("GET", "/tasks/" + std::string(instance["id"])).status, 404);
    // Both moves have been undone, so there is nothing left to go back to.
    EXPECT_EQ(call("POST", "/tasks/" + id + "/un-advance").status, 409);
    EXPECT_EQ(call("GET", "/tasks/" + id + "/versions").json.size(), 1u); // moving along is not an edit
}

TEST_F(Tasks, TheLastOccurrenceEndsTheSeries) {
    // The end count includes skipped occurrences: a completion, a skip and a completion use up all
    // three.
    const std::string id = create({{"title", "Three times"},
                                   {"due_date", "2026-01-31"},
                                   {"recurrence", {{"frequency", "monthly"}, {"end_count", 3}}}})["id"];
    const Reply first = call("POST", "/tasks/" + id + "/complete", {{"expected_due_date", "2026-01-31T00:00:00Z"}});
    // February has no 31st, so the occurrence falls on its last day while the rule still remembers
    // the 31st.
    EXPECT_EQ(first.json["task"]["due_date"], "2026-02-28T00:00:00.000Z");
    const Reply second = call("POST", "/tasks/" + id + "/skip");
    EXPECT_EQ(second.json["due_date"], "2026-03-31T00:00:00.000Z"); // the 31st again, not the 28th
    const Reply last = call("POST", "/tasks/" + id + "/complete", {{"expected_due_date", "2026-03-31T00:00:00Z"}});
    // No separate record is made for the final occurrence. The series task itself is marked
    // completed, which is why undo can simply reopen it.
    EXPECT_EQ(last.json["completed_instance"], nullptr);
    EXPECT_TRUE(last.json["task"]["completed_at"].is_string());
    // A finished series is a conflict, whereas skipping a task that never repeated is a bad
    // request, as the next test shows.
    EXPECT_EQ(call("POST", "/tasks/" + id + "/skip").status, 409);
    // Undo reopens it on its last occurrence.
    const Reply undone = call("POST", "/tasks/" + id + "/un-advance");
    EXPECT_EQ(undone.json["completed_at"], nullptr);
    EXPECT_EQ(undone.json["due_date"], "2026-03-31T00:00:00.000Z");
}

TEST_F(Tasks, RecurrenceIsSetAndCleared) {
    const std::string id = create({{"title", "Gym"}, {"due_date", "2026-03-10"}})["id"];
    EXPECT_EQ(call("POST", "/tasks/" + id + "/skip").status, 400);
    // Weekdays count from Monday as 0 and are stored sorted, so {4, 0} is Monday and Friday,
    // returned as {0, 4}. The end date keeps its time of day, unlike a deadline, which is cut to a
    // day.
    const Reply set = call("PUT", "/tasks/" + id + "/recurrence",
                           {{"frequency", "weekly"},
                            {"interval", 1},
                            {"schedule_type", "fixed"},
                            {"weekdays", {4, 0}},
                            {"end_date", "2026-06-30T21:59:59Z"}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.json["is_recurring"], true);
    EXPECT_EQ(set.json["recurrence_weekdays"], Json({0, 4}));
    EXPECT_EQ(set.json["recurrence_end_date"], "2026-06-30T21:59:59.000Z");
    // Weekday 9 is out of range. The refused rule must leave the stored one in place, since the
    // skip that follows still relies on Monday and Friday.
    EXPECT_EQ(call("PUT", "/tasks/" + id + "/recurrence", {{"frequency", "weekly"}, {"weekdays", {9}}}).status, 400);
    const Reply skipped = call("POST", "/tasks/" + id + "/skip");
    EXPECT_EQ(skipped.json["due_date"], "2026-03-13T00:00:00.000Z"); // Tuesday to Friday

    const Reply cleared = call("DELETE", "/tasks/" + id + "/recurrence");
    EXPECT_EQ(cleared.json["is_recurring"], false);
    EXPECT_EQ(cleared.json["recurrence_frequency"], nullptr);
    EXPECT_EQ(cleared.json["recurrence_weekdays"], nullptr);
    // Clearing removes the rule but keeps the history counters.
    EXPECT_EQ(cleared.json["recurrence_skipped_count"], 1);
    // Without a rule the task completes as a one-off: it is closed itself and no separate record
    // is made.
    const Reply once = call("POST", "/tasks/" + id + "/complete", {{"expected_due_date", "2026-03-13T00:00:00Z"}});
    EXPECT_EQ(once.json["completed_instance"], nullptr);
    EXPECT_TRUE(once.json["task"]["completed_at"].is_string());
}

TEST_F(Tasks, AKeyedCompletionIsAppliedOnce) {
    const std::string id =
        create({{"title", "Daily"}, {"due_date", "2026-03-10"}, {"recurrence", {{"frequency", "daily"}}}})["id"];
    const httplib::Headers key = {{"Idempotency-Key", "complete-once-1"}};
    const Json body = {{"expected_due_date", "2026-03-10T00:00:00.000Z"}};
    const Reply first = call("POST", "/tasks/" + id + "/complete", body, key);
    // Without the key this second call would be a conflict, because the occurrence has already
    // moved on. With it the stored answer is sent again, byte for byte, under a header that marks
    // it as a replay.
    const Reply replay = call("POST", "/tasks/" + id + "/complete", body, key);
    EXPECT_EQ(replay.status, 200);
    EXPECT_EQ(replay.header("Idempotent-Replayed"), "true");
    EXPECT_EQ(replay.body, first.body);
    // One day on from 10 March; a second application would have reached the 12th.
    EXPECT_EQ(task(id)["due_date"], "2026-03-11T00:00:00.000Z");
}

TEST_F(Tasks, ReorderGivesPositionsAndMovesIntoAProject) {
    makePlaces();
    const std::string section =
        server.callJson("POST", "/sections", Json{{"name", "S"}, {"project_id", "p1"}}, alice.accessToken).json["id"];
    const std::string a = create({{"title", "a"}, {"project_id", "p1"}, {"section_id", section}})["id"];
    const std::string b = create({{"title", "b"}, {"area_id", "area-1"}})["id"];
    const std::string c = create({{"title", "c"}, {"project_id", "p2"}})["id"];
    // The list holds an unknown id and names c twice. Unknown ids are dropped and a repeated one
    // keeps its first place, so positions run 0, 1, 2 without gaps.
    const Reply moved = call("POST", "/tasks/reorder", {{"task_ids", {c, "gone", a, b, c}}, {"project_id", "p2"}});
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(moved.json["task_ids"], Json({c, a, b}));
    const std::tuple<std::string, int, Json> expected[] = {{c, 0, nullptr}, {a, 1, nullptr}, {b, 2, nullptr}};
    // The section bound here hides the section id created above. It is the null from the table: a
    // loses its p1 section on moving to p2.
    for (const auto& [id, order, section] : expected) {
        const Json t = task(id);
        EXPECT_EQ(t["sort_order"], order) << t["title"];
        EXPECT_EQ(t["project_id"], "p2") << t["title"];
        EXPECT_EQ(t["area_id"], nullptr) << t["title"];
        EXPECT_EQ(t["section_id"], section) << t["title"];
    }
    EXPECT_EQ(task(c)["version"], 1); // already first in p2: nothing to write

    // Without project_id only the order changes; null means the Inbox.
    call("POST", "/tasks/reorder", {{"task_ids", {b, a}}});
    EXPECT_EQ(task(b)["sort_order"], 0);
    EXPECT_EQ(task(b)["project_id"], "p2");
    call("POST", "/tasks/reorder", {{"task_ids", {b}}, {"project_id", nullptr}});
    EXPECT_EQ(task(b)["project_id"], nullptr);

    // The bad bodies in turn: no list, a string in place of the list, an id that is not a string,
    // and a project id that is a number.
    for (const Json& bad :
         {Json::object(), Json{{"task_ids", "a"}}, Json{{"task_ids", {1}}}, Json{{"task_ids", {a}}, {"project_id", 5}}})
        EXPECT_EQ(call("POST", "/tasks/reorder", bad).status, 400) << bad.dump();
}

TEST_F(Tasks, AReorderIntoTheInboxFilesEveryListedTaskThereInTheGivenOrder) {
    makePlaces();
    const std::string section =
        server.callJson("POST", "/sections", Json{{"name", "S"}, {"project_id", "p1"}}, alice.accessToken).json["id"];
    // Already in the right place but listed second, so it still needs a new position: from the
    // default 0 to 1.
    const std::string inboxed = create({{"title", "already in the Inbox"}})["id"];
    const std::string sectioned =
        create({{"title", "in a section"}, {"project_id", "p1"}, {"section_id", section}})["id"];
    const std::string areaTask = create({{"title", "in an area"}, {"area_id", "a1"}})["id"];
    const std::string untouched = create({{"title", "left alone"}, {"project_id", "p2"}})["id"];
    const Reply moved =
        call("POST", "/tasks/reorder", {{"task_ids", {sectioned, inboxed, areaTask}}, {"project_id", nullptr}});
    ASSERT_EQ(moved.status, 200) << moved.body;
    // Positions follow the list sent, not the order in which the tasks were made.
    const std::pair<std::string, int> expected[] = {{sectioned, 0}, {inboxed, 1}, {areaTask, 2}};
    for (const auto& [id, order] : expected) {
        const Json t = task(id);
        EXPECT_EQ(t["sort_order"], order) << t["title"];
        // The Inbox is the absence of any place, so project, section and area must all be empty,
        // whichever of them the task had before.
        EXPECT_EQ(t["project_id"], nullptr) << t["title"];
        EXPECT_EQ(t["section_id"], nullptr) << t["title"];
        EXPECT_EQ(t["area_id"], nullptr) << t["title"];
    }
    EXPECT_EQ(task(untouched)["project_id"], "p2") << "a task not listed stays where it is";
}

TEST_F(Tasks, DuplicateMakesANewTopLevelTask) {
    const std::string parent = create({{"title", "p"}})["id"];
    // The source has a parent and a recurrence, the two things a copy must not take over.
    const Json source = create({{"title", "Plan"},
                                {"description", "d"},
                                {"priority", "low"},
                                {"parent_id", parent},
                                {"due_date", "2026-04-01"},
                                {"recurrence", {{"frequency", "daily"}}}});
    const Reply copy = call("POST", "/tasks/" + std::string(source["id"]) + "/duplicate", {{"id", "copy-1"}});
    ASSERT_EQ(copy.status, 201) << copy.body;
    EXPECT_EQ(copy.json["id"], "copy-1");
    EXPECT_EQ(copy.json["title"], "Plan (copy)");
    EXPECT_EQ(copy.json["description"], "d");
    EXPECT_EQ(copy.json["priority"], "low");
    // The date is copied even though the rule is not, so the copy is a single task due on that
    // day.
    EXPECT_EQ(copy.json["due_date"], "2026-04-01T00:00:00.000Z");
    EXPECT_EQ(copy.json["parent_id"], nullptr);
    EXPECT_EQ(copy.json["is_recurring"], false);
    // The client chose the id, so a second copy under the same one is a conflict and does not
    // overwrite the first.
    EXPECT_EQ(call("POST", "/tasks/" + std::string(source["id"]) + "/duplicate", {{"id", "copy-1"}}).status, 409);
}

TEST_F(Tasks, VersionsListShowAndRestore) {
    // The create itself records the first version. With the two title edits that makes three.
    const std::string id = create({{"title", "v1"}, {"priority", "low"}})["id"];
    call("PUT", "/tasks/" + id, {{"title", "v2"}});
    call("PUT", "/tasks/" + id, {{"sort_order", 5}}); // not content: no new version
    // The delta travels as a string that contains JSON, not as a nested object.
    call("PUT", "/tasks/" + id, {{"title", "v3"}, {"priority", "high"}, {"description_delta", "{\"blocks\":[]}"}});

    const Json list = call("GET", "/tasks/" + id + "/versions").json;
    // Newest first: v3, v2, v1, with nothing for the change of sort_order.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["title"], "v3");
    EXPECT_EQ(list[2]["title"], "v1");
    EXPECT_EQ(list[0]["change_source"], "user");
    EXPECT_GT(list[0]["version"].get<int>(), list[1]["version"].get<int>());

    const std::string first = list[2]["id"];
    const Json detail = call("GET", "/tasks/" + id + "/versions/" + first).json;
    EXPECT_EQ(detail["title"], "v1");
    EXPECT_EQ(detail["priority"], "low");
    EXPECT_EQ(detail["description_delta"], nullptr);
    EXPECT_EQ(call("GET", "/tasks/" + id + "/versions/nope").status, 404);

    // Restoring brings back every content member of the old version, including a null delta that
    // replaces the one set with v3.
    const Reply restored = call("POST", "/tasks/" + id + "/versions/" + first + "/restore");
    ASSERT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(restored.json["title"], "v1");
    EXPECT_EQ(restored.json["priority"], "low");
    EXPECT_EQ(restored.json["description_delta"], nullptr);
    EXPECT_EQ(restored.json["sort_order"], 5); // not part of a version
    const Json after = call("GET", "/tasks/" + id + "/versions").json;
    // A restore adds a version instead of cutting the history back, so it can itself be undone.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[1]["title"], "v3"); // the state before the restore is kept
}

TEST_F(Tasks, TagsAreReplacedWithoutMovingTheTasksVersion) {
    const std::string tag1 = server.callJson("POST", "/tags", Json{{"name", "home"}}, alice.accessToken).json["id"];
    const std::string tag2 = server.callJson("POST", "/tags", Json{{"name", "work"}}, alice.accessToken).json["id"];
    const Account bob = server.signUp();
    const std::string bobs = server.callJson("POST", "/tags", Json{{"name", "bob"}}, bob.accessToken).json["id"];
    const std::string id = create({{"title", "t"}})["id"];
    const std::size_t logged = changes().size();

    // Sends a duplicate, another user's tag and an unknown id. All three are dropped without an
    // error, and the remaining tags keep the order in which they were first given.
    const Reply set = call("PUT", "/tags/task/" + id, {{"tag_ids", {tag2, tag1, tag2, bobs, "missing"}}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.json["tag_ids"], Json({tag2, tag1}));
    EXPECT_EQ(task(id)["tag_ids"], Json({tag2, tag1}));
    EXPECT_EQ(task(id)["version"], 1); // an editor holding version 1 can still save
    EXPECT_EQ(call("PUT", "/tasks/" + id, {{"title", "u"}, {"expected_version", 1}}).status, 200);
    // The tag change and the title update are one entry each: tags are logged for other clients
    // even though the task's version does not move.
    EXPECT_EQ(changes().size(), logged + 2);
    EXPECT_EQ(call("GET", "/tasks").json["tasks"][0]["tag_ids"], Json({tag2, tag1}));

    // The list replaces the whole set, so an empty one removes every tag.
    call("PUT", "/tags/task/" + id, {{"tag_ids", Json::array()}});
    EXPECT_EQ(task(id)["tag_ids"], Json::array());
    EXPECT_EQ(call("PUT", "/tags/task/" + id, {{"tag_ids", "home"}}).status, 400);
    EXPECT_EQ(call("PUT", "/tags/task/nope", {{"tag_ids", Json::array()}}).status, 404);
}

} // namespace
} // namespace korvella::server::testing
