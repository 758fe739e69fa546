// People and organizations over their own routes: whole records in the client's order, null leaving a member
// alone and "" clearing it, the organization tree kept free of loops, and the writes a delete reaches into.
#include "live_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// The member lists are compared as ordered vectors, so a missing, extra or moved member in an
// answer fails the test. A field added to the records has to be added here too, at the place where
// the server writes it.
const std::vector<std::string> kOrganizationMembers = {
    "id",         "name",       "domain",      "logo_url", "color", "icon", "notes", "parent_organization_id",
    "created_at", "updated_at", "archived_at", "version"};
// The form a create answers for a person. It has organization_id but no organization name, which
// is the one difference from the list below.
const std::vector<std::string> kPersonMembers = {
    "id",   "name",  "email",      "phone",      "avatar_url",  "organization_id",
    "role", "notes", "created_at", "updated_at", "archived_at", "version"};
// Reads answer this form, both for a single person and inside the list, with organization_name
// right after organization_id.
const std::vector<std::string> kPersonWithOrgMembers = {
    "id",   "name",  "email",      "phone",      "avatar_url",  "organization_id", "organization_name",
    "role", "notes", "created_at", "updated_at", "archived_at", "version"};

// Works on its own copy of body: a key already there is overwritten in place, and a key it lacks
// is added. The second case lets a test slip in a member the route does not take, such as
// archived_at in a person update.
Json withChanges(Json body, const Json& changes) {
    // A null changes has no items, so the body then comes back as it was.
    for (const auto& [key, value] : changes.items())
        body[key] = value;
    return body;
}

// The bodies as the client writes them: every key, nulls included.
Json organizationCreate(const std::string& id, const std::string& name, const Json& changes = Json::object()) {
    // The changes are laid over the defaults last, so {{"domain", "acme.example"}} replaces one of
    // the six nulls and leaves the other five in place.
    return withChanges(Json{{"id", id},
                            {"name", name},
                            {"domain", nullptr},
                            {"logo_url", nullptr},
                            {"color", nullptr},
                            {"icon", nullptr},
                            {"notes", nullptr},
                            {"parent_organization_id", nullptr}},
                       changes);
}

// In an update null means "leave alone", so it cannot also mean "no parent". The
// clear_parent_organization flag carries that instead, and it starts as false so that a body which
// does not mention it keeps the parent.
Json organizationUpdate(const Json& changes) {
    return withChanges(Json{{"name", nullptr},
                            {"domain", nullptr},
                            {"logo_url", nullptr},
                            {"color", nullptr},
                            {"icon", nullptr},
                            {"notes", nullptr},
                            {"expected_version", nullptr},
                            {"parent_organization_id", nullptr},
                            {"clear_parent_organization", false}},
                       changes);
}

// An organization_id given here must name an organization the same account already holds, or the
// create is refused with 400. Tests therefore make the organization before the person.
Json personCreate(const std::string& id, const std::string& name, const Json& changes = Json::object()) {
    return withChanges(Json{{"id", id},
                            {"name", name},
                            {"email", nullptr},
                            {"phone", nullptr},
                            {"avatar_url", nullptr},
                            {"organization_id", nullptr},
                            {"role", nullptr},
                            {"notes", nullptr}},
                       changes);
}

// A null expected_version skips the stale check. A number turns it on, and the update then gets a
// 409 when the record has moved past that version.
Json personUpdate(const Json& changes) {
    return withChanges(Json{{"name", nullptr},
                            {"email", nullptr},
                            {"phone", nullptr},
                            {"avatar_url", nullptr},
                            {"organization_id", nullptr},
                            {"role", nullptr},
                            {"notes", nullptr},
                            {"expected_version", nullptr}},
                       changes);
}

// Keeps the keys in the order the record yields them and does not sort, because the order is part
// of what the tests compare.
std::vector<std::string> peopleMembersOf(const Json& record) {
    std::vector<std::string> members;
    for (const auto& [key, value] : record.items())
        members.push_back(key);
    return members;
}

// gtest builds a new fixture object for each test, so each one starts with its own LiveServer and
// a freshly signed-up account. That is why the tests can reuse ids such as "acme" and "ada".
class PeopleRoutes : public ::testing::Test {
protected:
    // Must stay above alice: members are initialized in declaration order, and alice's initializer
    // calls server.signUp().
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        // A null body is sent as an empty request body, not as the text null. Without who, the
        // request carries alice's token.
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    Json made(const std::string& path, const Json& body, const Account* who = nullptr) {
        const Reply reply = call("POST", path, body, who);
        // EXPECT rather than ASSERT, because ASSERT works in void functions alone and this one
        // returns the record. After a failed create the test runs on with the error answer as its
        // Json.
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json;
    }
    // The default body is an empty object, so the request carries {}. Passing nullptr sends no
    // body at all, as read does; the archive routes are called in both ways.
    Json ok(const std::string& method, const std::string& path, const Json& body = Json::object()) {
        const Reply reply = call(method, path, body);
        EXPECT_EQ(reply.status, 200) << method << " " << path << " " << reply.body;
        return reply.json;
    }
    Json read(const std::string& path) { return ok("GET", path, nullptr); }
    // The ids come in the server's order, and member is the key the array sits under, "people" or
    // "organizations". Callers compare whole vectors, so order and count are checked along with
    // presence.
    std::vector<std::string> listedIds(const std::string& path, const char* member) {
        std::vector<std::string> ids;
        const Json list = read(path);
        for (const auto& one : list[member])
            ids.push_back(one["id"]);
        return ids;
    }
    // The cursor handed back after reading the changes from 0. Taken before a step and passed to
    // changesSince, it narrows the answer to what that step wrote.
    std::string head() { return call("GET", "/sync/changes?since=0").json["next_cursor"]; }
    Json changesSince(const std::string& since) { return call("GET", "/sync/changes?since=" + since).json["changes"]; }
};

TEST_F(PeopleRoutes, CreatesKeepTheClientIdAndAnswerWholeRecords) {
    const Json acme = made("/organizations", organizationCreate("acme", "  Acme  ", {{"domain", "acme.example"}}));
    EXPECT_EQ(peopleMembersOf(acme), kOrganizationMembers);
    EXPECT_EQ(acme["id"], "acme");
    EXPECT_EQ(acme["name"], "Acme"); // kept trimmed
    EXPECT_EQ(acme["domain"], "acme.example");
    EXPECT_EQ(acme["version"], 1);
    // The stored organization equals the create's answer as a whole, time stamps and trimmed name
    // included, so the answer is the record itself and not an echo of the body sent.
    EXPECT_EQ(read("/organizations/acme"), acme);

    const Json ada =
        made("/people", personCreate("ada", "Ada", {{"email", "ada@acme.example"}, {"organization_id", "acme"}}));
    EXPECT_EQ(peopleMembersOf(ada), kPersonMembers); // a write answers the person without the join
    EXPECT_EQ(ada["organization_id"], "acme");
    const Json read_ = read("/people/ada");
    EXPECT_EQ(peopleMembersOf(read_), kPersonWithOrgMembers);
    EXPECT_EQ(read_["organization_name"], "Acme");
    // The list holds the same joined record as the single read, and nothing else.
    EXPECT_EQ(read("/people")["people"], Json::array({read_}));

    // A retried create of the same id is refused rather than making a second record.
    EXPECT_EQ(call("POST", "/people", personCreate("ada", "Again")).status, 409);
    // The name differs from the stored one, so it is the id alone that brings the 409.
    EXPECT_EQ(call("POST", "/organizations", organizationCreate("acme", "Again")).status, 409);
}

TEST_F(PeopleRoutes, NullLeavesAMemberAloneAndEmptyTextClearsIt) {
    made("/organizations",
         organizationCreate(
             "acme", "Acme",
             {{"domain", "acme.example"}, {"color", "#112233"}, {"icon", "57534"}, {"notes", "Supplier"}}));
    made("/people",
         personCreate("ada", "Ada",
                      {{"email", "ada@acme.example"}, {"phone", "123"}, {"role", "CTO"}, {"notes", "Met in Rome"}}));

    // Saving with every member null changes nothing but the version.
    const Json untouched = ok("PUT", "/people/ada", personUpdate({}));
    // personUpdate({}) receives a null Json and so sends its defaults unchanged. The version still
    // goes from 1 to 2: for people, a save without changes counts as a write.
    EXPECT_EQ(untouched["email"], "ada@acme.example");
    EXPECT_EQ(untouched["role"], "CTO");
    EXPECT_EQ(untouched["version"], 2);

    // body points to the update builder of the case's own route, so one loop can wrap a single
    // emptied member in either shape.
    struct Case {
        const char* path;
        Json (*body)(const Json&);
        const char* member;
    };
    const Case cases[] = {
        {"/people/ada", personUpdate, "email"},
        {"/people/ada", personUpdate, "phone"},
        {"/people/ada", personUpdate, "role"},
        {"/people/ada", personUpdate, "notes"},
        {"/organizations/acme", organizationUpdate, "domain"},
        {"/organizations/acme", organizationUpdate, "notes"},
        {"/organizations/acme", organizationUpdate, "color"},
        {"/organizations/acme", organizationUpdate, "icon"},
    };
    // The cases run on the same two records and add up: ada enters at version 2 and ends at 6
    // after four cases, while acme goes from 1 to 5. Reading the record afresh each round keeps
    // the expected version relative to the last write.
    for (const auto& c : cases) {
        const Json before = read(c.path);
        const Json cleared = ok("PUT", c.path, c.body({{c.member, ""}}));
        EXPECT_EQ(cleared[c.member], nullptr) << c.path << " " << c.member;
        EXPECT_EQ(cleared["version"], before["version"].get<int>() + 1) << c.member;
        // Greater or equal, since two quick writes can carry the same stamp. The stamps are
        // compared as text, which follows time as long as they share one fixed format.
        EXPECT_GE(cleared["updated_at"].get<std::string>(), before["updated_at"].get<std::string>());
        // Only the emptied member went.
        const Json after = read(c.path);
        // Members emptied in earlier rounds are already null in before and must still be null
        // afterwards. The three skipped keys are the ones this write is meant to move.
        for (const auto& [key, value] : before.items()) {
            if (key != c.member && key != "version" && key != "updated_at") {
                EXPECT_EQ(after[key], value) << c.member << " took " << key;
            }
        }
    }
    // The name is not among the cases because "" does not clear it; a blank name is refused with
    // 400.
    EXPECT_EQ(read("/people/ada")["name"], "Ada");
    EXPECT_EQ(read("/organizations/acme")["name"], "Acme");
}

TEST_F(PeopleRoutes, APersonMovesBetweenOrganizationsAndItsOrganizationNameFollows) {
    made("/organizations", organizationCreate("acme", "Acme"));
    made("/organizations", organizationCreate("globex", "Globex"));
    made("/people", personCreate("ada", "Ada", {{"organization_id", "acme"}, {"email", "ada@acme.example"}}));

    // The answer to a write carries organization_id but not the name, so the name is checked
    // through reads. ASSERT ends the test here on failure, because the steps below build on this
    // move.
    ASSERT_EQ(ok("PUT", "/people/ada", personUpdate({{"organization_id", "globex"}}))["organization_id"], "globex");
    EXPECT_EQ(read("/people/ada")["organization_name"], "Globex");
    EXPECT_EQ(read("/people")["people"][0]["organization_name"], "Globex");

    // A rename shows on the people in it.
    ok("PUT", "/organizations/globex", organizationUpdate({{"name", "Globex Corp"}}));
    EXPECT_EQ(read("/people/ada")["organization_name"], "Globex Corp");

    // "" takes the person out of every organization and keeps the rest.
    const Json alone = ok("PUT", "/people/ada", personUpdate({{"organization_id", ""}}));
    EXPECT_EQ(alone["organization_id"], nullptr);
    // The email was null in both moves, so it has to come through them untouched.
    EXPECT_EQ(alone["email"], "ada@acme.example");
    EXPECT_EQ(read("/people/ada")["organization_name"], nullptr);
}

TEST_F(PeopleRoutes, AStaleVersionIs409WithTheCurrentRecordAndChangesNothing) {
    made("/organizations", organizationCreate("acme", "Acme"));
    made("/people", personCreate("ada", "Ada", {{"organization_id", "acme"}}));
    // Version 1 is current at this point, so both updates pass and leave the records at version 2.
    // The same expected_version of 1 is then stale in the cases below.
    ok("PUT", "/people/ada", personUpdate({{"name", "Ada L."}, {"expected_version", 1}}));
    ok("PUT", "/organizations/acme", organizationUpdate({{"name", "Acme Inc"}, {"expected_version", 1}}));

    struct Case {
        const char* path;
        Json body;
    };
    const Case cases[] = {
        {"/people/ada", personUpdate({{"name", "Stale"}, {"expected_version", 1}})},
        {"/organizations/acme", organizationUpdate({{"name", "Stale"}, {"expected_version", 1}})},
    };
    for (const auto& c : cases) {
        const Json before = read(c.path);
        const Reply stale = call("PUT", c.path, c.body);
        EXPECT_EQ(stale.status, 409) << c.path << " " << stale.body;
        // The conflict answers the read form, so for ada current includes organization_name, which
        // a plain write leaves out. A client can show it at once without reading the record again.
        EXPECT_EQ(stale.json["current"], before) << c.path;
        EXPECT_EQ(read(c.path), before) << c.path;
    }
}

TEST_F(PeopleRoutes, AnOrganizationIsNeverPlacedUnderItselfOrBelowItself) {
    // top > middle > shelved > bottom, with shelved archived.
    made("/organizations", organizationCreate("top", "Top"));
    made("/organizations", organizationCreate("middle", "Middle", {{"parent_organization_id", "top"}}));
    made("/organizations", organizationCreate("shelved", "Shelved", {{"parent_organization_id", "middle"}}));
    made("/organizations", organizationCreate("bottom", "Bottom", {{"parent_organization_id", "shelved"}}));
    // Archiving keeps "shelved" in its place in the tree. A loop check that skipped archived
    // organizations would lose the link from bottom up to middle.
    ok("POST", "/organizations/shelved/archive");

    struct Case {
        const char* id;
        const char* parent;
        const char* why;
    };
    // A move is refused when walking up from the new parent meets the organization being moved.
    // For middle under bottom the walk goes bottom, shelved, middle and meets it at the third
    // step; for top under top it meets it at the first.
    const Case refused[] = {
        {"top", "top", "itself"},
        {"top", "middle", "its child"},
        {"middle", "bottom", "below it through an archived one"},
        {"top", "bottom", "far below it"},
        {"shelved", "bottom", "an archived one under its own child"},
    };
    for (const auto& c : refused) {
        const Json before = read(std::string("/organizations/") + c.id);
        const Reply reply = call("PUT", std::string("/organizations/") + c.id,
                                 organizationUpdate({{"parent_organization_id", c.parent}}));
        // 422 stands for a parent that exists but would close a loop. A parent id that names
        // nothing gets 400 instead, as BadValuesAreRefusedAndStoreNothing checks.
        EXPECT_EQ(reply.status, 422) << c.why << " " << reply.body;
        EXPECT_EQ(reply.json["member"], "parent_organization_id") << c.why;
        EXPECT_EQ(read(std::string("/organizations/") + c.id), before) << c.why;
    }
    // The organization is not stored yet when it names itself, so a plain lookup of the parent
    // would find nothing. The answer must still be the 422 of a loop.
    EXPECT_EQ(
        call("POST", "/organizations", organizationCreate("self", "Self", {{"parent_organization_id", "self"}})).status,
        422);

    // A move elsewhere in the tree is fine, and clear_parent_organization makes it top-level.
    EXPECT_EQ(ok("PUT", "/organizations/bottom",
                 organizationUpdate({{"parent_organization_id", "top"}}))["parent_organization_id"],
              "top");
    // The body holds a null parent next to the flag. Null alone would have left bottom under top.
    const Json lifted = ok("PUT", "/organizations/bottom", organizationUpdate({{"clear_parent_organization", true}}));
    EXPECT_EQ(lifted["parent_organization_id"], nullptr);
    // With the chain broken, what was refused above is allowed.
    EXPECT_EQ(ok("PUT", "/organizations/top",
                 organizationUpdate({{"parent_organization_id", "bottom"}}))["parent_organization_id"],
              "bottom");
}

TEST_F(PeopleRoutes, DeletingAnOrganizationLiftsItsChildrenAndFreesItsPeople) {
    made("/organizations", organizationCreate("parent", "Parent"));
    made("/organizations", organizationCreate("child", "Child", {{"parent_organization_id", "parent"}}));
    made("/organizations", organizationCreate("other", "Other"));
    made("/people", personCreate("member", "Member", {{"organization_id", "parent"}, {"role", "Lead"}}));
    made("/people", personCreate("elsewhere", "Elsewhere", {{"organization_id", "other"}}));
    // Taken after the setup, so the changes read from it hold what the deletes write and none of
    // the creates.
    const std::string since = head();

    ASSERT_EQ(call("DELETE", "/organizations/parent").status, 204);
    EXPECT_EQ(call("GET", "/organizations/parent").status, 404);
    EXPECT_EQ(call("DELETE", "/organizations/parent").status, 404);

    const Json child = read("/organizations/child");
    EXPECT_EQ(child["parent_organization_id"], nullptr);
    // The delete writes the child as an edit would, from version 1 to 2, so a client still holding
    // version 1 is stale afterwards.
    EXPECT_EQ(child["version"], 2);
    const Json member = read("/people/member");
    EXPECT_EQ(member["organization_id"], nullptr);
    EXPECT_EQ(member["organization_name"], nullptr);
    // Losing the organization clears the link alone; the role held there stays on the person.
    EXPECT_EQ(member["role"], "Lead");
    EXPECT_EQ(member["version"], 2);
    EXPECT_EQ(read("/people/elsewhere")["organization_id"], "other");

    const Json changes = changesSince(since);
    // An upsert entry is the id alone, not the record. Because whole arrays are compared, "other"
    // and "elsewhere" must be absent, which shows the delete did not write them.
    EXPECT_EQ(changes["organizations"]["upserts"], Json::array({{{"id", "child"}}})) << changes.dump();
    EXPECT_EQ(changes["organizations"]["deletes"], Json::array({{{"id", "parent"}}})) << changes.dump();
    EXPECT_EQ(changes["people"]["upserts"], Json::array({{{"id", "member"}}})) << changes.dump();

    ASSERT_EQ(call("DELETE", "/people/member").status, 204);
    EXPECT_EQ(call("GET", "/people/member").status, 404);
    // Read again from the same cursor, so the entries of the organization's delete are still in
    // range and the person's delete has joined them.
    EXPECT_EQ(changesSince(since)["people"]["deletes"], Json::array({{{"id", "member"}}}));
}

TEST_F(PeopleRoutes, ArchivedRecordsLeaveTheListsUnlessAskedFor) {
    made("/organizations", organizationCreate("kept", "Kept"));
    made("/organizations", organizationCreate("shelved", "Shelved"));
    made("/people", personCreate("ann", "Ann"));
    made("/people", personCreate("bob", "Bob", {{"organization_id", "shelved"}}));

    // kind is used twice, as the path segment and as the key of the array in the list's answer.
    struct Case {
        const char* kind;
        const char* archived;
        std::vector<std::string> active;
        std::vector<std::string> all;
    };
    const Case cases[] = {
        {"organizations", "shelved", {"kept"}, {"kept", "shelved"}},
        {"people", "bob", {"ann"}, {"ann", "bob"}},
    };
    // The version traces the writes: 1 after the create, 2 after the archive, still 2 after
    // archiving again, and 3 after the restore. A repeated archive that counted as a write would
    // make the last check see 4.
    for (const auto& c : cases) {
        const std::string base = std::string("/") + c.kind;
        const std::string item = base + "/" + c.archived;
        const Json archived = ok("POST", item + "/archive", nullptr);
        EXPECT_NE(archived["archived_at"], nullptr) << c.kind;
        EXPECT_EQ(archived["version"], 2) << c.kind;
        // Archiving again keeps the first stamp.
        EXPECT_EQ(ok("POST", item + "/archive", nullptr)["archived_at"], archived["archived_at"]) << c.kind;
        EXPECT_EQ(listedIds(base, c.kind), c.active) << c.kind;
        EXPECT_EQ(listedIds(base + "?include_archived=false", c.kind), c.active) << c.kind;
        EXPECT_EQ(listedIds(base + "?include_archived=true", c.kind), c.all) << c.kind;
        EXPECT_EQ(read(item)["archived_at"], archived["archived_at"]) << c.kind; // still read one by one
        // A value that is neither true nor false is refused rather than taken as the default.
        EXPECT_EQ(call("GET", base + "?include_archived=yes").status, 400) << c.kind;

        const Json restored = ok("POST", item + "/unarchive", nullptr);
        EXPECT_EQ(restored["archived_at"], nullptr) << c.kind;
        EXPECT_EQ(restored["version"], 3) << c.kind;
        EXPECT_EQ(listedIds(base, c.kind), c.all) << c.kind;
    }
    // An archived organization keeps its name on its people.
    ok("POST", "/organizations/shelved/archive", nullptr);
    // Unlike a delete, archiving leaves organization_id on its people, so the name can still be
    // looked up.
    EXPECT_EQ(read("/people/bob")["organization_name"], "Shelved");
}

TEST_F(PeopleRoutes, BadValuesAreRefusedAndStoreNothing) {
    made("/organizations", organizationCreate("acme", "Acme"));
    made("/people", personCreate("ada", "Ada"));
    // A null member means the case checks the status alone.
    struct Case {
        const char* method;
        const char* path;
        Json body;
        int status;
        const char* member;
    };
    // A name counts as missing when it is empty, blank, a lone tab or absent. An update refuses ""
    // for the name although it clears the other texts, and archived_at is no part of an update
    // because the archive routes set it.
    const Case cases[] = {
        {"POST", "/people", personCreate("p1", ""), 400, "name"},
        {"POST", "/people", personCreate("p2", "   "), 400, "name"},
        {"POST", "/people", Json{{"id", "p3"}}, 400, "name"},
        {"POST", "/organizations", organizationCreate("o1", " "), 400, "name"},
        {"PUT", "/people/ada", personUpdate({{"name", ""}}), 400, "name"},
        {"PUT", "/organizations/acme", organizationUpdate({{"name", "\t"}}), 400, "name"},
        {"POST", "/people", personCreate("p4", "Pat", {{"organization_id", "nowhere"}}), 400, "organization_id"},
        {"PUT", "/people/ada", personUpdate({{"organization_id", "nowhere"}}), 400, "organization_id"},
        {"PUT", "/people/ada", personUpdate({{"email", 5}}), 400, nullptr},
        {"PUT", "/people/ada", personUpdate({{"archived_at", "2026-01-01T00:00:00Z"}}), 400, "archived_at"},
        {"PUT", "/organizations/acme", organizationUpdate({{"clear_parent_organization", "yes"}}), 400,
         "clear_parent_organization"},
        {"POST", "/people", personCreate("bad id!", "Pat"), 400, nullptr},
        {"PUT", "/organizations/acme", organizationUpdate({{"parent_organization_id", "nowhere"}}), 400,
         "parent_organization_id"},
    };
    for (const auto& c : cases) {
        const Reply reply = call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.body.dump() << " " << reply.body;
        if (c.member) {
            EXPECT_EQ(reply.json["member"], c.member) << c.body.dump();
        }
    }
    // Archived records are included, so anything a refused create had stored would show up here.
    EXPECT_EQ(listedIds("/people?include_archived=true", "people"), std::vector<std::string>{"ada"});
    EXPECT_EQ(listedIds("/organizations?include_archived=true", "organizations"), std::vector<std::string>{"acme"});
    // Version 1 says more than an unchanged name: even an accepted save of nothing but nulls would
    // have raised it to 2.
    EXPECT_EQ(read("/people/ada")["version"], 1);
    EXPECT_EQ(read("/organizations/acme")["version"], 1);
}

TEST_F(PeopleRoutes, AnotherUsersRecordsAreNotFound) {
    made("/organizations", organizationCreate("acme", "Acme"));
    made("/people", personCreate("ada", "Ada", {{"organization_id", "acme"}}));
    const Account bob = server.signUp();

    struct Case {
        const char* method;
        const char* path;
        Json body;
    };
    // Another account's id gets the same 404 as an id that does not exist, for reads, updates,
    // archiving and deletes alike.
    const Case cases[] = {
        {"GET", "/people/ada", nullptr},
        {"PUT", "/people/ada", personUpdate({{"name", "Mine"}})},
        {"POST", "/people/ada/archive", nullptr},
        {"DELETE", "/people/ada", nullptr},
        {"GET", "/organizations/acme", nullptr},
        {"PUT", "/organizations/acme", organizationUpdate({{"name", "Mine"}})},
        {"POST", "/organizations/acme/unarchive", nullptr},
        {"DELETE", "/organizations/acme", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.path, c.body, &bob).status, 404) << c.method << " " << c.path;
    EXPECT_EQ(call("GET", "/people", nullptr, &bob).json["people"], Json::array());
    EXPECT_EQ(call("GET", "/organizations", nullptr, &bob).json["organizations"], Json::array());
    // Bob cannot file a person under Alice's organization either.
    EXPECT_EQ(call("POST", "/people", personCreate("bobs", "Bob's", {{"organization_id", "acme"}}), &bob).status, 400);
    // Read as alice after bob's rename, archive and delete attempts: the record is still there,
    // with its name and first version.
    EXPECT_EQ(read("/people/ada")["name"], "Ada");
    EXPECT_EQ(read("/people/ada")["version"], 1);
}

} // namespace
} // namespace korvella::server::testing
