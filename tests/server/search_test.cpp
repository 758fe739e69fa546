/*
 * Tests the search routes of a live server against a small fixed set of records for two users. The
 * fixtures fill in the records, the helpers encode a query and reduce the reply to names or ids,
 * and the tests compare these with what should match. Bob's records hold the same words as
 * Alice's, so a search that crosses users shows up as an extra hit.
 */
#include "live_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace korvella::server::testing {
namespace {

// Percent-encodes a query so that its special characters reach the server as text: "50%" becomes
// "50%25" and a space becomes "%20". An underscore is encoded as well, which decodes to the same
// character.
std::string encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char is not a valid argument for isalnum and would give a wrong
    // index into the hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class MentionSearchRoute : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();

    // The titles are chosen so that "milk" occurs in two kinds, and "%" and "_" in one record
    // each. Five records are Alice's and one is Bob's.
    void SetUp() override {
        create(alice, "/tasks", Json{{"title", "Buy milk"}});
        create(alice, "/tasks", Json{{"title", "Pay 50% deposit"}});
        create(alice, "/notes", Json{{"title", "under_score notes"}});
        create(alice, "/people", Json{{"name", "Ann Milkwood"}});
        create(alice, "/organizations", Json{{"name", "Acme"}});
        create(bob, "/tasks", Json{{"title", "Bob's milk"}});
    }

    void create(const Account& who, const std::string& path, const Json& body) {
        ASSERT_EQ(server.callJson("POST", path, body, who.accessToken).status, 201) << path;
    }

    // `who` is a pointer with null for Alice, since a member such as `alice` cannot be a default
    // argument.
    Reply search(const std::string& q, const std::string& extra = "&limit=8", const Account* who = nullptr) {
        return server.call("GET", "/search/mentions?q=" + encoded(q) + extra, "", (who ? *who : alice).accessToken);
    }

    // A set, so the order of the hits does not matter; it also hides duplicates, which is why the
    // tests on limits count the raw results.
    static std::set<std::string> names(const Reply& reply) {
        std::set<std::string> out;
        for (const Json& hit : reply.json["results"])
            out.insert(hit["name"].get<std::string>());
        return out;
    }
};

TEST_F(MentionSearchRoute, FindsTheUsersItemsByTitleOrNameInAnyCase) {
    const Reply reply = search("MILK");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["query"], "MILK");
    // Bob's milk is missing although it matches, and the two hits are a task and a person.
    EXPECT_EQ(names(reply), (std::set<std::string>{"Buy milk", "Ann Milkwood"}));
    for (const Json& hit : reply.json["results"]) {
        EXPECT_TRUE(hit["id"].is_string());
        EXPECT_TRUE(hit["entity_type"] == "task" || hit["entity_type"] == "person") << hit.dump();
        EXPECT_TRUE(hit["archived"].is_boolean());
    }
}

TEST_F(MentionSearchRoute, WildcardsInTheQueryStandForThemselves) {
    // In SQL's LIKE, "%" matches any text and "_" any one character, so as wildcards either would
    // list all of Alice's items. The backslash and the quoted condition are looked for as plain
    // text and occur in no name.
    const struct {
        const char* q;
        std::set<std::string> expected;
    } cases[] = {
        {"%", {"Pay 50% deposit"}}, {"_", {"under_score notes"}}, {"50%", {"Pay 50% deposit"}}, {"\\", {}},
        {"' OR 1=1 --", {}},
    };
    for (const auto& c : cases) {
        const Reply reply = search(c.q);
        ASSERT_EQ(reply.status, 200) << c.q;
        EXPECT_EQ(names(reply), c.expected) << c.q;
    }
}

TEST_F(MentionSearchRoute, AnEmptyQueryListsTheLatestItemsUpToTheLimit) {
    const Reply all = search("");
    ASSERT_EQ(all.status, 200);
    // Five are all of Alice's items, below the limit of 8; the limit of 2 on the next line then
    // cuts the list.
    EXPECT_EQ(all.json["results"].size(), 5u);
    EXPECT_EQ(search("", "&limit=2").json["results"].size(), 2u);
    // Leaving out both the query and the limit works like an empty query, with a default limit of
    // at least five.
    EXPECT_EQ(server.call("GET", "/search/mentions", "", alice.accessToken).json["results"].size(), 5u);
}

TEST_F(MentionSearchRoute, ABadLimitIsRefused) {
    // Zero, a negative number, a word and a number that is too large are each refused with 400 and
    // not changed to a limit that fits.
    for (const char* limit : {"0", "-1", "abc", "100000"})
        EXPECT_EQ(search("a", std::string("&limit=") + limit).status, 400) << limit;
}

TEST_F(MentionSearchRoute, AnotherUsersItemsStayHidden) {
    EXPECT_EQ(names(search("milk", "&limit=8", &bob)), (std::set<std::string>{"Bob's milk"}));
    // Sent without a token, so it is refused before any question of whose items to show.
    EXPECT_EQ(server.call("GET", "/search/mentions?q=milk").status, 401);
}

// The keyword and hybrid searches also look in a note's text and a task's description, the title hits first.
class BodySearchRoute : public MentionSearchRoute {
protected:
    std::string noteId;
    std::string deltaNoteId;
    std::string taskId;

    void SetUp() override {
        // The base records stay in the search as well; none of them holds "quarterly", "kestrel"
        // or "budget", so the counts below rest on the records made here.
        MentionSearchRoute::SetUp();
        noteId = made(alice, "/notes", Json{{"title", "Standup"}, {"content", "Talked about the Quarterly budget"}});
        // The document is sent as a string holding JSON, hence the dump. The two literals join
        // into "Kestrel sighting". The note has no content of its own, so a hit on the word must
        // come from this document.
        const std::string document =
            Json{{"document",
                  {{"type", "page"},
                   {"children", Json::array({{{"type", "paragraph"},
                                              {"data",
                                               {{"delta", Json::array({{{"insert", "Kestrel"
                                                                                   " sighting"}}})}}}}})}}}}
                .dump();
        deltaNoteId = made(alice, "/notes", Json{{"title", "Walk"}, {"content_delta", document}});
        taskId = made(alice, "/tasks", Json{{"title", "Call the bank"}, {"description", "ask about the budget"}});
        // The one record with "budget" in its title. Its id is not kept, as the test finds it by
        // ruling out the other two.
        made(alice, "/tasks", Json{{"title", "Budget review"}});
        made(bob, "/notes", Json{{"title", "Bob's"}, {"content", "budget kestrel"}});
    }

    // Like create, but gives back the new id. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::string made(const Account& who, const std::string& path, const Json& body) {
        const Reply reply = server.callJson("POST", path, body, who.accessToken);
        EXPECT_EQ(reply.status, 201) << path << ": " << reply.body;
        return reply.json.value("id", std::string());
    }

    // Keeps the order of the hits, unlike names, because the test is about ranking.
    std::vector<std::string> ids(const std::string& route, const std::string& q) {
        const Reply reply = server.call("GET", route + "?q=" + encoded(q) + "&limit=20", "", alice.accessToken);
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::vector<std::string> out;
        for (const Json& hit : reply.json["results"])
            out.push_back(hit["id"].get<std::string>());
        return out;
    }
};

TEST_F(BodySearchRoute, FindsWordsOfANotesTextAndATasksDescription) {
    for (const char* route : {"/search", "/search/hybrid"}) {
        SCOPED_TRACE(route);
        EXPECT_EQ(ids(route, "quarterly"), std::vector<std::string>{noteId});
        EXPECT_EQ(ids(route, "KESTREL"), std::vector<std::string>{deltaNoteId}) << "the text made from the document";
        const std::vector<std::string> budget = ids(route, "budget");
        // Must stop the test on failure, since the searches below start at begin() + 1 and need a
        // first hit to skip.
        ASSERT_EQ(budget.size(), 3u);
        // The note and the task may come in either order, but both after the first place. With
        // three hits in all, that leaves the first to the title match.
        EXPECT_NE(std::find(budget.begin() + 1, budget.end(), noteId), budget.end());
        EXPECT_NE(std::find(budget.begin() + 1, budget.end(), taskId), budget.end());
        EXPECT_NE(budget.front(), noteId) << "the title hit comes first";
        EXPECT_NE(budget.front(), taskId) << "the title hit comes first";
    }
    EXPECT_TRUE(names(search("quarterly")).empty()) << "the mention search stays with names";
}

TEST(TagContentsRoute, ListsTheNotesAndTasksGivenTheTag) {
    LiveServer server;
    const Account alice = server.signUp();
    const Account bob = server.signUp();
    auto made = [&](const Account& who, const std::string& path, const Json& body) {
        const Reply reply = server.callJson("POST", path, body, who.accessToken);
        EXPECT_EQ(reply.status, 201) << path << ": " << reply.body;
        return reply.json.value("id", std::string());
    };
    const std::string tag = made(alice, "/tags", Json{{"name", "garden"}});
    const std::string other = made(alice, "/tags", Json{{"name", "work"}});
    const std::string note = made(alice, "/notes", Json{{"title", "Seeds to buy"}});
    const std::string untagged = made(alice, "/notes", Json{{"title", "Untagged"}});
    const std::string removed = made(alice, "/notes", Json{{"title", "Removed"}});
    const std::string task = made(alice, "/tasks", Json{{"title", "Water the beans"}});
    // The note carries both tags with the wanted one last, one note has only the other tag, and
    // the third is deleted after it was tagged. So only one note and one task should be listed.
    for (const auto& [path, tags] :
         {std::pair{"/tags/note/" + note, Json::array({other, tag})},
          std::pair{"/tags/note/" + untagged, Json::array({other})},
          std::pair{"/tags/note/" + removed, Json::array({tag})}, std::pair{"/tags/task/" + task, Json::array({tag})}})
        ASSERT_EQ(server.callJson("PUT", path, Json{{"tag_ids", tags}}, alice.accessToken).status, 200) << path;
    ASSERT_EQ(server.call("DELETE", "/notes/" + removed, "", alice.accessToken).status, 204);

    const Reply reply = server.call("GET", "/search/tag-contents/" + tag, "", alice.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json["tag_name"], "garden");
    ASSERT_EQ(reply.json["notes"].size(), 1u) << reply.body;
    EXPECT_EQ(reply.json["notes"][0]["id"], note);
    EXPECT_EQ(reply.json["notes"][0]["name"], "Seeds to buy");
    ASSERT_EQ(reply.json["tasks"].size(), 1u) << reply.body;
    EXPECT_EQ(reply.json["tasks"][0]["id"], task);
    // Bob gets 404 for a tag that exists, the same answer as for one that does not, so he learns
    // nothing about it.
    EXPECT_EQ(server.call("GET", "/search/tag-contents/" + tag, "", bob.accessToken).status, 404);
}

} // namespace
} // namespace korvella::server::testing
