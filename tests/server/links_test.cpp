// Links between items over their routes: manual links, structure, mentions, names and aliases found in text,
// shared title words, judgements that outlive recomputation, aliases, and paths that must not reach elsewhere.
#include "link_engine.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

using link_text::Parenthetical;

// ---- The text rules on their own ----

TEST(LinkText, TitleWordsKeepOnlyTheWordsThatCanTieItemsTogether) {
    struct Case {
        const char* title;
        std::vector<std::string> words;
    };
    // Words come back in lower case, in order of first appearance and without repeats. "Fix the
    // car and the bike" loses "the" and "and", "Q3 2026 plan" loses both tokens with digits, and
    // three spellings of "budget" leave one word. The accented letter stays part of its word.
    const Case cases[] = {
        {"Quarterly budget review", {"quarterly", "budget", "review"}},
        {"Fix the car and the bike", {"fix", "car", "bike"}},
        {"Q3 2026 plan", {"plan"}},
        {"Budget, BUDGET; budget!", {"budget"}},
        {"Café opening", {"café", "opening"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_text::titleWords(c.title), c.words) << c.title;
}

TEST(LinkText, ParentheticalsFindTheNicknameAfterAName) {
    struct Case {
        std::string text;
        // One word list per parenthetical found, in step with inside, so both have the same
        // length.
        std::vector<std::vector<std::string>> before;
        std::vector<std::string> inside;
    };
    // In the second text the blanks inside the brackets are trimmed, and the words before
    // "(Bobby)" start after the previous closing bracket, which gives "and", "bob", "stone" and
    // not Ann's name again. The words before are in lower case while the nickname keeps its
    // spelling.
    const Case cases[] = {
        {"Met Ann Lee (Annie) today", {{"met", "ann", "lee"}}, {"Annie"}},
        {"Ann Lee ( Annie  ) and Bob Stone (Bobby)", {{"ann", "lee"}, {"and", "bob", "stone"}}, {"Annie", "Bobby"}},
        // The name keeps to its own line.
        {"Plan\nAnn Lee (Annie)", {{"ann", "lee"}}, {"Annie"}},
        // Not a nickname: nothing before it, no letters in it, a word glued on, too long, never closed.
        {"(Annie) came", {}, {}},
        {"Ann Lee (2024)", {}, {}},
        {"Ann Lee-(Annie)", {}, {}},
        {"Ann Lee (" + std::string(61, 'a') + ")", {}, {}},
        {"Ann Lee (Annie", {}, {}},
    };
    // The results are split into two plain vectors so that gtest can compare and print them.
    for (const auto& c : cases) {
        const auto found = link_text::parentheticals(c.text);
        std::vector<std::vector<std::string>> before;
        std::vector<std::string> inside;
        for (const Parenthetical& p : found) {
            before.push_back(p.before);
            inside.push_back(p.inside);
        }
        EXPECT_EQ(before, c.before) << c.text;
        EXPECT_EQ(inside, c.inside) << c.text;
    }
}

TEST(LinkText, RelationshipIdsDependOnlyOnTheEndsAndTheRelation) {
    const auto id = [](const char* s, const char* t, const char* relation) {
        return link_text::relationshipId("note", s, "person", t, relation);
    };
    // The same input must give the same id each time. Feedback is addressed by this id, so a
    // judgement could not be found again after a recomputation if the id changed.
    EXPECT_EQ(id("n1", "p1", "references"), id("n1", "p1", "references"));
    EXPECT_NE(id("n1", "p1", "references"), id("n1", "p1", "mentioned_in"));
    EXPECT_NE(id("n1", "p1", "references"), id("n1", "p2", "references"));
    // A relation with a direction keeps it; one without gives one id for both orders.
    EXPECT_NE(link_text::relationshipId("task", "a", "task", "b", "references"),
              link_text::relationshipId("task", "b", "task", "a", "references"));
    // similar_to has no direction, so the ends are interchangeable and the pair appears as one
    // relationship from whichever item it is read.
    EXPECT_EQ(link_text::relationshipId("task", "a", "task", "b", "similar_to"),
              link_text::relationshipId("task", "b", "task", "a", "similar_to"));
    // Ids travel in paths: letters, digits and "_" only.
    EXPECT_EQ(id("n1", "p1", "references").find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string::npos);
}

TEST(LinkText, SnippetsKeepToTheLineAndCutOnCharacterBoundaries) {
    // The arguments are byte offsets with the end excluded: "Plan" and its line break take 5
    // bytes, "Call " 5 more, so "Ann" is 10 to 13. The line is short, so it comes back whole and
    // without an ellipsis.
    EXPECT_EQ(link_text::snippetAround("Plan\nCall Ann today\nMilk", 10, 13), "Call Ann today");
    // 80 characters of two bytes make 160 bytes on each side, enough to force a cut at both ends.
    // With two-byte characters, a cut at an arbitrary byte could split one.
    std::string wide;
    for (int i = 0; i < 80; ++i)
        wide += "\u00e9";
    const std::string text = wide + " Ann " + wide;
    // The name starts one byte after the first run, behind the space, and ends three bytes later.
    const std::string around = link_text::snippetAround(text, wide.size() + 1, wide.size() + 4);
    // rfind with position 0 only looks at the start, so this tests for a leading ellipsis. It is
    // an ASSERT because the byte positions below count from it.
    ASSERT_EQ(around.rfind("\u2026", 0), 0u) << around;
    // The ellipsis takes three bytes in UTF-8. So index 3 is the first byte of the text after the
    // leading one, and size minus 4 the last byte before the closing one.
    EXPECT_EQ(around.substr(around.size() - 3), "\u2026");
    EXPECT_NE(around.find("Ann"), std::string::npos);
    // Each cut lands before a whole character: what follows the ellipsis starts one.
    EXPECT_EQ(static_cast<unsigned char>(around[3]), 0xC3) << around;
    // The cast matters: where char is signed, the byte 0xA9 would compare as a negative number.
    // 0xA9 is the second byte of the accented letter, so the last character before the ellipsis is
    // whole.
    EXPECT_EQ(static_cast<unsigned char>(around[around.size() - 4]), 0xA9) << around;
}

// ---- Over the routes ----

const std::vector<std::string> kLinkedEntityKeys = {"id",
                                                    "entity_type",
                                                    "entity_id",
                                                    "canonical_id",
                                                    "stack_count",
                                                    "title",
                                                    "link_type",
                                                    "context_snippet",
                                                    "is_completed",
                                                    "source_kind",
                                                    "relation_type",
                                                    "weight",
                                                    "relationship_state",
                                                    "feedback_verdict",
                                                    "explanation"};
// Backlink rows name things differently from entity rows: link_id instead of id, snippet instead
// of context_snippet, source_type and source_id for the other end. The order is part of the check.
const std::vector<std::string> kBacklinkKeys = {
    "link_id",         "source_type", "source_id",     "canonical_id", "stack_count",        "title",
    "link_type",       "snippet",     "relation_type", "source_kind",  "relationship_state", "feedback_verdict",
    "link_created_at", "explanation"};

// Keeps the order in which the members arrive, so a comparison with the lists above fails on a
// missing, an extra or a moved key.
std::vector<std::string> memberKeys(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    return keys;
}

// Every row as the client's strict readers take it.
void expectReadable(const Json& rows, const std::vector<std::string>& keys, const std::string& where) {
    // ASSERT_TRUE leaves this function alone. The calling test continues, but the loop below is
    // spared a value that has no rows.
    ASSERT_TRUE(rows.is_array()) << where << " " << rows.dump();
    for (const auto& row : rows) {
        EXPECT_EQ(memberKeys(row), keys) << where << " " << row.dump();
        const auto& state = row["relationship_state"];
        EXPECT_TRUE(state == "established" || state == "inferred") << where << " " << row.dump();
        // "rejected" is not accepted here. Every list read through the fixture's helpers therefore
        // also checks that no rejected relationship is shown.
        const auto& verdict = row["feedback_verdict"];
        EXPECT_TRUE(verdict.is_null() || verdict == "confirmed") << where << " " << row.dump();
    }
}

// Builds the editor's document with one paragraph whose delta has three inserts. The mention
// inserts just "@", and the name sits in its attributes, so a reader that joins the inserts alone
// would get "Call @ about the venue".
std::string editorDocument(const std::string& before, const std::string& kind, const std::string& id,
                           const std::string& name, const std::string& after) {
    const Json mention = {{"type", kind}, {"id", id}, {"name", name}, {"triggerType", "at"}};
    const Json delta =
        Json::array({Json{{"insert", before}}, Json{{"insert", "@"}, {"attributes", {{"mention", mention}}}},
                     Json{{"insert", after}}});
    // Returned as serialized text, because the notes route gets content_delta here as a JSON
    // string and not as a nested object.
    return Json{
        {"document",
         {{"type", "page"}, {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", delta}}}}})}}}}
        .dump();
}

// One server with two accounts: alice acts by default, and bob is there to show what another user
// may not see or change. The list helpers check the shape of each row as they read, so a test gets
// these checks with every read. For answers other than success a test uses call directly.
class LinkRoutes : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();

    // who is a pointer so that it can default to nobody, which means alice. A null body is sent as
    // an empty one.
    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const Account* who = nullptr) {
        return server.call(method, path, body.is_null() ? std::string() : body.dump(),
                           (who ? *who : alice).accessToken);
    }
    // A reply without an id gives an empty string, and the failed status check does not stop the
    // test, so a later request with that id fails too.
    std::string made(const std::string& path, const Json& body, const Account* who = nullptr) {
        const Reply reply = call("POST", path, body, who);
        EXPECT_EQ(reply.status, 201) << path << " " << reply.body;
        return reply.json.value("id", std::string());
    }
    std::string person(const std::string& id, const std::string& name, const Json& changes = Json::object(),
                       const Account* who = nullptr) {
        // Optional members are sent as explicit nulls. The changes are laid over them afterwards,
        // so {"organization_id", "o1"} replaces the null and does not appear twice.
        Json body = {{"id", id},         {"name", name},          {"email", nullptr},
                     {"phone", nullptr}, {"avatar_url", nullptr}, {"organization_id", nullptr},
                     {"role", nullptr},  {"notes", nullptr}};
        for (const auto& [key, value] : changes.items())
            body[key] = value;
        return made("/people", body, who);
    }
    std::string note(const std::string& id, const std::string& title, const std::string& content) {
        return made("/notes", {{"id", id}, {"title", title}, {"content", content}});
    }
    Json links(const std::string& kind, const std::string& id) {
        const Reply reply = call("GET", "/links/entity/" + kind + "/" + id);
        EXPECT_EQ(reply.status, 200) << reply.body;
        // Links come wrapped in an object with has_more, whereas backlinks and suggestions are
        // bare arrays.
        EXPECT_EQ(memberKeys(reply.json), (std::vector<std::string>{"links", "has_more"})) << reply.body;
        expectReadable(reply.json["links"], kLinkedEntityKeys, "links of " + id);
        return reply.json["links"];
    }
    Json backlinks(const std::string& kind, const std::string& id) {
        const Reply reply = call("GET", "/links/backlinks/" + kind + "/" + id + "?limit=20");
        EXPECT_EQ(reply.status, 200) << reply.body;
        expectReadable(reply.json, kBacklinkKeys, "backlinks of " + id);
        return reply.json;
    }
    // Reads the list and the separate count and requires them to agree. A test that expects no
    // suggestions therefore also expects a count of 0.
    Json suggestions(const std::string& kind, const std::string& id) {
        const Reply reply = call("GET", "/graph/suggestions?entity_type=" + kind + "&entity_id=" + id);
        EXPECT_EQ(reply.status, 200) << reply.body;
        expectReadable(reply.json, kLinkedEntityKeys, "suggestions of " + id);
        const Reply count = call("GET", "/links/suggestions/count?entity_type=" + kind + "&entity_id=" + id);
        EXPECT_EQ(count.status, 200) << count.body;
        EXPECT_EQ(count.json["count"], reply.json.size()) << "the count matches the list";
        return reply.json;
    }
    Json feedback(const std::string& id, const std::string& verdict) {
        const Reply reply = call("POST", "/graph/relationships/" + id + "/feedback", {{"verdict", verdict}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json;
    }
    // The other ends of the rows, as "kind/id".
    static std::set<std::string> ends(const Json& rows) {
        // A set drops order and repeats, for tests that care about which items are joined. Entity
        // rows and backlink rows name the other end differently, so the row's own members decide
        // which pair to read.
        std::set<std::string> out;
        for (const auto& row : rows)
            out.insert(row.contains("entity_type")
                           ? row["entity_type"].get<std::string>() + "/" + row["entity_id"].get<std::string>()
                           : row["source_type"].get<std::string>() + "/" + row["source_id"].get<std::string>());
        return out;
    }
};

TEST_F(LinkRoutes, AMentionWhosePlainTextHasTheBareNameStillHasItsSnippet) {
    person("ann", "Ann Lee");
    // The plain content says "Ann Lee" without the "@" that the editor text has. A search for
    // "@Ann Lee" in it would find nothing, so the snippet has to be found by the bare name as
    // well.
    made("/notes", {{"id", "n1"},
                    {"title", "Kick-off"},
                    {"content", "Met Ann Lee about the venue"},
                    {"content_delta", editorDocument("Met ", "person", "ann", "Ann Lee", " about the venue")}});
    const Json incoming = backlinks("person", "ann");
    ASSERT_EQ(incoming.size(), 1u) << incoming.dump();
    // Checked first, because reading a null as std::string would throw instead of failing the
    // expectation.
    ASSERT_TRUE(incoming[0]["snippet"].is_string()) << incoming.dump();
    EXPECT_NE(incoming[0]["snippet"].get<std::string>().find("Ann Lee about the venue"), std::string::npos);
}

TEST_F(LinkRoutes, AnEditorMentionIsAnEstablishedLinkWithItsSnippet) {
    person("ann", "Ann Lee");
    // No plain content is sent, so link and snippet must both come from the editor document.
    made("/notes", {{"id", "n1"},
                    {"title", "Kick-off"},
                    {"content_delta", editorDocument("Call ", "person", "ann", "Ann Lee", " about the venue")}});
    const Json incoming = backlinks("person", "ann");
    ASSERT_EQ(incoming.size(), 1u) << incoming.dump();
    EXPECT_EQ(incoming[0]["source_id"], "n1");
    EXPECT_EQ(incoming[0]["title"], "Kick-off");
    EXPECT_EQ(incoming[0]["relation_type"], "mentioned_in");
    EXPECT_EQ(incoming[0]["source_kind"], "system");
    EXPECT_EQ(incoming[0]["relationship_state"], "established");
    // The name from the mention's attributes is put in behind the "@": the three inserts "Call ",
    // "@" and " about the venue" read as one line.
    EXPECT_EQ(incoming[0]["snippet"], "Call @Ann Lee about the venue");
    const Json outgoing = links("note", "n1");
    ASSERT_EQ(outgoing.size(), 1u) << outgoing.dump();
    EXPECT_EQ(outgoing[0]["entity_id"], "ann");
    // The two lists use different member names for the same id.
    EXPECT_EQ(outgoing[0]["id"], incoming[0]["link_id"]) << "one relationship seen from both ends";
    EXPECT_TRUE(suggestions("person", "ann").empty()) << "the name in the mention is no second proposal";

    // Taking the mention out of the note takes the link away.
    ASSERT_EQ(call("PUT", "/notes/n1", {{"content_delta", nullptr}, {"content", "Nothing here"}}).status, 200);
    // The link was derived from the document and was not stored by hand, so it goes as soon as the
    // text no longer holds the mention.
    EXPECT_TRUE(backlinks("person", "ann").empty());
}

TEST_F(LinkRoutes, ANameInANoteIsProposedAndJudgementsSurviveEdits) {
    person("ann", "Ann Lee");
    // The name is in lower case here and has to match "Ann Lee" all the same.
    note("n1", "Venue", "Ask ann lee about the hall");
    const Json proposed = suggestions("person", "ann");
    ASSERT_EQ(proposed.size(), 1u) << proposed.dump();
    EXPECT_EQ(proposed[0]["entity_id"], "n1");
    EXPECT_EQ(proposed[0]["relation_type"], "references");
    EXPECT_EQ(proposed[0]["source_kind"], "system");
    EXPECT_EQ(proposed[0]["relationship_state"], "inferred");
    EXPECT_EQ(proposed[0]["context_snippet"], "Ask ann lee about the hall");
    EXPECT_EQ(ends(suggestions("note", "n1")), (std::set<std::string>{"person/ann"})) << "seen from the note too";
    // Copied out because the rest of the test addresses the relationship by this one id, through
    // an edit and three verdicts.
    const std::string id = proposed[0]["id"];

    // Confirmed: established, listed as a link of the note and an incoming link of the person.
    EXPECT_EQ(feedback(id, "confirmed"),
              (Json{{"relationship_state", "established"}, {"verdict", "confirmed"}, {"applied", true}}));
    // A confirmed proposal changes lists: it leaves the suggestions and appears as a link of the
    // note and a backlink of the person.
    EXPECT_TRUE(suggestions("person", "ann").empty());
    const Json incoming = backlinks("person", "ann");
    ASSERT_EQ(incoming.size(), 1u);
    EXPECT_EQ(incoming[0]["feedback_verdict"], "confirmed");
    EXPECT_EQ(incoming[0]["link_id"], id);
    ASSERT_EQ(links("note", "n1").size(), 1u);

    // An edit recomputes the relationship under the same id: the judgement holds.
    ASSERT_EQ(call("PUT", "/notes/n1", {{"content", "Ann Lee said yes"}}).status, 200);
    // The new text still names her but in other words. The id depends on the two ends and the
    // relation, not on the snippet, so the verdict still finds its relationship.
    ASSERT_EQ(backlinks("person", "ann").size(), 1u);
    EXPECT_EQ(backlinks("person", "ann")[0]["feedback_verdict"], "confirmed");

    // Rejected: gone from every list of both ends.
    EXPECT_EQ(feedback(id, "rejected"),
              (Json{{"relationship_state", "inferred"}, {"verdict", "rejected"}, {"applied", true}}));
    // Two ends with three lists each: a rejected relationship that stayed visible from one side
    // would be caught here.
    for (const auto& [kind, item] : {std::pair{"person", "ann"}, std::pair{"note", "n1"}}) {
        EXPECT_TRUE(links(kind, item).empty()) << item;
        EXPECT_TRUE(backlinks(kind, item).empty()) << item;
        EXPECT_TRUE(suggestions(kind, item).empty()) << item;
    }

    // Neutral (an Undo) withdraws the judgement: a proposal again, with no verdict.
    EXPECT_EQ(feedback(id, "neutral"),
              (Json{{"relationship_state", "inferred"}, {"verdict", nullptr}, {"applied", true}}));
    // The proposal could return because the verdict had only hidden it: the note still names her.
    const Json again = suggestions("person", "ann");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["id"], id);
    EXPECT_TRUE(again[0]["feedback_verdict"].is_null());

    // Judgements are the user's own.
    EXPECT_EQ(call("POST", "/graph/relationships/" + id + "/feedback", {{"verdict", "rejected"}}, &bob).status, 404);
    // An unknown verdict is 422, while another user's attempt above is 404, as if the relationship
    // did not exist.
    EXPECT_EQ(call("POST", "/graph/relationships/" + id + "/feedback", {{"verdict", "maybe"}}).status, 422);
}

TEST_F(LinkRoutes, JudgementsOutliveARestart) {
    person("ann", "Ann Lee");
    // Two notes give two proposals, so after one rejection exactly one is left. With a single
    // note, an empty list could also mean that the proposals had been lost in the restart.
    note("n1", "Venue", "Ask Ann Lee");
    note("n2", "Catering", "Ann Lee knows a cook");
    const Json proposed = suggestions("person", "ann");
    ASSERT_EQ(proposed.size(), 2u);
    // It does not matter which of the two comes first, since the test goes on with the id it got.
    feedback(proposed[0]["id"], "rejected");
    server.restart();
    EXPECT_EQ(suggestions("person", "ann").size(), 1u);
    // The count alone could hide a mix-up, so this checks that the one left is the one not
    // rejected.
    EXPECT_NE(suggestions("person", "ann")[0]["id"], proposed[0]["id"]);
    // An id handed out before the restart still takes feedback, though no list since named it.
    server.restart();
    // No list has been read since the second restart, so the server has to resolve the id by
    // itself and cannot rely on having computed it for a reader.
    EXPECT_EQ(feedback(proposed[0]["id"], "neutral")["verdict"], nullptr);
    EXPECT_EQ(suggestions("person", "ann").size(), 2u);
}

TEST_F(LinkRoutes, ManualLinksJoinTheUsersOwnItemsOnce) {
    made("/tasks", {{"id", "t1"}, {"title", "Book the hall"}});
    made("/projects", {{"id", "p1"}, {"name", "Summer party"}});
    // Exists, but belongs to bob, for the refusal of links to another user's item.
    made("/tasks", {{"id", "bobs"}, {"title", "Not yours"}}, &bob);
    const auto create = [this](const std::string& sourceType, const std::string& sourceId,
                               const std::string& targetType, const std::string& targetId) {
        return call("POST", "/links",
                    {{"source_type", sourceType},
                     {"source_id", sourceId},
                     {"target_type", targetType},
                     {"target_id", targetId},
                     {"link_type", "related"},
                     {"relation_type", nullptr}});
    };
    const Reply first = create("task", "t1", "project", "p1");
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(memberKeys(first.json), (std::vector<std::string>{"id", "source_type", "source_id", "target_type",
                                                                "target_id", "link_type", "created_at"}));
    // A repeat, from either end, answers the first.
    for (const Reply& again : {create("task", "t1", "project", "p1"), create("project", "p1", "task", "t1")}) {
        // 200 instead of 201 says that nothing new was made. The whole record is compared,
        // created_at included, so the reversed request also answers with the original direction,
        // task to project.
        EXPECT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(again.json, first.json);
    }

    struct Refused {
        const char* name;
        Json body;
        int status;
    };
    // A valid link that already exists and would answer 200. Each refusal below is therefore due
    // to the change made to it.
    const Json base = {{"source_type", "task"}, {"source_id", "t1"},      {"target_type", "project"},
                       {"target_id", "p1"},     {"link_type", "related"}, {"relation_type", nullptr}};
    // Works on a copy, so one case's changes do not leak into the next.
    const auto with = [&base](const Json& changes) {
        Json body = base;
        for (const auto& [key, value] : changes.items())
            body[key] = value;
        return body;
    };
    // 404 is for ends that the user cannot reach, whether they belong to someone else or to
    // nobody, so the two cannot be told apart. 422 is for requests that make no sense in
    // themselves: an unknown kind or relation, a missing end, an item linked to itself.
    const Refused refused[] = {
        {"another user's item", with({{"target_type", "task"}, {"target_id", "bobs"}}), 404},
        {"an item of no one", with({{"target_id", "nothing"}}), 404},
        {"an unknown kind", with({{"target_type", "planet"}}), 422},
        {"a missing end", with({{"source_id", nullptr}}), 422},
        {"the item itself", with({{"target_type", "task"}, {"target_id", "t1"}}), 422},
        {"an unknown relation", with({{"relation_type", "likes"}}), 422},
    };
    for (const auto& r : refused)
        EXPECT_EQ(call("POST", "/links", r.body).status, r.status) << r.name;

    const std::string id = first.json["id"];
    const Json fromTask = links("task", "t1");
    ASSERT_EQ(fromTask.size(), 1u);
    EXPECT_EQ(fromTask[0]["id"], id);
    EXPECT_EQ(fromTask[0]["source_kind"], "manual");
    EXPECT_EQ(fromTask[0]["relationship_state"], "established");
    // The link was made from the task, and the project lists it as coming in from there.
    EXPECT_EQ(ends(backlinks("project", "p1")), (std::set<std::string>{"task/t1"}));

    // Bob can neither see nor remove it.
    EXPECT_EQ(call("DELETE", "/links/" + id, nullptr, &bob).status, 404);
    // Not an empty list but 404: for bob the task itself is not there.
    EXPECT_EQ(call("GET", "/links/entity/task/t1", nullptr, &bob).status, 404);

    ASSERT_EQ(call("DELETE", "/links/" + id).status, 204);
    EXPECT_TRUE(links("task", "t1").empty());
    EXPECT_TRUE(backlinks("project", "p1").empty());
    // Unlike the knowledge entries, a link that is already gone answers 404 when deleted again.
    EXPECT_EQ(call("DELETE", "/links/" + id).status, 404);
}

TEST_F(LinkRoutes, AnItemsDeleteTakesItsLinksAway) {
    made("/tasks", {{"id", "t1"}, {"title", "Book the hall"}});
    made("/tasks", {{"id", "t2"}, {"title", "Pay the deposit"}});
    ASSERT_EQ(call("POST", "/links",
                   {{"source_type", "task"},
                    {"source_id", "t1"},
                    {"target_type", "task"},
                    {"target_id", "t2"},
                    {"link_type", "related"},
                    {"relation_type", nullptr}})
                  .status,
              201);
    ASSERT_EQ(call("DELETE", "/tasks/t2").status, 204);
    // The remaining end must not list a link whose other end no longer exists.
    EXPECT_TRUE(links("task", "t1").empty());
    // The deleted item has no list of its own any more, so the answer is 404 and not an empty
    // array.
    EXPECT_EQ(call("GET", "/links/backlinks/task/t2").status, 404);
}

TEST_F(LinkRoutes, StructureComesFromTheRecords) {
    // Parents are made before the records that point to them: the area before the project, the
    // project before its subproject and task, the organization before the person.
    made("/areas", {{"id", "a1"}, {"name", "Home"}});
    made("/projects", {{"id", "p1"}, {"name", "Garden"}, {"area_id", "a1"}});
    made("/projects", {{"id", "p2"}, {"name", "Shed"}, {"parent_project_id", "p1"}});
    made("/tasks", {{"id", "t1"}, {"title", "Dig"}, {"project_id", "p1"}});
    made("/organizations", {{"id", "o1"},
                            {"name", "Acme"},
                            {"domain", nullptr},
                            {"logo_url", nullptr},
                            {"color", nullptr},
                            {"icon", nullptr},
                            {"notes", nullptr},
                            {"parent_organization_id", nullptr}});
    person("ann", "Ann Lee", {{"organization_id", "o1"}});
    made("/goals", {{"id", "g1"}, {"title", "Fit"}});
    made("/goals", {{"id", "g2"}, {"title", "Run"}, {"parent_goal_id", "g1"}});
    struct Case {
        const char* kind;
        const char* id;
        std::set<std::pair<std::string, std::string>> structure; // (relation, other end)
    };
    // A structural row keeps its relation name from both ends: the task and the project both say
    // in_project. Project p1 is the widest case, with its area above it and a subproject and a
    // task below.
    const Case cases[] = {
        {"task", "t1", {{"in_project", "project/p1"}}},
        {"project", "p1", {{"in_area", "area/a1"}, {"subproject_of", "project/p2"}, {"in_project", "task/t1"}}},
        {"area", "a1", {{"in_area", "project/p1"}}},
        {"person", "ann", {{"works_at", "organization/o1"}}},
        {"organization", "o1", {{"works_at", "person/ann"}}},
        {"goal", "g2", {{"subgoal_of", "goal/g1"}}},
    };
    for (const auto& c : cases) {
        std::set<std::pair<std::string, std::string>> structure;
        for (const auto& row : links(c.kind, c.id)) {
            // No link was posted in this test. The rows must come from fields such as area_id and
            // project_id, and their source kind says so.
            EXPECT_EQ(row["source_kind"], "structural") << row.dump();
            structure.emplace(row["relation_type"],
                              row["entity_type"].get<std::string>() + "/" + row["entity_id"].get<std::string>());
        }
        // Sets are compared for equality, so an extra row fails as much as a missing one.
        EXPECT_EQ(structure, c.structure) << c.kind << " " << c.id;
    }
    // Moving the task out of the project moves its structure with it.
    ASSERT_EQ(call("PUT", "/tasks/t1", {{"project_id", nullptr}}).status, 200);
    // Clearing project_id is enough, and no link has to be deleted separately.
    EXPECT_TRUE(links("task", "t1").empty());
}

TEST_F(LinkRoutes, TwoUncommonTitleWordsInCommonAreProposed) {
    // The first title gives quarterly, budget and review. The second shares review and quarterly,
    // which makes two and is proposed. The third shares just budget.
    made("/tasks", {{"id", "t1"}, {"title", "Quarterly budget review"}});
    made("/tasks", {{"id", "t2"}, {"title", "Review the quarterly numbers"}});
    made("/tasks", {{"id", "t3"}, {"title", "Budget lunch"}});
    const Json proposed = suggestions("task", "t1");
    ASSERT_EQ(ends(proposed), (std::set<std::string>{"task/t2"})) << "one shared word is not enough";
    EXPECT_EQ(proposed[0]["relation_type"], "similar_to");
    // This relies on similar_to giving the same id for both orders of the ends.
    EXPECT_EQ(proposed[0]["id"], suggestions("task", "t2")[0]["id"]) << "one id from both ends";

    // Once a word is in many titles it ties nothing: "weekly" and "report" in twenty of them.
    for (int i = 0; i < 20; ++i)
        made("/tasks", {{"title", "Weekly report " + std::to_string(i)}});
    // Shares two words with each of the twenty titles above, which would be enough if the words
    // were rare. As they stand in so many titles, neither counts.
    made("/tasks", {{"id", "w1"}, {"title", "Weekly report draft"}});
    EXPECT_TRUE(suggestions("task", "w1").empty()) << suggestions("task", "w1").dump();
}

TEST_F(LinkRoutes, AliasesAreTrimmedUniqueAndFeedTheSearchAndTheMatching) {
    person("ann", "Ann Lee");
    const Reply added = call("POST", "/aliases/person/ann", {{"alias", "  Nan  "}});
    ASSERT_EQ(added.status, 201) << added.body;
    // The id cannot be known in advance and is taken from the reply itself. The rest is compared
    // as a whole, with the alias trimmed to "Nan".
    EXPECT_EQ(added.json, (Json{{"id", added.json["id"]},
                                {"entity_type", "person"},
                                {"entity_id", "ann"},
                                {"alias", "Nan"},
                                {"source", "manual"}}));
    struct Refused {
        Json alias;
        int status;
    };
    // Taken names are 409, ignoring case, and her own name counts as taken. Bad values are 422:
    // only blanks, which trim to nothing, 61 characters, and a number.
    const Refused refused[] = {
        {"nan", 409}, {"ANN LEE", 409}, {"   ", 422}, {std::string(61, 'x'), 422}, {42, 422},
    };
    for (const auto& r : refused)
        EXPECT_EQ(call("POST", "/aliases/person/ann", {{"alias", r.alias}}).status, r.status) << r.alias.dump();
    // 60 characters is the longest alias accepted, one fewer than the refused case above.
    EXPECT_EQ(call("POST", "/aliases/person/ann", {{"alias", std::string(60, 'x')}}).status, 201);
    EXPECT_EQ(call("POST", "/aliases/task/ann", {{"alias", "x"}}).status, 422) << "tasks have no aliases";
    // Bob cannot name alice's person, and the answer is the one for an item that does not exist.
    EXPECT_EQ(call("POST", "/aliases/person/ann", {{"alias", "Mine"}}, &bob).status, 404);

    // The mention search finds her by it and says so; by her name it says nothing.
    const Reply byAlias = call("GET", "/search/mentions?q=na&limit=8");
    ASSERT_EQ(byAlias.status, 200);
    // "na" begins the alias but appears nowhere in "Ann Lee", so the single hit must come through
    // the alias.
    ASSERT_EQ(byAlias.json["results"].size(), 1u) << byAlias.body;
    EXPECT_EQ(byAlias.json["results"][0]["id"], "ann");
    EXPECT_EQ(byAlias.json["results"][0]["matched_alias"], "Nan");
    EXPECT_TRUE(call("GET", "/search/mentions?q=lee").json["results"][0]["matched_alias"].is_null());

    // Text naming her by the alias is proposed as a reference; a longer word that starts with it is not her.
    note("n1", "Call", "Ring Nan tomorrow");
    // Both words start with "Nan" and neither is the alias, so matching has to go by whole words.
    note("n2", "Other", "Nancy and Nanette called");
    const Json proposed = suggestions("person", "ann");
    ASSERT_EQ(ends(proposed), (std::set<std::string>{"note/n1"}));
    EXPECT_EQ(proposed[0]["explanation"], "Names \"Nan\"");

    ASSERT_EQ(call("DELETE", "/aliases/person/ann/" + added.json["id"].get<std::string>()).status, 204);
    // The proposal rested on the alias alone, so it goes together with it.
    EXPECT_TRUE(suggestions("person", "ann").empty());
    EXPECT_TRUE(call("GET", "/search/mentions?q=nan").json["results"].empty());
}

TEST_F(LinkRoutes, ANicknameInANoteIsADerivedAliasThatStays) {
    person("ann", "Ann Lee");
    // This has the form that the parenthetical rule looks for: a known name directly followed by a
    // word in brackets.
    note("n1", "Team", "Met Ann Lee (Annie) at the fair");
    const Reply list = call("GET", "/aliases/person/ann");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json.size(), 1u) << list.body;
    EXPECT_EQ(list.json[0]["alias"], "Annie");
    EXPECT_EQ(list.json[0]["source"], "derived");
    const std::string id = list.json[0]["id"];
    // 403 and not 404: the alias exists, but it comes from the note's text, so it cannot be
    // deleted by hand as a manual one can.
    EXPECT_EQ(call("DELETE", "/aliases/person/ann/" + id).status, 403);
    EXPECT_EQ(call("POST", "/aliases/person/ann", {{"alias", "annie"}}).status, 409) << "a derived alias counts";
    EXPECT_EQ(call("GET", "/search/mentions?q=annie").json["results"][0]["matched_alias"], "Annie");
    // Derived aliases follow the text, yet a second read must give the same id, so that a client
    // can hold on to it.
    EXPECT_EQ(call("GET", "/aliases/person/ann").json[0]["id"], id) << "its id is stable";

    // It goes when the note no longer says it.
    ASSERT_EQ(call("PUT", "/notes/n1", {{"content", "Met Ann Lee at the fair"}}).status, 200);
    // Removing the brackets from the note removes the alias, with no request to the alias routes.
    EXPECT_TRUE(call("GET", "/aliases/person/ann").json.empty());
}

TEST_F(LinkRoutes, UnsafeIdsInPathsReachNoOtherItemOrRoute) {
    made("/tasks", {{"id", "t1"}, {"title", "Keep me"}});
    person("ann", "Ann Lee");
    struct Case {
        const char* method;
        const char* path;
    };
    // Covers dots, plain and in escapes of either letter case, encoded slashes, an empty id and
    // the broken escape "%zz". Several DELETE paths would point at the task t1 if they were
    // decoded and resolved before the check.
    const Case cases[] = {
        {"GET", "/links/entity/task/%2E%2E"},
        {"GET", "/links/entity/task/."},
        {"GET", "/links/entity/task/t1%2Fx"},
        {"GET", "/links/entity/task/../../tasks/t1"},
        {"GET", "/links/entity/task//"},
        {"GET", "/links/backlinks/task/%2e%2e?limit=20"},
        {"GET", "/aliases/person/%2F"},
        {"POST", "/aliases/person/ann%2F..%2F.."},
        {"DELETE", "/aliases/person/ann/%2E%2E"},
        {"DELETE", "/aliases/person/ann/x%2F..%2F..%2Ftasks%2Ft1"},
        {"DELETE", "/links/..%2Ftasks%2Ft1"},
        {"DELETE", "/links/%2E"},
        {"POST", "/graph/relationships/%2E%2E/feedback"},
        {"POST", "/graph/relationships/a%2Fb/feedback"},
        {"GET", "/links/entity/task/t1%zz"},
    };
    for (const auto& c : cases) {
        // The alias "x" is valid, so an accepted path would leave an alias behind. For the
        // feedback routes the body has no verdict, and a bad verdict answers 422 elsewhere, so 400
        // points to the path.
        const Reply reply = call(c.method, c.path, std::string(c.method) == "GET" ? Json() : Json{{"alias", "x"}});
        EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << " " << reply.body;
    }
    // The task that some of the paths aim at is still there, and no alias was stored on the
    // person.
    EXPECT_EQ(call("GET", "/tasks/t1").status, 200);
    EXPECT_TRUE(call("GET", "/aliases/person/ann").json.empty());
    // An encoded id that is safe reads as the id it encodes.
    EXPECT_EQ(call("GET", "/links/entity/task/%74%31").status, 200);
}

TEST_F(LinkRoutes, WritesAreLoggedAsLinks) {
    // Taken before the writes, so that the changes read later start from here.
    const std::string cursor = call("GET", "/sync/changes?since=0").json["next_cursor"];
    person("ann", "Ann Lee");
    made("/tasks", {{"id", "t1"}, {"title", "Call"}});
    // Counts upserts and deletes under "links". Each call reads from the same cursor, so the
    // numbers add up over the test: 0, then 1, then 2. A page without a "links" member counts as
    // 0.
    const auto linkChanges = [&] {
        const Json page = call("GET", "/sync/changes?since=" + cursor).json;
        return page["changes"].contains("links")
                   ? page["changes"]["links"]["upserts"].size() + page["changes"]["links"]["deletes"].size()
                   : 0;
    };
    // Creating a person and a task is logged under their own kinds and adds no link entry.
    EXPECT_EQ(linkChanges(), 0u);
    ASSERT_EQ(call("POST", "/links",
                   {{"source_type", "task"},
                    {"source_id", "t1"},
                    {"target_type", "person"},
                    {"target_id", "ann"},
                    {"link_type", "related"},
                    {"relation_type", nullptr}})
                  .status,
              201);
    EXPECT_EQ(linkChanges(), 1u);
    ASSERT_EQ(call("POST", "/aliases/person/ann", {{"alias", "Nan"}}).status, 201);
    // An alias is logged as a change to links as well, since it can change which links exist.
    EXPECT_EQ(linkChanges(), 2u);
}

TEST_F(LinkRoutes, ManualLinksTravelInTheExportAndFollowTheirEnds) {
    made("/tasks", {{"id", "t1"}, {"title", "Book the hall"}});
    made("/projects", {{"id", "p1"}, {"name", "Summer party"}});
    ASSERT_EQ(call("POST", "/links",
                   {{"source_type", "task"},
                    {"source_id", "t1"},
                    {"target_type", "project"},
                    {"target_id", "p1"},
                    {"link_type", "related"},
                    {"relation_type", "references"}})
                  .status,
              201);
    const Json file = call("GET", "/users/me/export").json;
    // The link was posted with the relation "references", and the file has to carry it along with
    // the link.
    ASSERT_EQ(file["links"].size(), 1u) << file["links"].dump();
    EXPECT_EQ(file["links"][0]["relation_type"], "references");
    // Into Bob's account the ids are taken by Alice: the records get fresh ones and the link follows them.
    const Reply imported = server.call("POST", "/users/me/import", file.dump(), bob.accessToken);
    ASSERT_EQ(imported.status, 200) << imported.body;
    EXPECT_EQ(imported.json["imported_counts"]["links"], 1);
    // Bob's task has a new id that the test cannot know, so it is looked up in his list.
    const Json bobsTasks = call("GET", "/tasks", nullptr, &bob).json;
    // Accepts the list either bare or inside an object with a "tasks" member.
    const Json list = bobsTasks.is_array() ? bobsTasks : bobsTasks["tasks"];
    ASSERT_EQ(list.size(), 1u) << bobsTasks.dump();
    // Read with call instead of the links helper, which always asks as alice.
    const Json bobsLinks = call("GET", "/links/entity/task/" + list[0]["id"].get<std::string>(), nullptr, &bob).json;
    ASSERT_EQ(bobsLinks["links"].size(), 1u) << bobsLinks.dump();
    // The id must differ from alice's p1, and the title must match. Together they show that the
    // link was moved to bob's own copy of the project.
    EXPECT_NE(bobsLinks["links"][0]["entity_id"], "p1");
    EXPECT_EQ(bobsLinks["links"][0]["title"], "Summer party");
}

// The lists are kept between reads; every later write that bears on them shows in the next read.
TEST_F(LinkRoutes, ListsReadBeforeAWriteFollowIt) {
    person("ann", "Ann Lee");
    made("/projects", {{"id", "p1"}, {"name", "Garden"}});
    made("/tasks", {{"id", "t1"}, {"title", "Quarterly budget review"}});
    made("/tasks", {{"id", "other"}, {"title", "Unrelated chores"}});
    // The order is the point: these reads come before the writes, so an answer kept from here
    // would be stale later if a write failed to clear it.
    EXPECT_TRUE(suggestions("person", "ann").empty());
    EXPECT_TRUE(suggestions("task", "t1").empty());
    EXPECT_TRUE(links("project", "p1").empty());

    // Unrelated writes keep them; related ones change them.
    ASSERT_EQ(call("PUT", "/tasks/other", {{"title", "Still unrelated"}}).status, 200);
    note("n1", "Venue", "Ask Ann Lee");
    // The note names ann, so her empty list from the first read must not be served again.
    EXPECT_EQ(ends(suggestions("person", "ann")), (std::set<std::string>{"note/n1"}));
    made("/tasks", {{"id", "t2"}, {"title", "Review the quarterly figures"}});
    // The new task shares "review" and "quarterly" with t1, though t1 itself was not written to.
    EXPECT_EQ(ends(suggestions("task", "t1")), (std::set<std::string>{"task/t2"}));
    ASSERT_EQ(call("PUT", "/tasks/other", {{"project_id", "p1"}}).status, 200);
    // Here a change of a field on one item has to show in the list of another, the project.
    EXPECT_EQ(ends(links("project", "p1")), (std::set<std::string>{"task/other"}));
    ASSERT_EQ(call("PUT", "/notes/n1", {{"content", "Ask someone else"}}).status, 200);
    // Removal has to show just as additions do: first by an edit of the note, then by deleting the
    // task.
    EXPECT_TRUE(suggestions("person", "ann").empty());
    ASSERT_EQ(call("DELETE", "/tasks/t2").status, 204);
    EXPECT_TRUE(suggestions("task", "t1").empty());
}

TEST_F(LinkRoutes, ListsOfUnknownItemsAndKinds) {
    struct Case {
        const char* path;
        int status;
    };
    // An unknown kind in a path or query is 404 here, whereas in the body of a new link it is 422.
    // A missing id is 400. The backlinks row has both a bad limit and an unknown task, and its 400
    // shows that the limit is checked first.
    const Case cases[] = {
        {"/links/entity/task/none", 404},
        {"/links/entity/planet/x", 404},
        {"/links/entity/task", 400},
        {"/graph/suggestions?entity_type=task", 400},
        {"/links/suggestions/count?entity_type=planet&entity_id=x", 404},
        {"/links/backlinks/task/none?limit=0", 400},
        {"/aliases/person/none", 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("GET", c.path).status, c.status) << c.path;
}

} // namespace
} // namespace korvella::server::testing
