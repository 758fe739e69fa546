#include "live_server.h"

#include <gtest/gtest.h>

#include <set>

namespace korvella::server::testing {
namespace {

std::string encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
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

    Reply search(const std::string& q, const std::string& extra = "&limit=8", const Account* who = nullptr) {
        return server.call("GET", "/search/mentions?q=" + encoded(q) + extra, "", (who ? *who : alice).accessToken);
    }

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
    EXPECT_EQ(names(reply), (std::set<std::string>{"Buy milk", "Ann Milkwood"}));
    for (const Json& hit : reply.json["results"]) {
        EXPECT_TRUE(hit["id"].is_string());
        EXPECT_TRUE(hit["entity_type"] == "task" || hit["entity_type"] == "person") << hit.dump();
        EXPECT_TRUE(hit["archived"].is_boolean());
    }
}

TEST_F(MentionSearchRoute, WildcardsInTheQueryStandForThemselves) {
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
    EXPECT_EQ(all.json["results"].size(), 5u);
    EXPECT_EQ(search("", "&limit=2").json["results"].size(), 2u);
    EXPECT_EQ(server.call("GET", "/search/mentions", "", alice.accessToken).json["results"].size(), 5u);
}

TEST_F(MentionSearchRoute, ABadLimitIsRefused) {
    for (const char* limit : {"0", "-1", "abc", "100000"})
        EXPECT_EQ(search("a", std::string("&limit=") + limit).status, 400) << limit;
}

TEST_F(MentionSearchRoute, AnotherUsersItemsStayHidden) {
    EXPECT_EQ(names(search("milk", "&limit=8", &bob)), (std::set<std::string>{"Bob's milk"}));
    EXPECT_EQ(server.call("GET", "/search/mentions?q=milk").status, 401);
}

} // namespace
} // namespace korvella::server::testing
