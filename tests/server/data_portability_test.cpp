/*
 * Drives the export and import routes over HTTP on live servers and checks that an account's data
 * survives the trip. Tests that need a filled account call fillAlice, which builds a small one
 * through the ordinary routes and returns its export. That file, or a changed copy of it, is then
 * posted to another account, and the result is read back by a new export or through the records'
 * own routes. Whether the receiving account is on the same server matters: there Alice still holds
 * the ids unless her account was deleted, while a second LiveServer has them free.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace korvella::server::testing {
namespace {

// The part of an export that is the user's data, so two exports compare by content.
Json portableData(Json file) {
    // The file is taken by value, so the caller's copy keeps both members. exported_at and profile
    // describe the export and the account, and would make two exports of the same records differ.
    file.erase("exported_at");
    file.erase("profile");
    return file;
}

// Uses EXPECT because ASSERT needs a function that returns void. After a failed call the test goes
// on with whatever JSON the error reply held.
Json exportOf(LiveServer& server, const Account& account) {
    const Reply reply = server.call("GET", "/users/me/export", "", account.accessToken);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json;
}

// A note's history as its routes answer it: the rows newest first, each with its detail.
Json noteHistory(LiveServer& server, const Account& account, const std::string& noteId) {
    const Reply list = server.call("GET", "/notes/" + noteId + "/versions", "", account.accessToken);
    EXPECT_EQ(list.status, 200) << list.body;
    Json rows = Json::array();
    for (const Json& row : list.json) {
        // The list gives the rows and their order, and one further call per row fetches the stored
        // state, so comparing two histories covers both routes.
        const Reply detail = server.call("GET", "/notes/" + noteId + "/versions/" + row["id"].get<std::string>(), "",
                                         account.accessToken);
        EXPECT_EQ(detail.status, 200) << detail.body;
        rows.push_back(Json{{"row", row}, {"detail", detail.json}});
    }
    return rows;
}

// The same history with its version ids left out, for an import that had to give them new ones.
Json withoutIds(Json history) {
    // The id stands in both the row and its detail, so both go. Order, numbers, times and content
    // stay and must still match.
    for (Json& entry : history) {
        entry["row"].erase("id");
        entry["detail"].erase("id");
    }
    return history;
}

// Returns the first record whose text member equals the value; a record without that member counts
// as holding an empty string. When nothing matches, it records a failure and returns an empty
// object, so the caller still has a value to work with.
Json byTitle(const Json& list, const std::string& member, const std::string& value) {
    for (const auto& record : list)
        if (record.value(member, std::string()) == value)
            return record;
    ADD_FAILURE() << "no record with " << member << " " << value;
    return Json::object();
}

// A one-paragraph document kept as text, because content_delta is sent as a string holding JSON
// and not as a nested object.
const char* const kClayDelta =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"clay"}]}}]}})";

class DataPortability : public ::testing::Test {
protected:
    // Must stay declared before alice: members are initialised in declaration order, and alice's
    // initialiser signs up on this server. GoogleTest builds a new fixture for each test, so no
    // test sees another's records.
    LiveServer server;
    Account alice = server.signUp();

    // Creates one record as Alice and returns the reply, whose id the later records refer to. A
    // status other than 201 is recorded as a failure but does not stop the test.
    Json post(const std::string& path, const Json& body) {
        const Reply reply = server.callJson("POST", path, body, alice.accessToken);
        EXPECT_EQ(reply.status, 201) << path << ": " << reply.body;
        return reply.json;
    }

    // A small account with a reference of each shape: kind-fixed, self, kind-named (a favorite), tags.
    Json fillAlice() {
        // Records are made in the order of their references, since each id comes from the server's
        // reply: area, then project, then section, then the tasks. The tests rely on the totals
        // made here, such as two tasks, one note and one project.
        const Json area = post("/areas", {{"name", "Home"}});
        const Json project = post("/projects", {{"name", "Garden"}, {"area_id", area["id"]}});
        const Json section = post("/sections", {{"name", "Beds"}, {"project_id", project["id"]}});
        const Json tag = post("/tags", {{"name", "Errands"}});
        const Json parent =
            post("/tasks", {{"title", "Plant"}, {"project_id", project["id"]}, {"section_id", section["id"]}});
        // The self reference: one task pointing at another, so an import that renames ids has to
        // map a kind onto itself.
        post("/tasks", {{"title", "Dig"}, {"parent_id", parent["id"]}});
        const Json note = post("/notes", {{"title", "Soil"}, {"content", "loam"}, {"project_id", project["id"]}});
        // Two edits keep the two states they replace.
        const std::string notePath = "/notes/" + note["id"].get<std::string>();
        // The first edit keeps title "Soil" with content "loam", the second keeps "Soil types"
        // with "loam". The history is therefore two versions long, and the state after the second
        // edit is only in the note itself.
        EXPECT_EQ(server.callJson("PATCH", notePath, {{"title", "Soil types"}}, alice.accessToken).status, 200);
        EXPECT_EQ(server.callJson("PATCH", notePath, {{"content_delta", kClayDelta}}, alice.accessToken).status, 200);
        // The kind of the target is itself data here: entity_type says which kind's ids entity_id
        // belongs to.
        post("/favorites", {{"entity_type", "project"}, {"entity_id", project["id"]}});
        const std::string taskPath = "/tasks/" + parent["id"].get<std::string>();
        // The rename gives the export at least one task version. From here on the tests look this
        // task up as "Plant roses", not "Plant".
        EXPECT_EQ(server.callJson("PATCH", taskPath, {{"title", "Plant roses"}}, alice.accessToken).status, 200);
        EXPECT_EQ(server
                      .callJson("PUT", "/tags/task/" + parent["id"].get<std::string>(),
                                {{"tag_ids", Json::array({tag["id"]})}}, alice.accessToken)
                      .status,
                  200);
        // A value a new account does not start with, so a test can tell whether an import carried
        // preferences over.
        EXPECT_EQ(server.callJson("PUT", "/users/me/preferences", {{"theme_mode", "dark"}}, alice.accessToken).status,
                  200);
        // The export has to come last, or it would miss the edits, the tag set and the preferences
        // above.
        return exportOf(server, alice);
    }
};

TEST_F(DataPortability, TheExportHoldsEveryKindAndNoSecrets) {
    const Json file = fillAlice();
    EXPECT_EQ(file["format"], "korvella-export");
    EXPECT_EQ(file["version"], 1);
    EXPECT_TRUE(file["exported_at"].is_string());
    EXPECT_EQ(file["profile"]["email"], alice.email);
    // The search runs over the whole file as text, so a secret is found at whatever depth it sits.
    // The word "password" may not appear even as a member name.
    const std::string text = file.dump();
    EXPECT_EQ(text.find("password"), std::string::npos);
    EXPECT_EQ(text.find(alice.refreshToken), std::string::npos);
    EXPECT_EQ(file["preferences"]["theme_mode"], "dark");
    for (const char* kind : {"tasks", "notes", "projects", "areas", "sections", "tags", "favorites", "people", "goals",
                             "habits", "habit_checkins", "links", "organizations", "attachments"})
        EXPECT_TRUE(file[kind].is_array()) << kind;
    // Plant roses and its child Dig.
    EXPECT_EQ(file["tasks"].size(), 2u);
    EXPECT_GE(file["task_versions"].size(), 1u);
    // ASSERT here and for the note versions below, because the lines after them index into the
    // list.
    ASSERT_EQ(file["task_tags"].size(), 1u);
    EXPECT_EQ(file["task_tags"][0]["tag_ids"], Json::array({file["tags"][0]["id"]}));
    ASSERT_EQ(file["note_versions"].size(), 2u);
    for (const auto& version : file["note_versions"])
        EXPECT_EQ(version["note_id"], file["notes"][0]["id"]) << version;
    // The export lists note versions oldest first, the reverse of the note's own versions route
    // that noteHistory reads.
    EXPECT_EQ(file["note_versions"][0]["version"], 1);
    EXPECT_EQ(file["note_versions"][0]["body"]["title"], "Soil");
    EXPECT_EQ(file["note_versions"][1]["body"]["title"], "Soil types");
    EXPECT_EQ(file["note_versions"][1]["body"]["content"], "loam");
}

// Into a fresh account of another server, the ids are free: every record lands as it was; the same file
// again finds every id taken by the account itself and adds nothing.
TEST_F(DataPortability, AFileImportedTwiceIntoAFreshAccountLandsWholeThenIsSkipped) {
    const Json file = fillAlice();
    LiveServer other;
    const Account carol = other.signUp();
    const Reply first = other.callJson("POST", "/users/me/import", file, carol.accessToken);
    ASSERT_EQ(first.status, 200) << first.body;
    // Counts are keyed by kind and tell what this import wrote; records that were already there
    // are listed under skipped instead.
    const Json& counts = first.json["imported_counts"];
    EXPECT_EQ(counts["tasks"], 2);
    EXPECT_EQ(counts["notes"], 1);
    EXPECT_EQ(counts["projects"], 1);
    EXPECT_EQ(counts["favorites"], 1);
    EXPECT_EQ(counts["task_tags"], 1);
    EXPECT_EQ(counts["task_versions"], file["task_versions"].size());
    EXPECT_EQ(counts["note_versions"], 2);
    EXPECT_TRUE(first.json["skipped"].empty());
    EXPECT_TRUE(first.json["warnings"].empty()) << first.json["warnings"];

    const Json landed = exportOf(other, carol);
    for (const char* kind :
         {"tasks", "notes", "projects", "areas", "sections", "tags", "favorites", "task_tags", "note_versions"}) {
        ASSERT_EQ(landed[kind].size(), file[kind].size()) << kind;
        // Records are paired by id, not by position, so the order of the lists does not matter
        // here. A task_tags entry has no id of its own and is keyed by its task_id.
        std::map<std::string, Json> byId;
        for (const auto& record : landed[kind])
            byId[record.value("id", record.value("task_id", ""))] = record;
        for (const auto& record : file[kind]) {
            const Json& twin = byId[record.value("id", record.value("task_id", ""))];
            for (const auto& [member, value] : record.items()) {
                // These three may differ on the receiving side, so they are left out; every other
                // member in the file must come back with the same value. The loop runs over the
                // file's members, so extra members on the landed record are not looked at.
                if (member != "version" && member != "created_at" && member != "updated_at") {
                    EXPECT_EQ(twin.value(member, Json()), value) << kind << "." << member;
                }
            }
        }
    }
    // Task versions are not in the loop above, so only their number and, below, their times are
    // compared.
    EXPECT_EQ(landed["task_versions"].size(), file["task_versions"].size());
    // A history keeps its own times: an imported version says when the record looked like that.
    for (const char* kind : {"task_versions", "note_versions"}) {
        // An id that did not land reads as an empty time here, which does not equal the time in
        // the file.
        std::map<std::string, std::string> times;
        for (const auto& record : landed[kind])
            times[record.value("id", "")] = record.value("created_at", "");
        for (const auto& record : file[kind])
            EXPECT_EQ(times[record.value("id", "")], record.value("created_at", "")) << kind;
    }
    // Preferences and profile are the account's own, never replaced.
    EXPECT_NE(landed["preferences"].value("theme_mode", ""), "dark");

    const Reply again = other.callJson("POST", "/users/me/import", file, carol.accessToken);
    ASSERT_EQ(again.status, 200) << again.body;
    for (const auto& [kind, count] : again.json["imported_counts"].items())
        EXPECT_EQ(count, 0) << kind;
    // Each skipped record has its own entry. From fillAlice that is eight records (two tasks and
    // one each of the six other kinds) plus two note versions and the task versions. Tag sets are
    // left out of the sum, as they are not reported as skipped.
    std::size_t records = file["task_versions"].size() + file["note_versions"].size();
    for (const char* kind : {"tasks", "notes", "projects", "areas", "sections", "tags", "favorites"})
        records += file[kind].size();
    EXPECT_EQ(again.json["skipped"].size(), records);
    // Stricter than the comparison above: version and updated_at count here too, so the second
    // import may not even touch a record.
    EXPECT_EQ(portableData(exportOf(other, carol)), portableData(landed));
}

// The default saved filters are made once per account: an import never leaves two of one default, while every
// filter the user made or renamed still lands.
TEST_F(DataPortability, AnImportNeverDoublesTheDefaultSavedFilters) {
    ASSERT_EQ(server.call("POST", "/filters/defaults", "", alice.accessToken).status, 201);
    post("/filters", {{"name", "Mine"}, {"criteria", Json::object()}});
    const Json file = exportOf(server, alice);
    // Three defaults and "Mine".
    ASSERT_EQ(file["filters"].size(), 4u);

    // ASSERT in a lambda leaves only the lambda, not the test.
    const auto makeDefaults = [&](const Account& who) {
        ASSERT_EQ(server.call("POST", "/filters/defaults", "", who.accessToken).status, 201);
    };
    // Works on a copy of the file, so each case starts from the same four filters.
    const auto withFilters = [&](const std::function<void(Json&)>& change) {
        Json changed = file;
        change(changed["filters"]);
        return changed;
    };
    // Returns a reference so that a case can change the filter in place. With no filter to refer
    // to it throws, which fails the test.
    const auto named = [](Json& filters, const std::string& name) -> Json& {
        for (Json& filter : filters)
            if (filter["name"] == name)
                return filter;
        throw std::runtime_error("no filter " + name);
    };
    struct Case {
        const char* name;
        std::function<void(const Account&)> before; // what the account holds before the import
        Json file;
        std::multiset<std::string> expected; // name, and "*" for a default
    };
    // In the first case the account holds three defaults and the file four filters, yet only
    // "Mine" is added, giving four and not seven. In the last, the renamed filter still carries
    // the default mark but matches none of the three held by name, so it lands beside them with
    // "Mine", giving five.
    const Case cases[] = {
        {"an account with its defaults", makeDefaults, file, {"Due Today*", "Overdue*", "High Priority*", "Mine"}},
        {"an account without defaults yet",
         [](const Account&) {},
         file,
         {"Due Today*", "Overdue*", "High Priority*", "Mine"}},
        {"an account that deleted one default",
         [&](const Account& who) {
             // Makes all three defaults and deletes one, so the account holds two. The import then
             // brings "Overdue" back from the file, since no twin of it is left.
             makeDefaults(who);
             const Reply list = server.call("GET", "/filters", "", who.accessToken);
             for (const Json& filter : list.json["filters"])
                 if (filter["name"] == "Overdue")
                     ASSERT_EQ(server.call("DELETE", "/filters/" + filter["id"].get<std::string>(), "", who.accessToken)
                                   .status,
                               204);
         },
         file,
         {"Due Today*", "Overdue*", "High Priority*", "Mine"}},
        {"a file holding a default twice",
         [](const Account&) {},
         withFilters([&](Json& filters) {
             // A copy, not a reference: push_back may move the list's elements, and the original
             // must keep its own id.
             Json twin = named(filters, "Overdue");
             // With an id of its own the twin is not a repeated id, which would be a reason to
             // refuse a file. Only the rule about defaults can then drop it.
             twin["id"] = "0f0f0f0f-0000-4000-8000-000000000001";
             filters.push_back(twin);
         }),
         {"Due Today*", "Overdue*", "High Priority*", "Mine"}},
        {"a default renamed in the file",
         makeDefaults,
         withFilters([&](Json& filters) { named(filters, "Due Today")["name"] = "Today first"; }),
         {"Due Today*", "Today first*", "Overdue*", "High Priority*", "Mine"}},
    };
    for (const Case& c : cases) {
        // Every case gets a new account on Alice's server. She still holds the ids in the file, so
        // a doubled default cannot be recognised by its id.
        const Account who = server.signUp();
        c.before(who);
        const Reply imported = server.callJson("POST", "/users/me/import", c.file, who.accessToken);
        ASSERT_EQ(imported.status, 200) << c.name << ": " << imported.body;
        // Asked for again afterwards (an empty list on another device), the defaults are not made anew.
        EXPECT_EQ(server.call("POST", "/filters/defaults", "", who.accessToken).json, Json::array()) << c.name;
        // A multiset keeps repeats, so a second "Overdue*" would show up as a difference where a
        // set would hide it.
        std::multiset<std::string> held;
        const Reply list = server.call("GET", "/filters", "", who.accessToken);
        for (const Json& filter : list.json["filters"])
            held.insert(filter["name"].get<std::string>() + (filter.value("is_default", false) ? "*" : ""));
        EXPECT_EQ(held, c.expected) << c.name;
    }
}

// Ids another user holds are made anew, and every reference follows its record.
TEST_F(DataPortability, AnotherUsersIdsGetNewIdsAndReferencesFollow) {
    // Bob signs up on the same server while Alice's account still exists, so the ids in the file
    // are taken by someone else.
    const Json file = fillAlice();
    const Account bob = server.signUp();
    const Reply reply = server.callJson("POST", "/users/me/import", file, bob.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_TRUE(reply.json["skipped"].empty());
    EXPECT_TRUE(reply.json["warnings"].empty()) << reply.json["warnings"];

    const Json mine = exportOf(server, bob);
    const Json area = mine["areas"][0];
    const Json project = mine["projects"][0];
    const Json section = mine["sections"][0];
    // Ids have changed, so the title is what ties a landed task to the one in the file.
    const Json parent = byTitle(mine["tasks"], "title", "Plant roses");
    const Json child = byTitle(mine["tasks"], "title", "Dig");
    EXPECT_NE(project["id"], file["projects"][0]["id"]);
    EXPECT_NE(parent["id"], byTitle(file["tasks"], "title", "Plant roses")["id"]);
    // Each reference must point at Bob's new record. One left as it was in the file would name
    // Alice's record and fail here.
    EXPECT_EQ(project["area_id"], area["id"]);
    EXPECT_EQ(section["project_id"], project["id"]);
    EXPECT_EQ(parent["project_id"], project["id"]);
    EXPECT_EQ(parent["section_id"], section["id"]);
    EXPECT_EQ(child["parent_id"], parent["id"]);
    EXPECT_EQ(mine["notes"][0]["project_id"], project["id"]);
    EXPECT_EQ(mine["favorites"][0]["entity_id"], project["id"]);
    ASSERT_EQ(mine["task_tags"].size(), 1u);
    EXPECT_EQ(mine["task_tags"][0]["task_id"], parent["id"]);
    EXPECT_EQ(mine["task_tags"][0]["tag_ids"], Json::array({mine["tags"][0]["id"]}));
    ASSERT_FALSE(mine["task_versions"].empty());
    for (const auto& version : mine["task_versions"]) {
        EXPECT_TRUE(version["task_id"] == parent["id"] || version["task_id"] == child["id"]) << version;
        // A version's body is a snapshot with references of its own, and those must be mapped as
        // well. A body without a project_id has nothing to check.
        if (version["task_id"] == parent["id"] && version["body"].contains("project_id")) {
            EXPECT_EQ(version["body"]["project_id"], project["id"]);
        }
    }
    const std::string noteId = mine["notes"][0]["id"];
    ASSERT_EQ(mine["note_versions"].size(), 2u);
    // Compared by position, so the import must also keep the order of the versions. Ids are new
    // while the bodies are unchanged.
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& landedVersion = mine["note_versions"][i];
        EXPECT_EQ(landedVersion["note_id"], noteId);
        EXPECT_NE(landedVersion["id"], file["note_versions"][i]["id"]);
        EXPECT_EQ(landedVersion["body"], file["note_versions"][i]["body"]);
    }
    // The records read through their own routes too.
    EXPECT_EQ(server.call("GET", "/tasks/" + parent["id"].get<std::string>(), "", bob.accessToken).status, 200);
    // The ids differ between the two accounts and are taken out of both sides; everything else the
    // note routes show must agree.
    EXPECT_EQ(withoutIds(noteHistory(server, bob, noteId)),
              withoutIds(noteHistory(server, alice, file["notes"][0]["id"])));
    // Alice's data is untouched.
    EXPECT_EQ(portableData(exportOf(server, alice)), portableData(file));
}

// A missing target does not refuse the file: the record lands without the reference, and only an
// entry that cannot stand without its target is left out.
TEST_F(DataPortability, ADanglingReferenceIsClearedWithAWarning) {
    const Account bob = server.signUp();
    // Three references lead nowhere: the task's project, the tag in its tag set and the note of
    // the version. Each gives one warning, hence the three below. The short ids also show that an
    // id need not have the form the server gives its own.
    const Json file = {
        {"format", "korvella-export"},
        {"version", 1},
        {"tasks", Json::array({Json{{"id", "t-1"}, {"title", "Lone"}, {"project_id", "gone"}}})},
        {"task_tags", Json::array({Json{{"task_id", "t-1"}, {"tag_ids", Json::array({"no-tag"})}}})},
        {"note_versions", Json::array({Json{{"id", "v-1"}, {"note_id", "gone"}, {"body", Json::object()}}})}};
    const Reply reply = server.callJson("POST", "/users/me/import", file, bob.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["imported_counts"]["tasks"], 1);
    EXPECT_EQ(reply.json["imported_counts"]["note_versions"], 0);
    ASSERT_EQ(reply.json["warnings"].size(), 3u) << reply.json["warnings"];
    // The task's warning is expected first; the place of the note version's warning is left open,
    // so it is searched for by its full text.
    EXPECT_NE(reply.json["warnings"][0].get<std::string>().find("project_id"), std::string::npos);
    const Json orphan = "note_versions v-1: its note is not in this import and was left out";
    EXPECT_NE(std::find(reply.json["warnings"].begin(), reply.json["warnings"].end(), orphan),
              reply.json["warnings"].end());
    EXPECT_TRUE(exportOf(server, bob)["note_versions"].empty());
    const Json task = exportOf(server, bob)["tasks"][0];
    EXPECT_EQ(task["id"], "t-1");
    EXPECT_TRUE(task["project_id"].is_null());
}

// A reference into another user's data is as good as missing: it never links accounts.
TEST_F(DataPortability, AReferenceToAnotherUsersRecordIsCleared) {
    // This project exists on the server but belongs to Alice, so a lookup that ignored the owner
    // would find it.
    const Json project = post("/projects", {{"name", "Private"}});
    const Account bob = server.signUp();
    const Json file = {{"format", "korvella-export"},
                       {"version", 1},
                       {"notes", Json::array({Json{{"id", "n-1"}, {"title", "x"}, {"project_id", project["id"]}}})}};
    const Reply reply = server.callJson("POST", "/users/me/import", file, bob.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["warnings"].size(), 1u);
    EXPECT_TRUE(exportOf(server, bob)["notes"][0]["project_id"].is_null());
}

TEST_F(DataPortability, AForeignOrCorruptFileIsRefusedAndNothingIsWritten) {
    const Json file = fillAlice();
    const Account bob = server.signUp();
    // Bob's account is filled first, so the comparison below would show a changed or lost record
    // as well as an added one.
    ASSERT_EQ(server.call("POST", "/users/me/import", file.dump(), bob.accessToken).status, 200);
    const Json before = portableData(exportOf(server, bob));

    // Applies one change to a copy of the good file, so each case is refused for that change
    // alone. It returns text because some cases are not valid JSON and all go through the same raw
    // call.
    const auto with = [&file](const std::function<void(Json&)>& change) {
        Json copy = file;
        change(copy);
        return copy.dump();
    };
    const std::string text = file.dump();
    // Each case holds a name, the body to post and a piece of text the error message must contain.
    // Positions follow from fillAlice and count from zero: with one note in the file, an appended
    // note is notes[1], and with two tasks an appended one is tasks[2].
    const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
        {"truncated", text.substr(0, text.size() / 2), "Malformed JSON"},
        {"empty body", "", "no body"},
        {"a list", "[]", "JSON object"},
        {"foreign JSON", R"({"name": "something else", "items": [1, 2]})", "format"},
        {"wrong format", with([](Json& f) { f["format"] = "other-export"; }), "format"},
        {"wrong version", with([](Json& f) { f["version"] = 2; }), "version"},
        {"no version", with([](Json& f) { f.erase("version"); }), "version"},
        {"record without id", with([](Json& f) {
             f["notes"].push_back(Json{{"title", "new"}});
         }),
         "notes[1]"},
        {"id not text", with([](Json& f) {
             f["tasks"].push_back(Json{{"id", 7}});
         }),
         "tasks[2]"},
        {"record not an object", with([](Json& f) { f["projects"].push_back("p"); }), "projects[1]"},
        {"kind not a list", with([](Json& f) { f["areas"] = Json::object(); }), "areas"},
        {"repeated id", with([](Json& f) { f["tags"].push_back(f["tags"][0]); }), "repeats"},
        {"reference not an id", with([](Json& f) { f["tasks"][0]["project_id"] = 5; }), "project_id"},
        {"tag set not ids", with([](Json& f) { f["task_tags"][0]["tag_ids"] = Json::array({1}); }), "tag_ids"},
        {"note history not a list", with([](Json& f) { f["note_versions"] = "v"; }), "note_versions must be a list"},
        {"note version not an object", with([](Json& f) { f["note_versions"].push_back(3); }),
         "note_versions[2] must be an object"},
        {"note version without id", with([](Json& f) { f["note_versions"][0].erase("id"); }),
         "note_versions[0] has no usable id"},
        {"note version without note", with([](Json& f) { f["note_versions"][1].erase("note_id"); }),
         "note_versions[1] has no note_id"},
        {"note version's note not an id", with([](Json& f) { f["note_versions"][0]["note_id"] = 4; }),
         "note_versions[0] has no note_id"},
        {"repeated note version", with([](Json& f) { f["note_versions"].push_back(f["note_versions"][0]); }),
         "note_versions[2] repeats the id"},
        // The broken record comes last, so a writer that checked as it went would have written the others.
        {"late fault", with([](Json& f) {
             f["tasks"].push_back(Json{{"id", "new-task"}, {"title", "new"}});
             // The first link has an id and the second has none, so the message must name
             // links[1]. The valid task added above would show up in Bob's export if anything were
             // written before the whole file was checked.
             f["links"] = Json::array({Json{{"id", "l"}}, Json::object()});
         }),
         "links[1]"},
    };
    for (const auto& [name, body, expected] : cases) {
        const Reply reply = server.call("POST", "/users/me/import", body, bob.accessToken);
        EXPECT_EQ(reply.status, 400) << name << ": " << reply.body;
        EXPECT_NE(reply.json.value("message", "").find(expected), std::string::npos) << name << ": " << reply.body;
        // Checked after every case, so a partial write is reported under the name of the case that
        // caused it.
        EXPECT_EQ(portableData(exportOf(server, bob)), before) << name;
    }
}

// A note's history comes back whole, read through the note's own routes: into the same ids once the account
// that held them is gone, and restorable there.
TEST_F(DataPortability, ANotesHistoryComesBackAfterTheAccountIsDeleted) {
    const Json file = fillAlice();
    const std::string noteId = file["notes"][0]["id"];
    // Read before the account is deleted, as Alice's token and note are gone afterwards.
    const Json before = noteHistory(server, alice, noteId);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]["detail"]["title"], "Soil types");
    EXPECT_EQ(before[1]["detail"]["title"], "Soil");

    // The deletion frees the ids on this server, so Dave's import can keep them. That is why the
    // histories can be compared below with their ids in place.
    ASSERT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    const Account dave = server.signUp();
    const Reply reply = server.callJson("POST", "/users/me/import", file, dave.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["imported_counts"]["note_versions"], 2);
    EXPECT_TRUE(reply.json["warnings"].empty()) << reply.json["warnings"];
    // Ids, numbers, titles, sources, times and content as they were.
    EXPECT_EQ(noteHistory(server, dave, noteId), before);

    // Rows come newest first, so the last of the two is the oldest state. Its id from Alice's
    // history works for Dave because the import kept it.
    const std::string first = before[1]["row"]["id"];
    const Reply restored =
        server.call("POST", "/notes/" + noteId + "/versions/" + first + "/restore", "{}", dave.accessToken);
    ASSERT_EQ(restored.status, 200) << restored.body;
    // The imported note was titled "Soil types" and had a later content edit, so the restore has
    // to bring back both title and content.
    EXPECT_EQ(restored.json["title"], "Soil");
    EXPECT_EQ(restored.json["content"], "loam");
}

// A file from before note histories were carried still imports; a later file brings the history of the notes
// the first one made, which are the user's own by then.
TEST_F(DataPortability, AnExportWithoutNoteHistoryImportsAndALaterOneAddsIt) {
    const Json file = fillAlice();
    // Only note_versions is taken out; the format and version members stay the same, so a file
    // without this list must count as valid.
    Json older = file;
    older.erase("note_versions");
    LiveServer other;
    const Account carol = other.signUp();
    const Reply first = other.callJson("POST", "/users/me/import", older, carol.accessToken);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["imported_counts"]["notes"], 1);
    EXPECT_EQ(first.json["imported_counts"]["note_versions"], 0);
    EXPECT_TRUE(first.json["warnings"].empty()) << first.json["warnings"];
    const std::string noteId = file["notes"][0]["id"];
    // Importing a note must not itself add a version to its history.
    EXPECT_TRUE(noteHistory(other, carol, noteId).empty());

    // The note is skipped, as Carol already holds its id, yet its two versions are still attached
    // to it. Skipping a record must not drop the history that belongs to it.
    const Reply later = other.callJson("POST", "/users/me/import", file, carol.accessToken);
    ASSERT_EQ(later.status, 200) << later.body;
    EXPECT_EQ(later.json["imported_counts"]["notes"], 0);
    EXPECT_EQ(later.json["imported_counts"]["note_versions"], 2);
    EXPECT_TRUE(later.json["warnings"].empty()) << later.json["warnings"];
    // The ids were free on the other server, so the two histories must match with their ids
    // included.
    EXPECT_EQ(noteHistory(other, carol, noteId), noteHistory(server, alice, noteId));
}

// The import reads whole files past the limit other routes keep.
TEST_F(DataPortability, TheImportTakesBodiesPastTheCommonLimit) {
    // The content alone is 3 MiB, which is over what the notes route accepts. The note has no
    // title, which the import allows.
    const Json file = {{"format", "korvella-export"},
                       {"version", 1},
                       {"notes", Json::array({Json{{"id", "big"}, {"content", std::string(3 * 1024 * 1024, 'x')}}})}};
    const Reply reply = server.callJson("POST", "/users/me/import", file, alice.accessToken);
    EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    // The same file again, sent in chunks. The single skipped entry shows that the body was read
    // whole and its note recognised as already held.
    const Reply chunked = server.callChunked("POST", "/users/me/import", file.dump(), 64 * 1024, alice.accessToken);
    EXPECT_EQ(chunked.status, 200) << chunked.body.substr(0, 200);
    EXPECT_EQ(chunked.json["skipped"].size(), 1u);
    // The same note sent to its own route is refused, which shows that the larger limit belongs to
    // the import alone.
    const Reply elsewhere = server.callJson("POST", "/notes", file["notes"][0], alice.accessToken);
    EXPECT_EQ(elsewhere.status, 413);
}

// The import has a limit of its own, 64 MiB, and must apply it to the declared length without
// waiting for the body.
TEST_F(DataPortability, AnImportPastItsOwnLimitIsRefusedUnread) {
    // A plain httplib client is used so that the test can set Content-Length itself. It declares
    // 67108865 bytes, one more than 64 MiB, while the string passed as the body has ten, so only
    // the header can be the reason for the refusal.
    httplib::Client client(server.url());
    httplib::Headers headers{{"Authorization", "Bearer " + alice.accessToken},
                             {"Content-Length", std::to_string(64 * 1024 * 1024 + 1)}};
    // Only the header is sent: the answer comes before the body would.
    const auto reply = client.Post("/users/me/import", headers, std::string(10, ' '), "application/json");
    // The result is empty when no reply arrived, and the lines below dereference it.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_NE(reply->body.find("64 MiB"), std::string::npos) << reply->body;
}

// No token is passed. For a signed-in user the body "{}" would be a 400 for its missing format, so
// the 401 also shows that the sign-in is checked before the file.
TEST_F(DataPortability, BothRoutesNeedASignedInUser) {
    EXPECT_EQ(server.call("GET", "/users/me/export").status, 401);
    EXPECT_EQ(server.call("POST", "/users/me/import", "{}").status, 401);
}

} // namespace
} // namespace korvella::server::testing
