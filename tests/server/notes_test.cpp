// Notes made by the client carry the id it chose, so the optimistic copy, a retry and a queued replay are one note.
#include "calendar.h"
#include "database.h"
#include "entity_kinds.h"
#include "live_server.h"
#include "note_plain_text.h"
#include "server_context.h"
#include "time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace korvella::server::testing {
namespace {

// Tests compare this list with the answers as a vector, so the order of the members counts too. A
// member added to the note answer has to be added here at the same position.
const std::vector<std::string> kNoteMembers = {"id",
                                               "title",
                                               "content",
                                               "content_delta",
                                               "area_id",
                                               "project_id",
                                               "is_pinned",
                                               "sort_order",
                                               "created_at",
                                               "updated_at",
                                               "archived_at",
                                               "is_daily_note",
                                               "daily_note_date",
                                               "is_scratch_pad",
                                               "version",
                                               "google_event_id",
                                               "tag_ids"};

std::vector<std::string> membersOf(const Json& record) {
    std::vector<std::string> members;
    for (const auto& [key, value] : record.items())
        members.push_back(key);
    return members;
}

// Turns a day number, as dayOfMillis gives it, into the text the daily note routes take. The zero
// padding matters, since a date such as 2025-3-7 is refused there. Ten characters and the
// terminator fit the buffer.
std::string dayText(std::int64_t days) {
    const CivilDate date = civilFromDays(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Each test gets a server, an empty store and an account of its own, so fixed ids such as "n1" or
// "bare" can be used again from test to test.
class NoteRoutes : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        // A null body is sent as no body at all. The helper only reads the fixture's account,
        // which lets several threads call it at once in the tests that race for the first daily
        // note or pad.
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    // Returns the whole record, not just the id, so callers can compare versions and times later.
    // The status check is an EXPECT because a fatal ASSERT cannot stand in a function returning a
    // value.
    Json made(const std::string& path, const Json& body, const Account* who = nullptr) {
        const Reply reply = call("POST", path, body, who);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json;
    }
    Json note(const std::string& id, const Account* who = nullptr) {
        const Reply reply = call("GET", "/notes/" + id, nullptr, who);
        EXPECT_EQ(reply.status, 200) << id << " " << reply.body;
        return reply.json;
    }
    Json page(const std::string& query) {
        const Reply reply = call("GET", "/notes" + query);
        EXPECT_EQ(reply.status, 200) << query << " " << reply.body;
        return reply.json;
    }
    // Notes written straight into the store, as many as a long-used account holds, in one transaction.
    void seedNotes(const Account& who, int count) {
        ServerContext& ctx = server.app().context();
        const EntityKind& notes = *findEntityKind("notes");
        Transaction tx(ctx.db);
        // The position equals the index, so the list order is known in advance: seed-0 first,
        // seed-1 next, and so on. The paging test relies on this to name the note at an offset.
        for (int i = 0; i < count; ++i)
            ctx.entities.create(who.id, notes,
                                Json{{"id", "seed-" + std::to_string(i)}, {"title", "n"}, {"sort_order", i}});
        tx.commit();
    }
    // The cursor at the end of the account's change log. Taken just before a write and passed as
    // "since", it limits the next sync answer to what that write logged.
    std::string head() { return call("GET", "/sync/changes?since=0").json["next_cursor"]; }
};

TEST(Notes, ACreateWithAClientIdAnswersTheStoredRecordUnderThatId) {
    LiveServer server;
    const Account alice = server.signUp();
    const std::string id = "0f6c2d1e-0000-4000-8000-00000000a001";
    const Json body = {{"id", id},           {"title", "Groceries"},  {"content", "milk"},
                       {"area_id", nullptr}, {"project_id", nullptr}, {"is_pinned", false}};
    const Reply created = server.callJson("POST", "/notes", body, alice.accessToken);
    ASSERT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.json["id"], id);
    EXPECT_EQ(created.json["title"], "Groceries");
    EXPECT_EQ(created.json["content"], "milk");
    EXPECT_EQ(created.json["is_pinned"], false);
    EXPECT_EQ(created.json["version"], 1);
    EXPECT_TRUE(created.json["created_at"].is_string());
    EXPECT_TRUE(created.json["updated_at"].is_string());

    const Reply stored = server.call("GET", "/notes/" + id, "", alice.accessToken);
    ASSERT_EQ(stored.status, 200);
    // The answer to the create has to equal a later read in every member, so a client can adopt it
    // without fetching the note again.
    EXPECT_EQ(stored.json, created.json);

    // The same id again is refused, never a second note.
    EXPECT_EQ(server.callJson("POST", "/notes", body, alice.accessToken).status, 409);
}

TEST_F(NoteRoutes, EveryAnswerIsTheWholeNoteWithItsDefaults) {
    const Json created = made("/notes", {{"id", "bare"}});
    EXPECT_EQ(membersOf(created), kNoteMembers);
    EXPECT_EQ(created["title"], "");
    for (const char* member :
         {"content", "content_delta", "area_id", "project_id", "archived_at", "daily_note_date", "google_event_id"})
        EXPECT_TRUE(created[member].is_null()) << member;
    for (const char* member : {"is_pinned", "is_daily_note", "is_scratch_pad"})
        EXPECT_EQ(created[member], false) << member;
    EXPECT_EQ(created["sort_order"], 0);
    EXPECT_EQ(created["version"], 1);
    // The daily note and the scratch pad do not exist yet, so these reads create them. Their
    // answers must have the full shape on that first read as well.
    for (const char* path : {"/notes/bare", "/notes/daily/2025-03-07", "/notes/scratch-pad"})
        EXPECT_EQ(membersOf(call("GET", path).json), kNoteMembers) << path;
    EXPECT_EQ(membersOf(call("POST", "/notes/bare/pin").json), kNoteMembers);
    EXPECT_EQ(membersOf(page("")["notes"][0]), kNoteMembers);

    // Another user's note is no note at all; a member of the wrong kind is refused.
    const Account bob = server.signUp();
    // Reading uses GET and the two actions use POST. All three answer bob with 404, as if the note
    // did not exist.
    for (const char* path : {"/notes/bare", "/notes/bare/pin", "/notes/bare/archive"})
        EXPECT_EQ(call(path == std::string("/notes/bare") ? "GET" : "POST", path, nullptr, &bob).status, 404) << path;
    // Each body has one fault: a text for a flag, a fraction for a position, two texts that are no
    // date or time, a number for an id, and a member that notes do not have. An unknown member is
    // refused rather than ignored.
    for (const Json& body : {Json{{"is_pinned", "yes"}}, Json{{"sort_order", 1.5}}, Json{{"daily_note_date", "soon"}},
                             Json{{"archived_at", "yesterday"}}, Json{{"project_id", 7}}, Json{{"colour", "red"}}})
        EXPECT_EQ(call("PUT", "/notes/bare", body).status, 400) << body.dump();
    EXPECT_EQ(note("bare")["version"], 2); // the pin above; the refused writes changed nothing
}

TEST_F(NoteRoutes, TheListHoldsEveryNoteByPositionThenCreation) {
    // A second between creations, so creation alone orders them.
    ServerClock& clock = server.app().context().clock;
    // Made first but placed last: position 5 outweighs the earlier creation, since the other notes
    // have the default position 0.
    made("/notes", {{"id", "late"}, {"sort_order", 5}});
    clock.advance(1000);
    made("/notes", {{"id", "second"}});
    clock.advance(1000);
    made("/notes", {{"id", "first"}});
    clock.advance(1000);
    // Archiving is a later write to "second", yet the note keeps its place ahead of "first". The
    // order goes by creation, not by the last change, and archived notes stay in the list.
    call("POST", "/notes/second/archive");
    const std::string daily = call("GET", "/notes/daily/2025-01-02").json["id"];
    clock.advance(1000);
    const std::string pad = call("GET", "/notes/scratch-pad").json["id"];
    std::vector<std::string> ids;
    const Json listed = page("");
    for (const auto& record : listed["notes"])
        ids.push_back(record["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"second", "first", daily, pad, "late"}));
}

TEST_F(NoteRoutes, ManyNotesArePagedByLimitAndOffset) {
    seedNotes(alice, 25000);
    // The client's page size: offsets 0, 10000 and 20000.
    std::vector<std::string> seen;
    std::vector<bool> more;
    // 25,000 notes at 10,000 a page leave 5,000 for the third, so more is announced twice and not
    // on the last page. The set further down proves that no note came twice, and the three
    // positions checked prove that none was skipped before them.
    for (const char* offset : {"0", "10000", "20000"}) {
        const Json p = page(std::string("?limit=10000&offset=") + offset);
        for (const auto& record : p["notes"])
            seen.push_back(record["id"]);
        more.push_back(p["has_more"]);
    }
    EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(seen.size(), 25000u);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 25000u);
    EXPECT_EQ(seen.front(), "seed-0");
    EXPECT_EQ(seen[10000], "seed-10000");
    EXPECT_EQ(seen.back(), "seed-24999");

    // A smaller page walks the same list, the offset advancing by what each page brought.
    std::vector<std::string> walked;
    std::vector<std::size_t> offsets;
    // The next offset is the number of notes read so far. The cap of 10 rounds keeps a has_more
    // that stayed true from looping forever; 7 are expected, six full pages of 4,000 and a last
    // one of 1,000.
    for (bool again = true; again && offsets.size() < 10;) {
        offsets.push_back(walked.size());
        const Json p = page("?limit=4000&offset=" + std::to_string(walked.size()));
        for (const auto& record : p["notes"])
            walked.push_back(record["id"]);
        again = p["has_more"] == true && !p["notes"].empty();
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 4000, 8000, 12000, 16000, 20000, 24000}));
    EXPECT_EQ(walked, seen);

    // No limit, or one past the most a page holds, gives a page of 10,000; past the end, an empty last page.
    EXPECT_EQ(page("")["notes"].size(), 10000u);
    EXPECT_EQ(page("?limit=50000")["notes"].size(), 10000u);
    const Json beyond = page("?offset=30000");
    EXPECT_TRUE(beyond["notes"].empty());
    EXPECT_EQ(beyond["has_more"], false);
    for (const char* query : {"?limit=0", "?limit=-1", "?limit=ten", "?limit=", "?offset=-5", "?offset=1.5"})
        EXPECT_EQ(call("GET", std::string("/notes") + query).status, 400) << query;
}

TEST_F(NoteRoutes, AnUpdateChangesOnlyWhatItNamesAndFilesTheNoteInAProjectOrAnArea) {
    const std::string a1 = made("/areas", {{"name", "Home"}})["id"];
    // The project itself lies in the area. A note filed in this project must still show a null
    // area: the project's area is not copied to the note.
    const std::string p1 = made("/projects", {{"name", "Garden"}, {"area_id", a1}})["id"];
    struct Case {
        const char* name;
        Json start;
        Json update;
        Json expected;
    };
    // A note is filed in a project or in an area, not in both. Setting one clears the other, the
    // project wins when both are sent, and an empty id counts as none. Clearing an unset project
    // is no filing and leaves the area alone.
    const Case cases[] = {
        {"an absent member stays",
         {{"title", "T"}, {"content", "c"}, {"project_id", p1}, {"google_event_id", "g"}},
         {{"title", "New"}},
         {{"title", "New"}, {"content", "c"}, {"project_id", p1}, {"area_id", nullptr}, {"google_event_id", "g"}}},
        {"a null clears",
         {{"title", "T"}, {"google_event_id", "g"}, {"is_pinned", true}},
         {{"title", nullptr}, {"google_event_id", nullptr}, {"is_pinned", nullptr}},
         {{"title", ""}, {"google_event_id", nullptr}, {"is_pinned", false}}},
        {"an empty project is none",
         {{"project_id", p1}},
         {{"project_id", ""}},
         {{"project_id", nullptr}, {"area_id", nullptr}}},
        {"an empty area is none",
         {{"area_id", a1}},
         {{"area_id", ""}},
         {{"area_id", nullptr}, {"project_id", nullptr}}},
        {"a project empties the area",
         {{"area_id", a1}},
         {{"project_id", p1}},
         {{"project_id", p1}, {"area_id", nullptr}}},
        {"an area empties the project",
         {{"project_id", p1}},
         {{"area_id", a1}},
         {{"area_id", a1}, {"project_id", nullptr}}},
        {"the project wins over an area in one body",
         Json::object(),
         {{"area_id", a1}, {"project_id", p1}},
         {{"project_id", p1}, {"area_id", nullptr}}},
        {"leaving the project keeps the area",
         {{"area_id", a1}},
         {{"project_id", nullptr}},
         {{"area_id", a1}, {"project_id", nullptr}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "case-" + std::to_string(++n);
        Json start = c.start;
        start["id"] = id;
        const Json created = made("/notes", start);
        Json update = c.update;
        // A note just created has version 1, so the check passes and the update must lead to
        // version 2, even where it changes both the project and the area.
        update["expected_version"] = 1;
        const Reply updated = call("PUT", "/notes/" + id, update);
        ASSERT_EQ(updated.status, 200) << c.name << " " << updated.body;
        // Compares just the members the row names. The row about absent members therefore lists
        // content, project and google_event_id, to show that they survived an update of the title.
        for (const auto& [member, value] : c.expected.items())
            EXPECT_EQ(updated.json[member], value) << c.name << ": " << member;
        EXPECT_EQ(updated.json["version"], 2) << c.name;
        EXPECT_EQ(note(id), updated.json) << c.name;
        // ISO times of the same form compare correctly as text. Greater or equal is used because
        // both writes can fall in the same millisecond.
        EXPECT_GE(updated.json["updated_at"].get<std::string>(), created["updated_at"].get<std::string>()) << c.name;
    }

    // Every write raises the version by one, PATCH as PUT; a stale version is refused with the note as stored.
    EXPECT_EQ(call("PATCH", "/notes/case-1", {{"title", "again"}, {"expected_version", 2}}).json["version"], 3);
    EXPECT_EQ(call("PUT", "/notes/case-1", {{"title", "more"}}).json["version"], 4);
    // case-1 went from version 2 to 3 with the PATCH and to 4 with the PUT, which sent no expected
    // version and so was not checked. Expecting 3 now is stale; the refusal carries the stored
    // note so that the client can merge without another read.
    const Reply stale = call("PUT", "/notes/case-1", {{"title", "lost"}, {"expected_version", 3}});
    ASSERT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json["current"], note("case-1"));
    EXPECT_EQ(stale.json["current"]["title"], "more");

    // Another user's project is no project to file in.
    const Account bob = server.signUp();
    const std::string foreign = made("/projects", {{"name", "Bob's"}}, &bob)["id"];
    // The foreign project makes the whole write fail, and the version stays at 4.
    EXPECT_EQ(call("PUT", "/notes/case-1", {{"project_id", foreign}}).status, 400);
    EXPECT_EQ(note("case-1")["version"], 4);
}

TEST_F(NoteRoutes, PinFlipsArchiveStampsAndReorderSpacesTheListedNotes) {
    made("/notes", {{"id", "n1"}});
    made("/notes", {{"id", "n2"}});
    made("/notes", {{"id", "n3"}});
    // Pin is a switch, not a setting: the same call pins the first time and unpins the second, and
    // each flip raises the version. n1 is therefore at version 3 when the reorder comes.
    const Reply pinned = call("POST", "/notes/n1/pin");
    ASSERT_EQ(pinned.status, 200);
    EXPECT_EQ(pinned.json["is_pinned"], true);
    EXPECT_EQ(pinned.json["version"], 2);
    const Reply unpinned = call("POST", "/notes/n1/pin");
    EXPECT_EQ(unpinned.json["is_pinned"], false);
    EXPECT_EQ(unpinned.json["version"], 3);

    const Reply archived = call("POST", "/notes/n2/archive");
    ASSERT_EQ(archived.status, 200);
    // 24 characters is the length of a UTC time with milliseconds, such as
    // 2025-03-07T10:00:00.000Z.
    EXPECT_EQ(archived.json["archived_at"].get<std::string>().size(), 24u);
    EXPECT_EQ(archived.json["version"], 2);
    EXPECT_EQ(note("n2"), archived.json);

    // A repeated id counts at its first place, so the second n3 is dropped and the answer lists
    // three notes. Positions are spaced by 1000: 0 for n3, 1000 for n1 and 2000 for n2. Being
    // archived does not keep n2 out.
    const Reply reordered = call("POST", "/notes/reorder", {{"note_ids", {"n3", "n1", "n2", "n3"}}});
    ASSERT_EQ(reordered.status, 200) << reordered.body;
    EXPECT_EQ(reordered.json["note_ids"], Json({"n3", "n1", "n2"}));
    EXPECT_EQ(note("n3")["sort_order"], 0);
    EXPECT_EQ(note("n1")["sort_order"], 1000);
    EXPECT_EQ(note("n2")["sort_order"], 2000);
    // The client holds no answer to adopt, so its versions stay good.
    EXPECT_EQ(note("n1")["version"], 3);

    // An id of another user's note, or of none, moves nothing; a deleted one of the user's is passed over.
    const Account bob = server.signUp();
    made("/notes", {{"id", "bobs"}}, &bob);
    for (const char* stranger : {"bobs", "nowhere"}) {
        // The known ids around the stranger must not be applied either. Had the request been
        // worked through up to the bad id, n1 would stand at 0 instead of 1000.
        const Reply refused = call("POST", "/notes/reorder", {{"note_ids", {"n1", stranger, "n3"}}});
        EXPECT_EQ(refused.status, 400) << stranger;
        EXPECT_EQ(note("n1")["sort_order"], 1000) << stranger;
    }
    EXPECT_EQ(call("POST", "/notes/reorder", {{"note_ids", "n1"}}).status, 400);
    // A deleted note of the user's own is told apart from an unknown id, so a client that has not
    // yet heard of the deletion is not refused. The note takes up no position: n1 gets 0 and n3
    // gets 1000, with no gap for n2.
    ASSERT_EQ(call("DELETE", "/notes/n2").status, 204);
    const Reply passed = call("POST", "/notes/reorder", {{"note_ids", {"n2", "n1", "n3"}}});
    ASSERT_EQ(passed.status, 200) << passed.body;
    EXPECT_EQ(passed.json["note_ids"], Json({"n1", "n3"}));
    EXPECT_EQ(note("n1")["sort_order"], 0);
    EXPECT_EQ(note("n3")["sort_order"], 1000);
}

TEST_F(NoteRoutes, TheContentOfAWriteWithADocumentIsTheDocumentsPlainText) {
    // A heading, a paragraph with a mention, a divider and a list item with a nested item.
    const std::string document = R"({"document":{"type":"page","children":[)"
                                 R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":1}},)"
                                 R"({"type":"paragraph","data":{"delta":[{"insert":"Call "},)"
                                 R"({"insert":"\ufffc","attributes":{"mention":{"type":"person","id":"p1",)"
                                 R"("name":"Ann","triggerType":"at"}}},{"insert":" today"}]}},)"
                                 R"({"type":"divider"},)"
                                 R"({"type":"bulleted_list","data":{"delta":[{"insert":"Milk"}]},"children":[)"
                                 R"({"type":"bulleted_list","data":{"delta":[{"insert":"Oat"}]}}]}]}})";
    struct Case {
        const char* name;
        std::string delta;
        Json content; // null: the content as sent
    };
    // In the first row the mention's placeholder character becomes "@Ann", the divider becomes
    // "---", and the nested item follows its parent on a line of its own without indentation. A
    // null marks a document that cannot be read as blocks, where the content has to stay as the
    // client sent it.
    const Case cases[] = {
        {"a document", document, "Plan\nCall @Ann today\n---\nMilk\nOat"},
        {"the blank document", R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})",
         ""},
        {"not JSON", "Plan, call Ann", nullptr},
        {"an older list of runs", R"([{"insert":"Plan\n"}])", nullptr},
        {"an object without a document", R"({"ops":[{"insert":"Plan"}]})", nullptr},
        {"children that are no list", R"({"document":{"type":"page","children":"Plan"}})", nullptr},
        {"nested past the limit", R"({"document":)" + std::string(70, '[') + std::string(70, ']') + "}", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "doc-" + std::to_string(++n);
        const Json created = made("/notes", {{"id", id}, {"content", "as sent"}, {"content_delta", c.delta}});
        // The document is stored exactly as sent in every row, also where it cannot be read. Just
        // the derived text depends on whether it is readable.
        EXPECT_EQ(created["content"], c.content.is_null() ? Json("as sent") : c.content) << c.name;
        EXPECT_EQ(created["content_delta"], c.delta) << c.name;
        // An update that sends only the document (as the editor does) keeps the old text when it is unreadable.
        call("PUT", "/notes/" + id, {{"content_delta", nullptr}, {"content", "before"}});
        // The write before this one removed the document and set the content to "before", so that
        // text can be told from "as sent" and from the document's own text. A readable document
        // replaces it; an unreadable one leaves it.
        const Json updated = call("PUT", "/notes/" + id, {{"content_delta", c.delta}}).json;
        EXPECT_EQ(updated["content"], c.content.is_null() ? Json("before") : c.content) << c.name;
    }
    // An empty document text is no document: the content stays as sent.
    EXPECT_EQ(made("/notes", {{"content", "kept"}, {"content_delta", ""}})["content"], "kept");

    // A write that empties the document and names no text (the scratch pad's clear) takes the old text along.
    const struct {
        const char* name;
        Json write;
        Json content;
    } emptied[] = {
        {"an empty document text", {{"content_delta", ""}}, ""},
        {"no document", {{"content_delta", nullptr}}, nullptr},
        {"an empty document text beside a text", {{"content_delta", ""}, {"content", "own"}}, "own"},
        {"a title alone", {{"title", "Renamed"}}, "Old text"},
    };
    for (const auto& c : emptied) {
        // The created note takes its content from the document. The next write overrides the text
        // while the document stays, so "Old text" shows whether the write under test kept it. An
        // empty document text leaves an empty content, a null document leaves null, a text sent
        // along wins, and a write that touches neither keeps it.
        const std::string id = made("/notes", {{"content_delta", document}})["id"];
        call("PUT", "/notes/" + id, {{"content", "Old text"}});
        const Json updated = call("PUT", "/notes/" + id, c.write).json;
        EXPECT_EQ(updated["content"], c.content) << c.name;
    }
}

TEST_F(NoteRoutes, APageOfNotesGoesOutUncompressedWhateverTheClientAccepts) {
    seedNotes(alice, 10000);
    // Three ways of accepting compression meet three kinds of answer: a page of 10,000 notes, a
    // single small record and an id that has no note. The rule has to hold for large, small and
    // error answers alike.
    for (const char* accepted : {"br", "gzip", "gzip, deflate, br"})
        for (const char* path : {"/notes?limit=10000", "/notes/scratch-pad", "/notes/none"}) {
            const Reply reply =
                server.call("GET", path, {}, alice.accessToken, httplib::Headers{{"Accept-Encoding", accepted}});
            // A dropped connection would also show no Content-Encoding, so the test first makes
            // sure that an answer came at all.
            EXPECT_NE(reply.status, -1) << path;
            EXPECT_EQ(reply.header("Content-Encoding"), "") << accepted << " " << path;
            EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8") << path;
        }
}

TEST(NotePlainText, FollowsTheClientsPlainTextRule) {
    // Calls the rule on parsed JSON, without a server. The helpers after it wrap runs in a
    // paragraph and blocks in a page, which keeps each row down to the part under test.
    const auto text = [](const std::string& page) { return blockDocumentPlainText(Json::parse(page)); };
    const auto para = [](const std::string& runs) { return R"({"type":"paragraph","data":{"delta":[)" + runs + "]}}"; };
    const auto doc = [](const std::string& children) {
        return R"({"document":{"type":"page","children":[)" + children + "]}}";
    };
    // An empty text and no value mean different things. Empty means the document was read and
    // holds no text; no value means it is not a document of the expected form, and a note keeps
    // its content in that case.
    struct Case {
        const char* name;
        std::string document;
        std::optional<std::string> expected;
    };
    // Blocks are joined by line breaks, so an image without text after "a" still gives "a" and a
    // line break. A mention prints its name behind "@" or "#", or bare for a wiki link; one
    // without a name leaves "@", a tag gets "#" and a priority "!". Stray numbers and empty runs
    // are skipped, but a wrongly typed data, type, mention or name makes the whole document
    // unreadable.
    const Case cases[] = {
        {"two words around a divider",
         doc(para(R"({"insert":"a"})") + R"(,{"type":"divider"},)" + para(R"({"insert":"b"})")), "a\n---\nb"},
        {"a single empty paragraph", doc(para("")), ""},
        {"no page", R"({"document":null})", ""},
        {"no blocks", doc(""), ""},
        {"a last item with a child",
         doc(R"({"type":"bulleted_list","data":{"delta":[{"insert":"p"}]},"children":[)" + para(R"({"insert":"c"})") +
             "]}"),
         "p\nc"},
        {"a divider's children are not read",
         doc(R"({"type":"divider","children":[)" + para(R"({"insert":"hidden"})") + "]}"), "---"},
        {"a block without text still ends its line",
         doc(para(R"({"insert":"a"})") + R"(,{"type":"image","data":{"url":"x"}})"), "a\n"},
        {"embeds by their label",
         doc(para(R"({"insert":"x","attributes":{"mention":{"name":"Roadmap","triggerType":"wikiLink"}}},)"
                  R"({"insert":"x","attributes":{"mention":{"name":"plan","triggerType":"hash"}}},)"
                  R"({"insert":"x","attributes":{"mention":{"id":"1"}}},)"
                  R"({"insert":"x","attributes":{"tag":{"name":"home"}}},)"
                  R"({"insert":"x","attributes":{"priority":{"priority":"high"}}},)"
                  R"({"insert":"bold","attributes":{"bold":true}})")),
         "Roadmap#plan@#home!highbold"},
        {"what is not a run or a block is passed over",
         doc(R"(7,)" + para(R"(3,{"insert":5},{"insert":""},{"insert":"ok"})")), "ok"},
        {"a data that is no object", doc(R"({"type":"paragraph","data":[1]})"), std::nullopt},
        {"a type that is no text", doc(R"({"type":3})"), std::nullopt},
        {"a mention that is no object", doc(para(R"({"insert":"x","attributes":{"mention":"Ann"}})")), std::nullopt},
        {"a mention name that is no text", doc(para(R"({"insert":"x","attributes":{"mention":{"name":1}}})")),
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.document), c.expected) << c.name;
    // This function takes the stored text and has to parse it first, so broken JSON ends in no
    // value instead of an exception. A missing document is no value too, unlike the null document
    // above, which reads as empty.
    EXPECT_EQ(noteDeltaPlainText("{\"document\":"), std::nullopt);
    EXPECT_EQ(noteDeltaPlainText(R"({"other":1})"), std::nullopt);
}

TEST_F(NoteRoutes, TheDailyNoteOfADateIsMadeOnceHoweverManyAsk) {
    // There is no separate create call: the first read of a date makes the note with an empty
    // title and no content, and the second read returns the identical record.
    const Reply first = call("GET", "/notes/daily/2025-03-07");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["is_daily_note"], true);
    EXPECT_EQ(first.json["daily_note_date"], "2025-03-07");
    EXPECT_EQ(first.json["title"], "");
    EXPECT_TRUE(first.json["content"].is_null());
    EXPECT_EQ(call("GET", "/notes/daily/2025-03-07").json, first.json);
    EXPECT_NE(call("GET", "/notes/daily/2025-03-08").json["id"], first.json["id"]);

    // Sized before the threads start, because each thread holds a reference to its own element and
    // writes there. Growing the vector afterwards would leave those references dangling.
    std::vector<Reply> replies(8);
    std::vector<std::thread> threads;
    for (auto& reply : replies)
        threads.emplace_back([this, &reply] { reply = call("GET", "/notes/daily/2024-02-29"); });
    // The threads must have ended before the replies are read. The eight requests race for a date
    // that has no note yet, and they all have to end up with the same id.
    for (auto& thread : threads)
        thread.join();
    for (const auto& reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json["id"], replies[0].json["id"]);
    }
    // Equal ids in the answers would not reveal an extra note left behind by the race, so the
    // whole list is searched as well. Each comparison adds 1 or 0.
    int leapDays = 0;
    const Json listed = page("");
    for (const auto& record : listed["notes"])
        leapDays += record["daily_note_date"] == "2024-02-29";
    EXPECT_EQ(leapDays, 1);

    // Another user has a daily note of their own.
    const Account bob = server.signUp();
    EXPECT_NE(call("GET", "/notes/daily/2025-03-07", nullptr, &bob).json["id"], first.json["id"]);

    // The date must be ten characters in the exact form and name a real day. 2023-02-29 is refused
    // where 2024-02-29 was accepted above, and "+025-03-07" has the right length but a sign in
    // place of a digit.
    for (const char* date : {"2025-02-30", "2023-02-29", "2025-13-01", "2025-00-10", "2025-01-00", "2025-3-7",
                             "20250307", "2025-03-07x", "abcd-ef-gh", "2025-03-07T00:00:00Z", "+025-03-07", "today"})
        EXPECT_EQ(call("GET", std::string("/notes/daily/") + date).status, 400) << date;
}

// Daily notes dated before today are old, today being the user's: at 10:30 UTC it is still yesterday in
// Pago Pago (UTC-11) and already tomorrow in Kiritimati (UTC+14).
TEST(NoteDailyOld, OldMeansBeforeTodayInTheUsersZone) {
    LiveServer server;
    ServerClock& clock = server.app().context().clock;
    const std::int64_t now = clock.nowMillis();
    const std::int64_t today = dayOfMillis(now);
    // Moves the clock to 10:30 UTC on the next day. Aiming at tomorrow keeps the step forward at
    // whatever time the test runs. At that hour the local dates in the zones below span three
    // different days.
    clock.advance((today + 1) * kMillisPerDay + 10 * 3600 * 1000 + 30 * 60 * 1000 - now);
    const std::int64_t utcDay = today + 1;

    // Signs up a new account for each zone, reads the daily notes of four days from two before the
    // UTC day to one after it, which creates them, and returns the dates the server calls old.
    // Without a zone the account keeps its default.
    const auto oldDates = [&server, utcDay](const char* zone) {
        const Account who = server.signUp();
        if (zone) {
            EXPECT_EQ(server.callJson("PATCH", "/users/me", {{"timezone", zone}}, who.accessToken).status, 200);
        }
        for (int shift = -2; shift <= 1; ++shift)
            server.call("GET", "/notes/daily/" + dayText(utcDay + shift), "", who.accessToken);
        const Reply old = server.call("GET", "/notes/daily-old", "", who.accessToken);
        EXPECT_EQ(old.status, 200) << old.body;
        std::vector<std::string> dates;
        for (const auto& note : old.json) {
            EXPECT_EQ(note["is_daily_note"], true);
            dates.push_back(note["daily_note_date"]);
        }
        return dates;
    };
    // The default account counts in UTC here: the two earlier days are old, today and tomorrow are
    // not. In Pago Pago today is the UTC day minus 1, which leaves one old date; in Kiritimati it
    // is the UTC day plus 1, which makes three. Berlin is still on the UTC day at this hour.
    EXPECT_EQ(oldDates(nullptr), (std::vector<std::string>{dayText(utcDay - 2), dayText(utcDay - 1)}));
    EXPECT_EQ(oldDates("Pacific/Pago_Pago"), (std::vector<std::string>{dayText(utcDay - 2)}));
    EXPECT_EQ(oldDates("Pacific/Kiritimati"),
              (std::vector<std::string>{dayText(utcDay - 2), dayText(utcDay - 1), dayText(utcDay)}));
    EXPECT_EQ(oldDates("Europe/Berlin"), (std::vector<std::string>{dayText(utcDay - 2), dayText(utcDay - 1)}));

    // Once converted, a daily note is no longer listed.
    const Account carol = server.signUp();
    const Json yesterday = server.call("GET", "/notes/daily/" + dayText(utcDay - 1), "", carol.accessToken).json;
    // The note keeps its date when the flag is cleared, as nothing else is sent; it leaves the
    // listing because it no longer counts as a daily note.
    server.callJson("PUT", "/notes/" + yesterday["id"].get<std::string>(), {{"is_daily_note", false}},
                    carol.accessToken);
    EXPECT_EQ(server.call("GET", "/notes/daily-old", "", carol.accessToken).json, Json::array());
}

TEST_F(NoteRoutes, AConvertedDailyNoteGoesWhereTheUserFilesThem) {
    const std::string area = made("/areas", {{"name", "Journal"}})["id"];
    const std::string project = made("/projects", {{"name", "Log"}})["id"];
    // An area that existed and was deleted, next to a project that exists but belongs to bob. A
    // destination may point to either by the time a note is converted.
    const std::string gone = made("/areas", {{"name", "Old"}})["id"];
    ASSERT_EQ(call("DELETE", "/areas/" + gone).status, 204);
    const Account bob = server.signUp();
    const std::string foreign = made("/projects", {{"name", "Bob's"}}, &bob)["id"];
    struct Case {
        Json destination; // null: never chosen
        Json area;
        Json project;
    };
    // A destination that is unset, deleted, foreign, without an id, unknown or no text at all must
    // not block the conversion. The note is converted all the same and ends up in neither an area
    // nor a project.
    const Case cases[] = {
        {nullptr, nullptr, nullptr},
        {"inbox", nullptr, nullptr},
        {"area:" + area, area, nullptr},
        {"project:" + project, nullptr, project},
        {"area:" + gone, nullptr, nullptr},
        {"project:" + foreign, nullptr, nullptr},
        {"project:", nullptr, nullptr},
        {"somewhere", nullptr, nullptr},
        {42, nullptr, nullptr},
    };
    int day = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(call("PUT", "/users/me/preferences", {{"daily_note_destination", c.destination}}).status, 200);
        // Each row uses a date of its own, so that it starts from a new daily note at version 1.
        // The date is padded by hand: day 1 gives 2024-01-01.
        ++day;
        const Json daily =
            call("GET", "/notes/daily/2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day)).json;
        const Reply converted = call("PUT", "/notes/" + daily["id"].get<std::string>(),
                                     {{"is_daily_note", false}, {"expected_version", 1}});
        ASSERT_EQ(converted.status, 200) << c.destination << " " << converted.body;
        EXPECT_EQ(converted.json["is_daily_note"], false) << c.destination;
        EXPECT_EQ(converted.json["area_id"], c.area) << c.destination;
        EXPECT_EQ(converted.json["project_id"], c.project) << c.destination;
        // Clearing the flag and filing the note are one write, so the version goes up by one, from
        // 1 to 2.
        EXPECT_EQ(converted.json["version"], 2) << c.destination;
    }

    // Filed already, or not a daily note at all: the destination does not apply.
    call("PUT", "/users/me/preferences", {{"daily_note_destination", "area:" + area}});
    const Json daily = call("GET", "/notes/daily/2024-02-01").json;
    // The update names a project itself while the preference points to the area. The explicit
    // choice wins, and the area stays empty instead of being filled from the preference.
    const Json filed =
        call("PUT", "/notes/" + daily["id"].get<std::string>(), {{"is_daily_note", false}, {"project_id", project}})
            .json;
    EXPECT_EQ(filed["project_id"], project);
    EXPECT_EQ(filed["area_id"], nullptr);
    made("/notes", {{"id", "plain"}});
    // The flag was false before, so this is no conversion and the plain note is not moved to the
    // preferred area.
    EXPECT_EQ(call("PUT", "/notes/plain", {{"is_daily_note", false}}).json["area_id"], nullptr);
}

TEST_F(NoteRoutes, PreferencesKeepTheNoteKeysAsWritten) {
    // The destination names a project that does not exist, and one key ends in a project's id.
    // Both are kept as written; whether the target exists matters when a note is converted, not
    // here.
    const Json written = {{"daily_note_enabled", false},
                          {"daily_note_destination", "project:p1"},
                          {"list_note_sort_notes", "alphabetical"},
                          {"list_note_sort_project_p1", "dateCreatedAsc"}};
    ASSERT_EQ(call("PUT", "/users/me/preferences", written).status, 200);
    // Sends one key of the four. The others must survive, so this PUT merges into the stored
    // preferences and does not replace them.
    ASSERT_EQ(call("PUT", "/users/me/preferences", {{"daily_note_enabled", true}}).status, 200);
    const Json stored = call("GET", "/users/me/preferences").json;
    EXPECT_EQ(stored["daily_note_enabled"], true);
    for (const char* key : {"daily_note_destination", "list_note_sort_notes", "list_note_sort_project_p1"})
        EXPECT_EQ(stored[key], written[key]) << key;
}

TEST_F(NoteRoutes, TheScratchPadIsOneNoteHoweverManyAskFirst) {
    // As with the daily notes, the replies are allotted before the threads start, so that each
    // thread writes to an element that does not move.
    std::vector<Reply> replies(8);
    std::vector<std::thread> threads;
    for (auto& reply : replies)
        threads.emplace_back([this, &reply] { reply = call("GET", "/notes/scratch-pad"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json["id"], replies[0].json["id"]);
    }
    EXPECT_EQ(replies[0].json["is_scratch_pad"], true);
    EXPECT_EQ(replies[0].json["title"], "Scratch Pad");
    const Json notes = page("")["notes"];
    // Counts the notes in the list, which also catches a second pad made during the race and then
    // not returned by any answer.
    ASSERT_EQ(notes.size(), 1u);

    // Written like any note, and still the one pad afterwards.
    const std::string id = replies[0].json["id"];
    // Expecting version 1 succeeds just if the seven other requests of the race did not write to
    // the pad again after it was made.
    const Json saved = call("PUT", "/notes/" + id,
                            {{"content_delta", R"({"document":{"type":"page","children":[{"type":"paragraph",)"
                                               R"("data":{"delta":[{"insert":"jot"}]}}]}})"},
                             {"expected_version", 1}})
                           .json;
    EXPECT_EQ(saved["content"], "jot");
    EXPECT_EQ(call("GET", "/notes/scratch-pad").json, saved);
    const Account bob = server.signUp();
    EXPECT_NE(call("GET", "/notes/scratch-pad", nullptr, &bob).json["id"], id);
}

TEST_F(NoteRoutes, EveryWriteIsLoggedUnderNotes) {
    made("/notes", {{"id", "seed"}});
    made("/notes", {{"id", "doomed"}});
    struct Case {
        const char* method;
        const char* path;
        Json body;
        const char* id; // null: the answer's id
        bool removed;
    };
    // The rows build on each other. "fresh" from the first row is needed by the reorder, where it
    // stays at 0 while "seed" moves to 1000, so "seed" is the note looked for. The two reads at
    // the end count as writes because they create their note.
    const Case cases[] = {
        {"POST", "/notes", {{"id", "fresh"}}, "fresh", false},
        {"PUT", "/notes/seed", {{"title", "t"}}, "seed", false},
        {"PATCH", "/notes/seed", {{"title", "u"}}, "seed", false},
        {"POST", "/notes/seed/pin", nullptr, "seed", false},
        {"POST", "/notes/seed/archive", nullptr, "seed", false},
        {"POST", "/notes/reorder", {{"note_ids", {"fresh", "seed"}}}, "seed", false},
        {"DELETE", "/notes/doomed", nullptr, "doomed", true},
        {"GET", "/notes/daily/2025-05-05", nullptr, nullptr, false},
        {"GET", "/notes/scratch-pad", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        const std::string since = head();
        const Reply reply = call(c.method, c.path, c.body);
        ASSERT_LT(reply.status, 300) << c.method << " " << c.path << " " << reply.body;
        // The daily note and the pad get their ids from the server, so there the id is taken from
        // the answer.
        const Json id = c.id ? Json(c.id) : reply.json["id"];
        const Json changes = call("GET", "/sync/changes?since=" + since).json["changes"];
        ASSERT_TRUE(changes.contains("notes")) << c.method << " " << c.path << " " << changes.dump();
        // Only the notes collection may appear, so a note write must not log a change to another
        // kind of record along with it.
        EXPECT_EQ(changes.size(), 1u) << c.path;
        const Json& listed = changes["notes"][c.removed ? "deletes" : "upserts"];
        // An entry in the log is an object holding the id and nothing more, so the client fetches
        // the note itself. Other notes may be listed beside the expected one.
        EXPECT_NE(std::find(listed.begin(), listed.end(), Json{{"id", id}}), listed.end())
            << c.method << " " << c.path << " " << changes.dump();
    }
    // Reading a daily note or the pad that exists writes nothing.
    const std::string since = head();
    call("GET", "/notes/daily/2025-05-05");
    call("GET", "/notes/scratch-pad");
    EXPECT_TRUE(call("GET", "/sync/changes?since=" + since).json["changes"].empty());
}

TEST_F(NoteRoutes, DailyNotesAndThePadTravelThroughAnExport) {
    const std::string daily = call("GET", "/notes/daily/2025-04-01").json["id"];
    const std::string pad = call("GET", "/notes/scratch-pad").json["id"];
    const Reply exported = call("GET", "/users/me/export");
    ASSERT_EQ(exported.status, 200);
    std::set<std::string> flags;
    // The flags are read with a default of false, so an export that left them out would fail at
    // the comparison below rather than here. A set makes the order of the exported notes
    // irrelevant.
    for (const auto& record : exported.json["notes"]) {
        if (record["id"] == daily && record.value("is_daily_note", false))
            flags.insert("daily");
        if (record["id"] == pad && record.value("is_scratch_pad", false))
            flags.insert("pad");
    }
    EXPECT_EQ(flags, (std::set<std::string>{"daily", "pad"}));

    // Brought into another account, they are that account's daily note and pad.
    const Account bob = server.signUp();
    // The export's text is passed on unchanged, so the import has to accept exactly what the
    // export writes.
    const Reply imported = server.call("POST", "/users/me/import", exported.body, bob.accessToken);
    ASSERT_EQ(imported.status, 200) << imported.body;
    const Json bobsDaily = call("GET", "/notes/daily/2025-04-01", nullptr, &bob).json;
    EXPECT_EQ(bobsDaily["is_daily_note"], true);
    const Json bobsPad = call("GET", "/notes/scratch-pad", nullptr, &bob).json;
    EXPECT_EQ(bobsPad["is_scratch_pad"], true);
    const Json bobsNotes = call("GET", "/notes", nullptr, &bob).json["notes"];
    // Two notes in total prove that the reads above found the imported ones. If the import had
    // lost the flags or the date, those reads would have created new notes next to the imported
    // ones and the count would be higher.
    ASSERT_EQ(bobsNotes.size(), 2u);
    for (const auto& record : bobsNotes)
        EXPECT_TRUE(record["id"] == bobsDaily["id"] || record["id"] == bobsPad["id"]) << record.dump();

    // A removed account takes its notes with it.
    ASSERT_EQ(call("DELETE", "/users/me", {{"password", alice.password}}).status, 200);
    ServerContext& ctx = server.app().context();
    // The server is still running, so its database lock is held while the test queries the same
    // connection. The count goes over all of alice's entities, not just her notes.
    auto guard = ctx.db.lock();
    auto left = ctx.db.prepare("SELECT COUNT(*) FROM entities WHERE user_id = ?");
    left.bind(1, alice.id);
    // COUNT returns one row even when nothing matches, so the step has to succeed before the
    // number can be read.
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.integer(0), 0);
}

// ---- versions -----------------------------------------------------------------------------------

std::string noteParagraphs(const std::string& text) {
    // The text is placed into the JSON without escaping, so callers must pass plain words: a quote
    // or a backslash would break the document.
    return R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")" + text +
           R"("}]}}]}})";
}

// What the client's strict readers need of every row and detail: text ids and titles ("" when untitled), a
// number version, a text source and an ISO 8601 time.
void expectReadableVersion(const Json& row, const std::vector<std::string>& members) {
    EXPECT_EQ(membersOf(row), members) << row.dump();
    EXPECT_TRUE(row["id"].is_string()) << row.dump();
    EXPECT_TRUE(row["version"].is_number_integer()) << row.dump();
    EXPECT_TRUE(row["title"].is_string()) << row.dump();
    EXPECT_TRUE(row["change_source"].is_string()) << row.dump();
    // The kind is tested first, and the text is taken and parsed only if it is a string; otherwise
    // taking it would throw and end the test without naming the row.
    EXPECT_TRUE(row["created_at"].is_string() && parseIsoInstant(row["created_at"].get<std::string>())) << row.dump();
}

// A row of the list leaves out the document, which comes with the detail of a single version. The
// order of the members is compared as well.
const std::vector<std::string> kNoteVersionRow = {"id", "version", "title", "change_source", "created_at"};
const std::vector<std::string> kNoteVersionDetail = {"id",        "version", "title", "content_delta", "change_source",
                                                     "created_at"};

TEST_F(NoteRoutes, AnEditKeepsTheStateItReplacesAndARestoreTakesItBack) {
    made("/notes", {{"id", "plan"}, {"title", "First"}, {"content_delta", noteParagraphs("one")}});
    // Creating keeps no version; this first edit does, storing "First" with "one" from version 1.
    // The pin raises the note to version 3 and the unchanged title to 4, both without keeping
    // anything. The last edit then stores "Second" with "two" as version 4 and leaves the note at
    // 5.
    call("PUT", "/notes/plan", {{"title", "Second"}, {"content_delta", noteParagraphs("two")}});
    call("POST", "/notes/plan/pin");                                        // not content: nothing kept
    call("PUT", "/notes/plan", {{"title", "Second"}, {"is_pinned", true}}); // the same title: nothing kept
    call("PUT", "/notes/plan", {{"content_delta", noteParagraphs("three")}});
    EXPECT_EQ(note("plan")["version"], 5);

    const Json list = call("GET", "/notes/plan/versions").json;
    ASSERT_EQ(list.size(), 2u) << list.dump();
    for (const Json& row : list)
        expectReadableVersion(row, kNoteVersionRow);
    // The newest kept state comes first. Each row carries the title and version number of the
    // state that was replaced, not of the edit that replaced it.
    EXPECT_EQ(list[0]["title"], "Second");
    EXPECT_EQ(list[0]["version"], 4);
    EXPECT_EQ(list[1]["title"], "First");
    EXPECT_EQ(list[1]["version"], 1);
    EXPECT_EQ(list[0]["change_source"], "user");

    const std::string first = list[1]["id"];
    const Json detail = call("GET", "/notes/plan/versions/" + first).json;
    expectReadableVersion(detail, kNoteVersionDetail);
    EXPECT_EQ(detail["id"], first);
    EXPECT_EQ(detail["content_delta"], noteParagraphs("one"));

    const std::string since = head();
    // A restore is an ordinary write that moves forward: the old title and document come back
    // under version 6, and the content follows the document. It is logged for sync like any other
    // edit.
    const Reply restored = call("POST", "/notes/plan/versions/" + first + "/restore");
    ASSERT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(membersOf(restored.json), kNoteMembers);
    EXPECT_EQ(restored.json["title"], "First");
    EXPECT_EQ(restored.json["content_delta"], noteParagraphs("one"));
    EXPECT_EQ(restored.json["content"], "one");
    EXPECT_EQ(restored.json["is_pinned"], true); // not part of a version
    EXPECT_EQ(restored.json["version"], 6);
    EXPECT_EQ(note("plan"), restored.json);
    const Json changes = call("GET", "/sync/changes?since=" + since).json["changes"];
    EXPECT_EQ(changes["notes"]["upserts"], Json::array({Json{{"id", "plan"}}})) << changes.dump();

    // The state before the restore comes first, so the restore can be taken back in turn.
    const Json after = call("GET", "/notes/plan/versions").json;
    ASSERT_EQ(after.size(), 3u);
    // The restore kept the state it replaced, "Second" with "three" at version 5. Restoring that
    // entry would undo the restore.
    EXPECT_EQ(after[0]["version"], 5);
    const Json undone = call("GET", "/notes/plan/versions/" + std::string(after[0]["id"])).json;
    EXPECT_EQ(undone["title"], "Second");
    EXPECT_EQ(undone["content_delta"], noteParagraphs("three"));
}

TEST_F(NoteRoutes, AnUntitledNotesVersionsCarryAnEmptyTitleAndNoContent) {
    made("/notes", {{"id", "bare"}});
    // The state kept here is the bare note, whose title was not given and whose document is null.
    // The readers need a text title, so it is listed as an empty one, and restoring it must bring
    // back the empty title.
    call("PUT", "/notes/bare", {{"title", "Named"}});
    const Json list = call("GET", "/notes/bare/versions").json;
    ASSERT_EQ(list.size(), 1u);
    expectReadableVersion(list[0], kNoteVersionRow);
    EXPECT_EQ(list[0]["title"], "");
    const Json detail = call("GET", "/notes/bare/versions/" + std::string(list[0]["id"])).json;
    expectReadableVersion(detail, kNoteVersionDetail);
    EXPECT_EQ(detail["content_delta"], nullptr);
    EXPECT_EQ(call("POST", "/notes/bare/versions/" + std::string(list[0]["id"]) + "/restore").json["title"], "");
}

TEST_F(NoteRoutes, VersionsAnswerOnlyForTheirOwnNoteAndUser) {
    made("/notes", {{"id", "mine"}, {"title", "a"}});
    call("PUT", "/notes/mine", {{"title", "b"}});
    made("/notes", {{"id", "other"}, {"title", "x"}});
    const std::string version = call("GET", "/notes/mine/versions").json[0]["id"];
    const Account bob = server.signUp();
    struct Case {
        const char* method;
        std::string path;
        const Account* who;
    };
    // The first three rows use bob against alice's note. The others use alice with a version that
    // belongs to another of her notes, with an unknown version, and with a note that does not
    // exist. A version therefore has to match both the note in the path and the user.
    const Case cases[] = {
        {"GET", "/notes/mine/versions", &bob},
        {"GET", "/notes/mine/versions/" + version, &bob},
        {"POST", "/notes/mine/versions/" + version + "/restore", &bob},
        {"GET", "/notes/other/versions/" + version, nullptr}, // another note's version
        {"POST", "/notes/other/versions/" + version + "/restore", nullptr},
        {"GET", "/notes/mine/versions/nope", nullptr},
        {"POST", "/notes/mine/versions/nope/restore", nullptr},
        {"GET", "/notes/gone/versions", nullptr},
    };
    for (const auto& c : cases) {
        const Reply reply = call(c.method, c.path, nullptr, c.who);
        EXPECT_EQ(reply.status, 404) << c.method << " " << c.path << " " << reply.body;
    }
    // None of the refused restores may have written anything, so both titles are unchanged.
    EXPECT_EQ(note("mine")["title"], "b");
    EXPECT_EQ(note("other")["title"], "x");
    // The version is valid and alice's own, so the 400 comes from the body: it may be left out, as
    // in the other restores, but an array is refused.
    EXPECT_EQ(call("POST", "/notes/mine/versions/" + version + "/restore", Json::array()).status, 400);

    // A removed account takes its note versions with it.
    ASSERT_EQ(call("DELETE", "/users/me", {{"password", alice.password}}).status, 200);
    ServerContext& ctx = server.app().context();
    auto guard = ctx.db.lock();
    // Versions live in a table of their own, so deleting the account has to clear it separately
    // from the entities checked in the export test.
    auto left = ctx.db.prepare("SELECT COUNT(*) FROM note_versions WHERE user_id = ?");
    left.bind(1, alice.id);
    ASSERT_TRUE(left.step());
    EXPECT_EQ(left.integer(0), 0);
}

} // namespace
} // namespace korvella::server::testing

namespace korvella::server::testing {
namespace {

// A note's tags: the whole set in the order given, only the user's own tags, carried by every note answer.
TEST_F(NoteRoutes, ANotesTagsAreItsWholeSetAndEveryNoteAnswerCarriesThem) {
    for (const char* id : {"tag-a", "tag-b"})
        made("/tags", {{"id", id}, {"name", id}});
    const std::string id = made("/notes", {{"title", "Tagged"}})["id"];
    EXPECT_EQ(note(id)["tag_ids"], Json::array());

    // The order sent is the order kept: "tag-b" stays in front of "tag-a". The unknown id does not
    // make the request fail, unlike an unknown id in a reorder of notes.
    const Reply set = call("PUT", "/tags/note/" + id, {{"tag_ids", {"tag-b", "tag-none", "tag-a", "tag-b"}}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.json["tag_ids"], Json::array({"tag-b", "tag-a"})) << "unknown ids dropped, repeats kept once";
    EXPECT_EQ(call("GET", "/tags/note/" + id).json["tag_ids"], Json::array({"tag-b", "tag-a"}));
    EXPECT_EQ(note(id)["tag_ids"], Json::array({"tag-b", "tag-a"}));
    EXPECT_EQ(page("")["notes"][0]["tag_ids"], Json::array({"tag-b", "tag-a"}));
    // The list replaces the whole set, so an empty one removes every tag. Leaving the list out is
    // a different matter and is refused below.
    EXPECT_EQ(call("PUT", "/tags/note/" + id, {{"tag_ids", Json::array()}}).json["tag_ids"], Json::array());

    struct Refused {
        const char* what;
        std::string path;
        Json body;
        int status;
    };
    const Account bob = server.signUp();
    // The first three rows have a body of the wrong form and are refused with 400 on a note that
    // exists. The last has a valid body, so its 404 comes from the missing note.
    const std::vector<Refused> refused = {
        {"no list", "/tags/note/" + id, Json::object(), 400},
        {"a list of another kind", "/tags/note/" + id, {{"tag_ids", "tag-a"}}, 400},
        {"an id that is not text", "/tags/note/" + id, {{"tag_ids", {1}}}, 400},
        {"a note nobody has", "/tags/note/missing", {{"tag_ids", Json::array()}}, 404},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(call("PUT", r.path, r.body).status, r.status) << r.what;
    EXPECT_EQ(call("PUT", "/tags/note/" + id, {{"tag_ids", Json::array()}}, &bob).status, 404)
        << "another user's note answers as none";
    EXPECT_EQ(call("GET", "/tags/note/" + id, nullptr, &bob).status, 404);
}

} // namespace
} // namespace korvella::server::testing
