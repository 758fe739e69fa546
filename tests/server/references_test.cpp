/*
 * Checks, through a live server with two users, that a record can point only at records its owner
 * may use. Each test makes records for Alice and Bob, lets Bob write references to them, and
 * compares the status and the stored value. A wrong reference is refused, while one to the user's
 * own deleted record is accepted and cleared.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <atomic>

namespace korvella::server::testing {
namespace {

// A body every kind accepts as a new record.
Json baseBody(const std::string& kind) {
    // Tasks, notes, goals and habits need a title and a check-in needs a value; the other kinds
    // used here go by a name.
    if (kind == "tasks" || kind == "notes" || kind == "goals" || kind == "habits")
        return Json{{"title", "x"}};
    if (kind == "habit_checkins")
        return Json{{"value", 1}};
    return Json{{"name", "x"}};
}

class References : public ::testing::Test {
protected:
    // Declared first because both accounts sign up on it. gtest builds a new fixture for each
    // test, so no records are shared between tests.
    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();

    // Posts a record under an id chosen here and returns that id. Without a body the argument is a
    // null Json, and the smallest body for the kind is used.
    std::string make(const Account& who, const std::string& kind, Json body = {}) {
        // Static, so the number goes on across tests and kinds: "tasks-1" may be followed by
        // "notes-2", and no id comes twice.
        static std::atomic<int> counter{0};
        Json record = body.is_null() ? baseBody(kind) : std::move(body);
        record["id"] = kind + "-" + std::to_string(++counter);
        const Reply reply = server.callJson("POST", "/" + kind, record, who.accessToken);
        EXPECT_EQ(reply.status, 201) << kind << " " << reply.body;
        return record["id"];
    }
};

TEST_F(References, EveryReferenceMemberMustNameARecordOfTheSameUser) {
    struct Case {
        const char* kind;
        const char* member;
        const char* target;
    };
    const Case cases[] = {
        {"tasks", "parent_id", "tasks"},
        {"tasks", "project_id", "projects"},
        {"tasks", "section_id", "sections"},
        {"tasks", "area_id", "areas"},
        {"tasks", "goal_id", "goals"},
        {"notes", "area_id", "areas"},
        {"notes", "project_id", "projects"},
        {"people", "organization_id", "organizations"},
        {"organizations", "parent_organization_id", "organizations"},
        {"projects", "area_id", "areas"},
        {"projects", "parent_project_id", "projects"},
        {"sections", "project_id", "projects"},
        {"goals", "parent_goal_id", "goals"},
        {"habit_checkins", "habit_id", "habits"},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.kind) + "." + c.member;
        const std::string alices = make(alice, c.target);
        const std::string bobs = make(bob, c.target);
        // Made and then deleted by Bob himself, which sets it apart from an id that never existed.
        const std::string gone = make(bob, c.target);
        ASSERT_EQ(server.call("DELETE", "/" + std::string(c.target) + "/" + gone, "", bob.accessToken).status, 204);
        const std::string path = "/" + std::string(c.kind);

        // `status` is the answer to a create, and `stored` is the value the reply must show when
        // the write is accepted.
        struct Write {
            const char* name;
            Json value;
            int status;
            Json stored;
        };
        // The record of another kind is a goal, except where goals are the target; there it is a
        // note, so the kind is wrong in every case.
        const Write writes[] = {
            {"another user's record", alices, 400, nullptr},
            {"no such record", "never-made", 400, nullptr},
            {"a record of another kind", make(bob, c.target == std::string("goals") ? "notes" : "goals"), 400, nullptr},
            {"a deleted record of the user", gone, 201, nullptr}, // cleared, so a queued write still lands
            {"the user's own record", bobs, 201, bobs},
        };
        for (const auto& w : writes) {
            Json body = baseBody(c.kind);
            body[c.member] = w.value;
            const Reply created = server.callJson("POST", path, body, bob.accessToken);
            EXPECT_EQ(created.status, w.status) << label << ": " << w.name << " " << created.body;
            if (w.status == 400) {
                // The message has to name the member, so that a client sending several references
                // can tell which one was refused.
                EXPECT_NE(created.json.value("message", "").find(c.member), std::string::npos) << label << created.body;
            } else {
                // The default "absent" tells a missing member from one that is there and null, and
                // a cleared reference must be there as null.
                EXPECT_EQ(created.json.value(c.member, Json("absent")), w.stored) << label << ": " << w.name;
            }
            // The same on an update of a record that had no reference.
            const std::string id = make(bob, c.kind);
            const Reply updated = server.callJson("PATCH", path + "/" + id, Json{{c.member, w.value}}, bob.accessToken);
            // An accepted update answers 200 where a create answers 201; a refusal is 400 for
            // both.
            EXPECT_EQ(updated.status, w.status == 201 ? 200 : w.status) << label << " (update): " << w.name;
            if (w.status == 201) {
                EXPECT_EQ(updated.json.value(c.member, Json("absent")), w.stored) << label << " (update): " << w.name;
            }
        }
        // Alice's record is untouched by Bob's tries.
        EXPECT_EQ(server.call("GET", "/" + std::string(c.target) + "/" + alices, "", alice.accessToken).json["version"],
                  1)
            << label;
    }
}

TEST_F(References, AReferenceWhoseKindTravelsBesideItIsCheckedWhenTheKindIsStored) {
    const std::string alicesTask = make(alice, "tasks");
    const std::string bobsNote = make(bob, "notes");
    struct Case {
        const char* kind;
        Json body;
        int status;
    };
    // The type beside the id decides where the id is looked up, so Bob's own note is accepted as a
    // "note" and refused as a "task". For links, Alice's task is tried once as the target and once
    // as the source, as both ends need the check.
    const Case cases[] = {
        {"favorites", {{"entity_type", "task"}, {"entity_id", alicesTask}}, 400},
        {"favorites", {{"entity_type", "note"}, {"entity_id", bobsNote}}, 201},
        {"favorites", {{"entity_type", "task"}, {"entity_id", bobsNote}}, 400},       // the id of another kind
        {"favorites", {{"entity_type", "filter"}, {"entity_id", "any-filter"}}, 201}, // no stored kind to check
        // A link joins two items of the user: another user's answers as none at all, and a day is no item.
        {"links",
         {{"source_type", "note"}, {"source_id", bobsNote}, {"target_type", "task"}, {"target_id", alicesTask}},
         404},
        {"links",
         {{"source_type", "task"}, {"source_id", alicesTask}, {"target_type", "note"}, {"target_id", bobsNote}},
         404},
        {"links",
         {{"source_type", "note"}, {"source_id", bobsNote}, {"target_type", "date"}, {"target_id", "2026-05-10"}},
         422},
    };
    for (const auto& c : cases) {
        const Reply reply = server.callJson("POST", std::string("/") + c.kind, c.body, bob.accessToken);
        EXPECT_EQ(reply.status, c.status) << c.kind << " " << c.body.dump() << " " << reply.body;
    }
}

TEST_F(References, ReorderIntoAnotherUsersProjectIsRefused) {
    const std::string alices = make(alice, "projects");
    const std::string task = make(bob, "tasks");
    const Reply moved =
        server.callJson("POST", "/tasks/reorder", Json{{"task_ids", {task}}, {"project_id", alices}}, bob.accessToken);
    EXPECT_EQ(moved.status, 400);
    EXPECT_NE(moved.json.value("message", "").find("project_id"), std::string::npos);
    // The task began without a project, so null shows that the refused move changed nothing.
    EXPECT_EQ(server.call("GET", "/tasks/" + task, "", bob.accessToken).json["project_id"], nullptr);
}

} // namespace
} // namespace korvella::server::testing
