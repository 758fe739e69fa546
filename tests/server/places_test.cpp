/*
 * Sends area, project and section requests to a live server and checks the answers, the state read
 * back and the change log. A test first creates its records through made, parents before what they
 * hold, because a section needs its project and a project may name an area or a parent. It then
 * writes through call and compares: holds looks at the members a test names, and idsOf reduces a
 * list to its order. The delete tests take the log's length just before the delete and pass it to
 * logged, so the set they compare holds that delete's writes and not the setup.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <set>

namespace korvella::server::testing {
namespace {

// Every member of `expected` is in `actual` with that value, objects compared member by member; the text
// "<time>" stands for any time stamp.
::testing::AssertionResult holds(const Json& actual, const Json& expected, const std::string& where = "") {
    // Goes down one level per nested object, so {"current": {"version": 2}} checks version inside
    // current. Members that expected does not name are ignored, which lets a test state what it
    // cares about and no more.
    if (expected.is_object()) {
        if (!actual.is_object())
            return ::testing::AssertionFailure() << where << " is " << actual.dump() << ", not an object";
        for (const auto& [key, value] : expected.items()) {
            // The check has to come before actual[key], because reading a missing key from a const
            // object is not defined.
            if (!actual.contains(key))
                return ::testing::AssertionFailure() << where << "." << key << " is missing from " << actual.dump();
            // where grows by one key on each level, so a failure deep inside reads like
            // ".current.version is 1, expected 2".
            if (auto inner = holds(actual[key], value, where + "." + key); !inner)
                return inner;
        }
        return ::testing::AssertionSuccess();
    }
    // The length is the whole test for a time stamp: a form such as 2026-01-01T00:00:00.000Z has
    // 24 characters. A null or a text of another length falls through to the comparison below and
    // fails there.
    if (expected == "<time>" && actual.is_string() && actual.get<std::string>().size() == 24)
        return ::testing::AssertionSuccess();
    // Arrays are compared whole here, order and length included, since the member-by-member rule
    // covers objects alone.
    if (actual != expected)
        return ::testing::AssertionFailure() << where << " is " << actual.dump() << ", expected " << expected.dump();
    return ::testing::AssertionSuccess();
}

// Keeps the list's order, so comparing the result with a vector checks the sorting and the count
// as well as which records are there.
std::vector<std::string> idsOf(const Json& list) {
    std::vector<std::string> ids;
    for (const auto& record : list)
        ids.push_back(record["id"]);
    return ids;
}

// The areas and projects editors send every member of their update, absent ones as null.
Json areaUpdate(Json set) {
    // There is no expected_version among these keys: the tests update areas without a stale check,
    // unlike projects.
    Json body = {{"name", nullptr},       {"color", nullptr},       {"icon", nullptr},
                 {"sort_order", nullptr}, {"default_tab", nullptr}, {"archived", nullptr}};
    for (const auto& [key, value] : set.items())
        body[key] = value;
    return body;
}

// The version is a required argument, so each caller has to say which state of the project it
// builds on. set is applied after the defaults and wins over them.
Json projectUpdate(std::int64_t expectedVersion, Json set) {
    Json body = {{"name", nullptr},
                 {"color", nullptr},
                 {"icon", nullptr},
                 {"area_id", nullptr},
                 {"parent_project_id", nullptr},
                 {"view_mode", nullptr},
                 {"sort_order", nullptr},
                 {"default_tab", nullptr},
                 {"archived", nullptr},
                 {"expected_version", expectedVersion}};
    for (const auto& [key, value] : set.items())
        body[key] = value;
    return body;
}

Json sectionUpdate(Json set) {
    // sort_order is not among a section's keys; the order of sections is changed through
    // /sections/reorder.
    Json body = {{"name", nullptr}, {"is_collapsed", nullptr}, {"archived", nullptr}};
    for (const auto& [key, value] : set.items())
        body[key] = value;
    return body;
}

class Places : public ::testing::Test {
protected:
    // Has to be declared before alice, whose initializer signs up on it. Both are built anew for
    // each test, so ids such as "p1" and "a1" can be used again.
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        // A null body becomes an empty request body, and without who the request goes out as
        // alice.
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    Json made(const std::string& path, const Json& body, const Account* who = nullptr) {
        const Reply reply = call("POST", path, body, who);
        // A failed create is recorded and the test goes on, because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json;
    }
    // Asks for the log by alice's id. Its length at a given moment serves as the starting point
    // for logged.
    Json entries() { return server.call("GET", "/__test/changes?user_id=" + alice.id).json["entries"]; }
    // "kind op id" of every log entry after the first `from`.
    std::set<std::string> logged(std::size_t from) {
        // The whole log is fetched and the first from entries are skipped by position, which
        // relies on new entries being added at the end.
        const Json all = entries();
        // A set drops the order and folds repeated entries into one, so a delete may write its
        // entries in whatever sequence it likes. An unexpected record still fails the comparison.
        std::set<std::string> out;
        for (std::size_t i = from; i < all.size(); ++i)
            out.insert(all[i]["kind"].get<std::string>() + " " + all[i]["op"].get<std::string>() + " " +
                       all[i]["entity_id"].get<std::string>());
        return out;
    }
};

TEST_F(Places, WritesRoundTripWithNullLeavingMembersAlone) {
    // expected names the members to look for in the answer. A case written with {} there holds a
    // null Json, and the loop then checks the status alone.
    struct Step {
        const char* label;
        const char* method;
        std::string path;
        Json body;
        int status;
        Json expected; // members of the answer
    };
    const std::string area = "/areas/area-home";
    const std::string project = "/projects/p-garden";
    const std::string section = "/sections/s-now";
    // The steps form one story and must stay in order, since later ones carry the version left by
    // earlier ones. For p-garden the versions run 1 at create, 2 renamed, still 2 after the stale
    // 409, 3 colour cleared, 4 archived, 5 restored, 6 on the board. An update that sets view_mode
    // to the value it already has leaves it at 6, and so does the refused attempt to put the
    // project under its own child p-beds.
    const Step steps[] = {
        {"an area keeps the client's id",
         "POST",
         "/areas",
         {{"id", "area-home"}, {"name", "Home"}, {"color", "#10B981"}, {"icon", "58055"}},
         201,
         {{"id", "area-home"},
          {"name", "Home"},
          {"color", "#10B981"},
          {"icon", "58055"},
          {"sort_order", 0},
          {"default_tab", "tasks"},
          {"archived_at", nullptr},
          {"created_at", "<time>"},
          {"updated_at", "<time>"}}},
        {"an area rename leaves colour and icon",
         "PUT",
         area,
         areaUpdate({{"name", "House"}}),
         200,
         {{"name", "House"}, {"color", "#10B981"}, {"icon", "58055"}, {"default_tab", "tasks"}}},
        {"an empty colour clears the area's",
         "PUT",
         area,
         areaUpdate({{"color", ""}}),
         200,
         {{"name", "House"}, {"color", nullptr}, {"icon", "58055"}}},
        {"the area screen sends only its tab",
         "PUT",
         area,
         areaUpdate({{"default_tab", "notes"}}),
         200,
         {{"name", "House"}, {"default_tab", "notes"}}},
        {"an area archives", "PUT", area, areaUpdate({{"archived", true}}), 200, {{"archived_at", "<time>"}}},
        {"and comes back",
         "PUT",
         area,
         areaUpdate({{"archived", false}}),
         200,
         {{"archived_at", nullptr}, {"name", "House"}}},
        {"an area id in use", "POST", "/areas", {{"id", "area-home"}, {"name", "Again"}}, 409, {}},

        {"a project keeps the client's id",
         "POST",
         "/projects",
         {{"id", "p-garden"},
          {"name", "Garden"},
          {"color", "#F59E0B"},
          {"icon", "61804"},
          {"area_id", "area-home"},
          {"parent_project_id", nullptr}},
         201,
         {{"id", "p-garden"},
          {"name", "Garden"},
          {"color", "#F59E0B"},
          {"icon", "61804"},
          {"area_id", "area-home"},
          {"parent_project_id", nullptr},
          {"view_mode", "list"},
          {"sort_order", 0},
          {"default_tab", "tasks"},
          {"archived_at", nullptr},
          {"version", 1}}},
        {"a sub-project is sent without an area",
         "POST",
         "/projects",
         {{"id", "p-beds"},
          {"name", "Beds"},
          {"color", nullptr},
          {"icon", nullptr},
          {"area_id", nullptr},
          {"parent_project_id", "p-garden"}},
         201,
         {{"id", "p-beds"}, {"area_id", nullptr}, {"parent_project_id", "p-garden"}, {"version", 1}}},
        {"a rename leaves colour, icon, area and parent",
         "PUT",
         "/projects/p-beds",
         projectUpdate(1, {{"name", "Raised beds"}}),
         200,
         {{"name", "Raised beds"}, {"parent_project_id", "p-garden"}, {"area_id", nullptr}, {"version", 2}}},
        {"a project rename",
         "PUT",
         project,
         projectUpdate(1, {{"name", "Yard"}}),
         200,
         {{"name", "Yard"},
          {"color", "#F59E0B"},
          {"icon", "61804"},
          {"area_id", "area-home"},
          {"view_mode", "list"},
          {"version", 2}}},
        {"a stale version gets the current project",
         "PUT",
         project,
         projectUpdate(1, {{"name", "Lawn"}}),
         409,
         {{"current", {{"id", "p-garden"}, {"name", "Yard"}, {"version", 2}, {"area_id", "area-home"}}}}},
        {"an empty colour clears the project's",
         "PUT",
         project,
         projectUpdate(2, {{"color", ""}}),
         200,
         {{"color", nullptr}, {"name", "Yard"}, {"version", 3}}},
        {"archive",
         "PUT",
         project,
         projectUpdate(3, {{"archived", true}}),
         200,
         {{"archived_at", "<time>"}, {"version", 4}}},
        {"restore",
         "PUT",
         project,
         projectUpdate(4, {{"archived", false}}),
         200,
         {{"archived_at", nullptr}, {"version", 5}}},
        {"the board",
         "PUT",
         project,
         projectUpdate(5, {{"view_mode", "board"}, {"default_tab", "notes"}}),
         200,
         {{"view_mode", "board"}, {"default_tab", "notes"}, {"version", 6}}},
        {"nothing to change keeps the version",
         "PUT",
         project,
         projectUpdate(6, {{"view_mode", "board"}}),
         200,
         {{"version", 6}}},
        {"the record reads back",
         "GET",
         project,
         nullptr,
         200,
         {{"name", "Yard"}, {"view_mode", "board"}, {"area_id", "area-home"}, {"version", 6}}},
        {"a project id in use", "POST", "/projects", {{"id", "p-garden"}, {"name", "Again"}}, 409, {}},
        {"a project cannot sit below itself",
         "PUT",
         project,
         projectUpdate(6, {{"parent_project_id", "p-beds"}}),
         400,
         {}},

        {"a section keeps the client's id",
         "POST",
         "/sections",
         {{"id", "s-now"}, {"name", "Now"}, {"project_id", "p-garden"}},
         201,
         {{"id", "s-now"},
          {"project_id", "p-garden"},
          {"name", "Now"},
          {"sort_order", 0},
          {"is_collapsed", false},
          {"archived_at", nullptr}}},
        {"a second section goes last",
         "POST",
         "/sections",
         {{"id", "s-later"}, {"name", "Later"}, {"project_id", "p-garden"}},
         201,
         {{"sort_order", 1}}},
        {"a collapse leaves the name",
         "PUT",
         section,
         sectionUpdate({{"is_collapsed", true}}),
         200,
         {{"name", "Now"}, {"is_collapsed", true}}},
        {"a rename leaves the collapse",
         "PUT",
         section,
         sectionUpdate({{"name", "Today"}}),
         200,
         {{"name", "Today"}, {"is_collapsed", true}, {"project_id", "p-garden"}}},
    };
    // The loop goes on after a failed step, so one lost write can make later project steps report
    // conflicts too. The first failing label is the one to look at.
    for (const auto& step : steps) {
        const Reply reply = call(step.method, step.path, step.body);
        EXPECT_EQ(reply.status, step.status) << step.label << ": " << reply.body;
        // holds would compare a null expectation literally and fail against an error body, so
        // those steps are left out here.
        if (!step.expected.is_null()) {
            EXPECT_TRUE(holds(reply.json, step.expected)) << step.label;
        }
    }
}

TEST_F(Places, MalformedBodiesAreRefusedNamingTheMember) {
    made("/areas", {{"id", "a1"}, {"name", "A"}});
    made("/projects", {{"id", "p1"}, {"name", "P"}, {"area_id", "a1"}});
    made("/sections", {{"id", "s1"}, {"name", "S"}, {"project_id", "p1"}});
    // The body is raw text rather than Json, because one case is cut off before its closing brace
    // and could not be built as a Json value.
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        const char* named;
    };
    // The cases cover a word outside the allowed set, a wrong type, a member the route does not
    // know, a fraction where a whole number belongs, an id with a space, a body that is not an
    // object, and lists that are not lists of ids. named is the text the message has to contain,
    // which for the two faulty bodies is not a member's name.
    const Case cases[] = {
        {"PUT", "/projects/p1", R"({"view_mode":"grid"})", "view_mode"},
        {"PUT", "/projects/p1", R"({"default_tab":"files"})", "default_tab"},
        {"PUT", "/projects/p1", R"({"sort_order":"1"})", "sort_order"},
        {"PUT", "/projects/p1", R"({"archived":"yes"})", "archived"},
        {"PUT", "/projects/p1", R"({"expected_version":"1"})", "expected_version"},
        {"PUT", "/projects/p1", R"({"owner":"me"})", "owner"},
        {"PUT", "/projects/p1", R"({"name":7})", "name"},
        {"PUT", "/areas/a1", R"({"sort_order":1.5})", "sort_order"},
        {"PUT", "/sections/s1", R"({"is_collapsed":1})", "is_collapsed"},
        {"POST", "/projects", R"({"id":"a b","name":"x"})", "id"},
        {"POST", "/areas", R"([1])", "object"},
        {"POST", "/sections", R"({"name":"x")", "Malformed JSON"},
        {"POST", "/areas/reorder", R"({"area_ids":"a1"})", "area_ids"},
        {"POST", "/projects/reorder", R"({"project_ids":["p1"],"area_id":3})", "area_id"},
        {"POST", "/sections/reorder", R"({"section_ids":[1]})", "section_ids"},
        {"GET", "/projects?include_archived=yes", "", "include_archived"},
    };
    // Goes to server.call directly, as the fixture's call would turn the text into a quoted JSON
    // string.
    for (const auto& c : cases) {
        const Reply reply = server.call(c.method, c.path, c.body, alice.accessToken);
        EXPECT_EQ(reply.status, 400) << c.path << " " << c.body;
        // A missing message reads as "", in which nothing is found, so an answer without one fails
        // as well.
        EXPECT_NE(reply.json.value("message", "").find(c.named), std::string::npos) << reply.body;
    }
    // Seven of the refused updates were aimed at p1. Name and version are as created, so none of
    // them was applied even in part.
    EXPECT_TRUE(holds(call("GET", "/projects/p1").json, {{"name", "P"}, {"version", 1}}));
}

TEST_F(Places, TheSidebarTreeHangsSubprojectsUnderTheirParentAndLeavesArchivedOnesOut) {
    made("/areas", {{"id", "a-work"}, {"name", "Work"}});
    made("/areas", {{"id", "a-home"}, {"name", "Home"}, {"color", "#10B981"}});
    made("/projects", {{"id", "p-launch"}, {"name", "Launch"}, {"area_id", "a-work"}});
    made("/projects", {{"id", "p-old"}, {"name", "Old"}, {"area_id", "a-work"}});
    // p-old is archived directly under its area and p-shelved below under a project, so both
    // levels of the tree have something to leave out.
    ASSERT_EQ(call("PUT", "/projects/p-old", projectUpdate(1, {{"archived", true}})).status, 200);
    // A sub-project sits under its parent even when it names another area.
    made("/projects", {{"id", "p-docs"}, {"name", "Docs"}, {"area_id", "a-home"}, {"parent_project_id", "p-launch"}});
    made("/projects", {{"id", "p-shelved"}, {"name", "Shelved"}, {"parent_project_id", "p-launch"}});
    ASSERT_EQ(call("PUT", "/projects/p-shelved", projectUpdate(1, {{"archived", true}})).status, 200);
    // Without area and parent, p-loose has no place in the tree, yet the flat list further down
    // still shows it.
    made("/projects", {{"id", "p-loose"}, {"name", "Loose"}});
    made("/areas", {{"id", "a-attic"}, {"name", "Attic"}});
    ASSERT_EQ(call("PUT", "/areas/a-attic", areaUpdate({{"archived", true}})).status, 200);

    const Reply tree = call("GET", "/areas/with-projects");
    ASSERT_EQ(tree.status, 200);
    ASSERT_TRUE(tree.json.is_array()) << tree.body;
    // a-attic is archived and missing from the tree. The ids are asserted first because the lines
    // below index into the array by position.
    ASSERT_EQ(idsOf(tree.json), (std::vector<std::string>{"a-work", "a-home"}));
    const Json& work = tree.json[0];
    // The expected object takes its projects from the answer itself, so this line checks the other
    // members and that there are no more of them: the tree's areas carry no time stamps. The
    // projects are checked on their own afterwards.
    EXPECT_EQ(work, (Json{{"id", "a-work"},
                          {"name", "Work"},
                          {"color", nullptr},
                          {"icon", nullptr},
                          {"sort_order", 0},
                          {"default_tab", "tasks"},
                          {"projects", work["projects"]}}));
    ASSERT_EQ(idsOf(work["projects"]), (std::vector<std::string>{"p-launch"}));
    const Json& launch = work["projects"][0];
    // The same trick with subprojects. A project in the tree is a short form, without version or
    // view_mode, while the sub-projects inside it are full records.
    EXPECT_EQ(launch, (Json{{"id", "p-launch"},
                            {"name", "Launch"},
                            {"color", nullptr},
                            {"icon", nullptr},
                            {"area_id", "a-work"},
                            {"parent_project_id", nullptr},
                            {"sort_order", 0},
                            {"default_tab", "tasks"},
                            {"subprojects", launch["subprojects"]}}));
    ASSERT_EQ(idsOf(launch["subprojects"]), (std::vector<std::string>{"p-docs"}));
    EXPECT_EQ(launch["subprojects"][0], call("GET", "/projects/p-docs").json) << "sub-projects are whole records";
    EXPECT_EQ(tree.json[1]["projects"], Json::array()) << "p-docs names Home but hangs under its parent";

    // The flat list leaves archived projects out and puts sub-projects next to the others. With
    // include_archived=true the archived ones come last: p-old was created second but stands
    // fourth.
    EXPECT_EQ(idsOf(call("GET", "/projects").json), (std::vector<std::string>{"p-launch", "p-docs", "p-loose"}));
    EXPECT_EQ(idsOf(call("GET", "/projects?include_archived=true").json),
              (std::vector<std::string>{"p-launch", "p-docs", "p-loose", "p-old", "p-shelved"}));
    // Unlike /projects, /areas shows its archived record without being asked, so a-attic is here
    // though the tree left it out.
    EXPECT_EQ(idsOf(call("GET", "/areas").json), (std::vector<std::string>{"a-work", "a-home", "a-attic"}));
}

TEST_F(Places, ReordersPlaceListedIdsFirstAndKeepMissingOnesAfterThem) {
    const Account bob = server.signUp();
    // Bob's area is there to be named in alice's reorder, where it must be passed over and must
    // not move.
    made("/areas", {{"id", "b-area"}, {"name", "Bob's"}}, &bob);
    for (const char* id : {"a1", "a2", "a3", "a4"})
        made("/areas", {{"id", id}, {"name", id}});
    for (const char* id : {"p1", "p2", "p3"})
        made("/projects", {{"id", id}, {"name", id}, {"area_id", "a1"}});
    made("/projects", {{"id", "p-other"}, {"name", "other"}, {"area_id", "a2"}});
    for (const char* id : {"q1", "q2", "q3"})
        made("/projects", {{"id", id}, {"name", id}, {"parent_project_id", "p1"}});
    for (const char* id : {"s1", "s2", "s3", "s4"})
        made("/sections", {{"id", id}, {"name", id}, {"project_id", "p1"}});

    // A null list means the order is not read back inside the loop. The project cases use that,
    // because the flat project list mixes areas and levels; their orders are checked after the
    // loop.
    struct Case {
        const char* label;
        const char* path;
        Json body;
        const char* answer; // the answer's member
        std::vector<std::string> applied;
        const char* list; // the list read back afterwards, and the ids it shows in order
        std::vector<std::string> order;
    };
    // In the first case a3, nope, b-area, a1, a3 is sent: nope is unknown, b-area is Bob's and the
    // second a3 is a repeat, which leaves a3, a1. The unlisted a2 and a4 follow in the order they
    // had. The sub-project cases build on each other: q3, q1, q2 is the order the fourth case
    // starts from, and moving q2 and q3 to the front gives q2, q3, q1.
    const Case cases[] = {
        {"areas: unknown and foreign ids are passed over, missing ones stay at the end",
         "/areas/reorder",
         {{"area_ids", {"a3", "nope", "b-area", "a1", "a3"}}},
         "area_ids",
         {"a3", "a1", "a2", "a4"},
         "/areas",
         {"a3", "a1", "a2", "a4"}},
        {"an area's top-level projects; another area's project is not moved",
         "/projects/reorder",
         {{"area_id", "a1"}, {"project_ids", {"p3", "p-other", "p1"}}},
         "project_ids",
         {"p3", "p1", "p2"},
         nullptr,
         {}},
        {"a parent's sub-projects",
         "/projects/reorder",
         {{"parent_project_id", "p1"}, {"project_ids", {"q3", "q1"}}},
         "project_ids",
         {"q3", "q1", "q2"},
         nullptr,
         {}},
        {"ids alone reorder each one's own siblings",
         "/projects/reorder",
         {{"project_ids", {"q2", "q3"}}},
         "project_ids",
         {"q2", "q3", "q1"},
         nullptr,
         {}},
        {"sections missing from the list stay, at the end",
         "/sections/reorder",
         {{"project_id", "p1"}, {"section_ids", {"s4", "s2"}}},
         "section_ids",
         {"s4", "s2", "s1", "s3"},
         "/sections?project_id=p1",
         {"s4", "s2", "s1", "s3"}},
    };
    // ASSERT on the status stops the loop, because the next line reads the answer's id list, which
    // a refusal would not have.
    for (const auto& c : cases) {
        const Reply reply = call("POST", c.path, c.body);
        ASSERT_EQ(reply.status, 200) << c.label << ": " << reply.body;
        EXPECT_EQ(reply.json[c.answer].get<std::vector<std::string>>(), c.applied) << c.label;
        if (c.list) {
            EXPECT_EQ(idsOf(call("GET", c.list).json), c.order) << c.label;
        }
    }
    std::vector<std::string> top;
    // The sub-projects q1 to q3 were created with a parent and no area, so filtering on a1 leaves
    // its top-level projects.
    for (const auto& project : call("GET", "/projects").json)
        if (project["area_id"] == "a1")
            top.push_back(project["id"]);
    EXPECT_EQ(top, (std::vector<std::string>{"p3", "p1", "p2"}));
    // p-other was named in the reorder of a1, so this shows it kept both its area and its place in
    // a2.
    EXPECT_TRUE(holds(call("GET", "/projects/p-other").json, {{"area_id", "a2"}, {"sort_order", 0}}));
    const Json tree = call("GET", "/areas/with-projects").json;
    EXPECT_EQ(idsOf(tree), (std::vector<std::string>{"a3", "a1", "a2", "a4"}));
    // The indexes follow the new orders: a1 is now second among the areas and p1 second within a1.
    EXPECT_EQ(idsOf(tree[1]["projects"][1]["subprojects"]), (std::vector<std::string>{"q2", "q3", "q1"}));
    // The answers carry no records, so the versions the client holds stay good.
    EXPECT_EQ(call("GET", "/projects/p3").json["version"], 1);
    EXPECT_EQ(call("GET", "/areas/b-area", nullptr, &bob).json["sort_order"], 0) << "Bob's area is untouched";

    // A foreign area as the target of the reorder is refused outright, whereas a foreign id inside
    // the list is merely passed over.
    const Reply foreign = call("POST", "/projects/reorder", {{"area_id", "b-area"}, {"project_ids", {"p1"}}});
    EXPECT_EQ(foreign.status, 400);
    EXPECT_NE(foreign.json.value("message", "").find("area_id"), std::string::npos);
}

TEST_F(Places, ASectionDeleteLeavesItsTasksInTheProjectWithoutASection) {
    made("/projects", {{"id", "p1"}, {"name", "P"}});
    made("/sections", {{"id", "s1"}, {"name", "S"}, {"project_id", "p1"}});
    made("/sections", {{"id", "s2"}, {"name", "T"}, {"project_id", "p1"}});
    made("/tasks", {{"id", "t1"}, {"title", "in s1"}, {"project_id", "p1"}, {"section_id", "s1"}});
    made("/tasks", {{"id", "t2"}, {"title", "in s2"}, {"project_id", "p1"}, {"section_id", "s2"}});
    // Counted after the setup, so the creates stay out of the comparison at the end.
    const std::size_t before = entries().size();

    ASSERT_EQ(call("DELETE", "/sections/s1").status, 204);
    // The task loses the section alone and keeps its project, which is where it will be found from
    // now on.
    EXPECT_TRUE(holds(call("GET", "/tasks/t1").json, {{"project_id", "p1"}, {"section_id", nullptr}}));
    EXPECT_TRUE(holds(call("GET", "/tasks/t2").json, {{"section_id", "s2"}}));
    EXPECT_EQ(idsOf(call("GET", "/sections?project_id=p1").json), (std::vector<std::string>{"s2"}));
    EXPECT_EQ(call("GET", "/sections/s1").status, 404);
    // The whole set is compared, so it also shows that p1, s2 and t2 were not written. The task
    // left behind has to be logged, or a client that syncs would keep showing it in a section that
    // is gone.
    EXPECT_EQ(logged(before), (std::set<std::string>{"sections delete s1", "tasks upsert t1"}));
}

TEST_F(Places, AnAreaDeleteTakesItsProjectsAndSendsItsNotesAndLooseTasksToTheInbox) {
    made("/areas", {{"id", "a1"}, {"name", "Doomed"}});
    made("/areas", {{"id", "a2"}, {"name", "Kept"}});
    made("/projects", {{"id", "p1"}, {"name", "P"}, {"area_id", "a1"}});
    // p1-sub names no area of its own, so the delete can reach it through its parent p1 alone.
    made("/projects", {{"id", "p1-sub"}, {"name", "Sub"}, {"parent_project_id", "p1"}});
    made("/projects", {{"id", "p-kept"}, {"name", "Kept"}, {"area_id", "a2"}});
    // Names the doomed area but hangs under a kept parent: it stays with its parent.
    made("/projects", {{"id", "p-kept-sub"}, {"name", "Stays"}, {"area_id", "a1"}, {"parent_project_id", "p-kept"}});
    made("/sections", {{"id", "s1"}, {"name", "S"}, {"project_id", "p1"}});
    made("/tasks", {{"id", "t-p1"}, {"title", "x"}, {"project_id", "p1"}, {"section_id", "s1"}});
    made("/tasks", {{"id", "t-sub"}, {"title", "x"}, {"project_id", "p1-sub"}});
    made("/tasks", {{"id", "t-area"}, {"title", "x"}, {"area_id", "a1"}});
    // A subtask with a parent and no project. Its parent goes with p1, and the test expects it to
    // survive without one.
    made("/tasks", {{"id", "t-child"}, {"title", "x"}, {"parent_id", "t-p1"}});
    made("/tasks", {{"id", "t-kept"}, {"title", "x"}, {"project_id", "p-kept"}});
    made("/notes", {{"id", "n-area"}, {"title", "x"}, {"area_id", "a1"}});
    made("/notes", {{"id", "n-project"}, {"title", "x"}, {"project_id", "p1"}});
    made("/notes", {{"id", "n-kept"}, {"title", "x"}, {"project_id", "p-kept"}});
    // The baseline for the log comparison; a create added below this line would show up in it.
    const std::size_t before = entries().size();

    ASSERT_EQ(call("DELETE", "/areas/a1").status, 204);
    for (const char* gone :
         {"/areas/a1", "/projects/p1", "/projects/p1-sub", "/sections/s1", "/tasks/t-p1", "/tasks/t-sub"})
        EXPECT_EQ(call("GET", gone).status, 404) << gone;
    // The task sat in the area with no project around it, so it is kept and loses the area instead
    // of being deleted.
    EXPECT_TRUE(holds(call("GET", "/tasks/t-area").json, {{"area_id", nullptr}, {"project_id", nullptr}}));
    EXPECT_TRUE(holds(call("GET", "/tasks/t-child").json, {{"parent_id", nullptr}}));
    EXPECT_TRUE(holds(call("GET", "/tasks/t-kept").json, {{"project_id", "p-kept"}}));
    for (const char* note : {"/notes/n-area", "/notes/n-project"}) {
        // Json() is the fallback for an absent member, so a note may either leave the member out
        // or give it as null.
        const Json read = call("GET", note).json;
        EXPECT_EQ(read.value("area_id", Json()), nullptr) << note;
        EXPECT_EQ(read.value("project_id", Json()), nullptr) << note;
    }
    EXPECT_TRUE(holds(call("GET", "/notes/n-kept").json, {{"project_id", "p-kept"}}));
    // The parent decides: the sub-project stays under p-kept and drops the reference to the area
    // that no longer exists.
    EXPECT_TRUE(
        holds(call("GET", "/projects/p-kept-sub").json, {{"area_id", nullptr}, {"parent_project_id", "p-kept"}}));
    // Eleven writes from one delete: six records removed and five kept but changed. The kept ones
    // appear as upserts because each lost a link, while t-kept and n-kept had none to lose and are
    // absent.
    EXPECT_EQ(logged(before),
              (std::set<std::string>{"areas delete a1", "projects delete p1", "projects delete p1-sub",
                                     "projects upsert p-kept-sub", "sections delete s1", "tasks delete t-p1",
                                     "tasks delete t-sub", "tasks upsert t-area", "tasks upsert t-child",
                                     "notes upsert n-area", "notes upsert n-project"}));
    EXPECT_EQ(idsOf(call("GET", "/areas/with-projects").json), (std::vector<std::string>{"a2"}));
}

TEST_F(Places, AProjectDeleteTakesItsSubprojectsSectionsAndTasks) {
    made("/projects", {{"id", "p1"}, {"name", "P"}});
    made("/projects", {{"id", "p1-sub"}, {"name", "Sub"}, {"parent_project_id", "p1"}});
    made("/projects", {{"id", "p2"}, {"name", "Other"}});
    made("/sections", {{"id", "s1"}, {"name", "S"}, {"project_id", "p1"}});
    made("/sections", {{"id", "s-sub"}, {"name", "S"}, {"project_id", "p1-sub"}});
    made("/sections", {{"id", "s2"}, {"name", "S"}, {"project_id", "p2"}});
    made("/tasks", {{"id", "t1"}, {"title", "x"}, {"project_id", "p1"}, {"section_id", "s1"}});
    made("/tasks", {{"id", "t-sub"}, {"title", "x"}, {"project_id", "p1-sub"}});
    made("/tasks", {{"id", "t2"}, {"title", "x"}, {"project_id", "p2"}, {"section_id", "s2"}});
    made("/notes", {{"id", "n1"}, {"title", "x"}, {"project_id", "p1-sub"}});
    const std::size_t before = entries().size();

    // The project is at version 1, so expecting 7 must be refused before anything is removed. The
    // log set below would also show the traces of a partial delete, since before was counted ahead
    // of this call.
    const Reply stale = call("DELETE", "/projects/p1?expected_version=7");
    EXPECT_EQ(stale.status, 409);
    // The conflict on a delete carries the current record in the same place as a conflict on an
    // update.
    EXPECT_TRUE(holds(stale.json, {{"current", {{"id", "p1"}, {"version", 1}}}}));
    // Without expected_version the delete goes ahead whatever the version is.
    ASSERT_EQ(call("DELETE", "/projects/p1").status, 204);
    // The delete goes down through p1-sub to its section and task. The note is the exception: it
    // is written as an upsert because it outlives its project.
    EXPECT_EQ(logged(before), (std::set<std::string>{"projects delete p1", "projects delete p1-sub",
                                                     "sections delete s1", "sections delete s-sub", "tasks delete t1",
                                                     "tasks delete t-sub", "notes upsert n1"}));
    // The fallback "kept" makes an absent project_id fail here, so the member has to be present
    // and null.
    EXPECT_EQ(call("GET", "/notes/n1").json.value("project_id", Json("kept")), nullptr);
    EXPECT_TRUE(holds(call("GET", "/tasks/t2").json, {{"section_id", "s2"}}));
    // Archived projects are asked for too, which rules out that the delete merely put p1 and
    // p1-sub away.
    EXPECT_EQ(idsOf(call("GET", "/projects?include_archived=true").json), (std::vector<std::string>{"p2"}));
    EXPECT_EQ(call("DELETE", "/projects/p1").status, 404);
}

TEST_F(Places, AnotherUsersRecordsAreNotFound) {
    const Account bob = server.signUp();
    made("/areas", {{"id", "b-area"}, {"name", "Bob's"}}, &bob);
    made("/projects", {{"id", "b-project"}, {"name", "Bob's"}}, &bob);
    made("/sections", {{"id", "b-section"}, {"name", "Bob's"}, {"project_id", "b-project"}}, &bob);
    // Reads, updates and deletes of Bob's records answer alice with 404, the same as for ids that
    // do not exist.
    for (const std::string path : {"/areas/b-area", "/projects/b-project", "/sections/b-section"}) {
        EXPECT_EQ(call("GET", path).status, 404) << path;
        EXPECT_EQ(call("PUT", path, {{"name", "Mine"}}).status, 404) << path;
        EXPECT_EQ(call("DELETE", path).status, 404) << path;
    }
    // Ids outside the id alphabet name nothing: a path cannot reach past its record.
    for (const std::string path : {"/projects/a%20b", "/areas/..%2E", "/sections/x%3Fy"})
        EXPECT_EQ(call("GET", path).status, 404) << path;
    // Listing by a foreign project gives an empty list and not a 404. The last check reads the
    // same address as Bob and finds one section, so the emptiness comes from who is asking.
    EXPECT_EQ(call("GET", "/sections?project_id=b-project").json, Json::array());
    // Here the foreign id is a value in the body and not the record addressed, so the answer is
    // 400 rather than 404.
    EXPECT_EQ(call("POST", "/projects", {{"name", "x"}, {"area_id", "b-area"}}).status, 400);
    EXPECT_EQ(call("POST", "/sections", {{"name", "x"}, {"project_id", "b-project"}}).status, 400);
    EXPECT_EQ(call("GET", "/areas/with-projects").json, Json::array());
    // Read as Bob, the project shows the name and version it was created with, so alice's rename
    // and delete left no mark.
    EXPECT_TRUE(holds(call("GET", "/projects/b-project", nullptr, &bob).json, {{"name", "Bob's"}, {"version", 1}}));
    EXPECT_EQ(call("GET", "/sections?project_id=b-project", nullptr, &bob).json.size(), 1u);
}

} // namespace
} // namespace korvella::server::testing
