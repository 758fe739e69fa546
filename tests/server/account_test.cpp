/*
 * Drives the account routes of a live server over HTTP: profile, email, password, sessions and
 * deletion. Each test starts with one signed-up user, alice, and adds a second user or a second
 * login where the rule needs one. Most tests send requests that must be refused, check that
 * nothing changed, then send the accepted one and read its effects through other routes. An ended
 * session shows itself by a 401 on its access token and on its refresh token. The deletion test
 * also looks straight into the database.
 */
#include "database.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

class Account_ : public ::testing::Test {
protected:
    LiveServer server;
    // Must stay below server: members are initialised in the order they are declared, and this one
    // already sends a request.
    Account alice = server.signUp();

    Reply post(const std::string& path, const Json& body, const std::string& token) {
        return server.callJson("POST", path, body, token);
    }
    Account signInAgain(const Account& account) {
        const Reply login =
            server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
        // The copy keeps everything but the tokens, so the result is the same user in a second
        // session beside the first.
        Account again = account;
        again.accessToken = login.json["access_token"];
        again.refreshToken = login.json["refresh_token"];
        return again;
    }
    Json sessions(const Account& account, const std::string& refreshHeader) {
        httplib::Headers headers;
        // An empty argument sends no header at all, which leaves the server only the access token
        // to tell the current session by.
        if (!refreshHeader.empty())
            headers.emplace("X-Refresh-Token", refreshHeader);
        return server.call("GET", "/users/me/sessions", "", account.accessToken, headers).json;
    }
};

TEST_F(Account_, AvatarUrlMustBeHttpsAndEmptyRemovesIt) {
    struct Case {
        Json value;
        int status;
        Json stored;
    };
    const Case cases[] = {
        {"https://img.example.test/a.png", 200, "https://img.example.test/a.png"},
        {"", 200, nullptr},
        {"http://img.example.test/a.png", 400, nullptr},
        {"file:///etc/passwd", 400, nullptr},
        {"https://", 400, nullptr},
        {"https:///path", 400, nullptr},
        {"https://a.test/with space", 400, nullptr},
        {"javascript:alert(1)", 400, nullptr},
    };
    for (const auto& c : cases) {
        // Back to null before each case, so a value left by an earlier case cannot be taken for
        // the result of this one.
        server.callJson("PATCH", "/users/me", Json{{"avatar_url", nullptr}}, alice.accessToken);
        const Reply reply = server.callJson("PATCH", "/users/me", Json{{"avatar_url", c.value}}, alice.accessToken);
        EXPECT_EQ(reply.status, c.status) << c.value.dump();
        EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).json["avatar_url"], c.stored)
            << c.value.dump();
    }
}

TEST_F(Account_, EmailChangeChecksPasswordAndAddress) {
    const Account bob = server.signUp();
    struct Case {
        std::string password;
        std::string email;
        int status;
    };
    // 409 is kept for an address that belongs to someone else; alice's own present address is a
    // plain 400, like a wrong password or a malformed address.
    const Case cases[] = {
        {"wrong password 1", "new@example.test", 400},
        {alice.password, "not-an-address", 400},
        {alice.password, bob.email, 409},
        {alice.password, alice.email, 400},
    };
    for (const auto& c : cases) {
        const Reply reply =
            post("/users/me/email", Json{{"password", c.password}, {"new_email", c.email}}, alice.accessToken);
        EXPECT_EQ(reply.status, c.status) << c.password << " " << c.email;
    }
    const Reply wrong = post("/users/me/email", Json{{"password", "wrong password 1"}, {"new_email", "x@example.test"}},
                             alice.accessToken);
    EXPECT_EQ(wrong.json["message"], "Incorrect password");
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).json["email"], alice.email);
}

TEST_F(Account_, EmailChangeTakesEffectAtOnceAndMailsBothAddresses) {
    // The mixed case is there so that the checks below can show the address stored, mailed to and
    // logged in with in lower case.
    const Reply reply =
        post("/users/me/email", Json{{"password", alice.password}, {"new_email", "New.Alice@Example.test"}},
             alice.accessToken);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json user = server.call("GET", "/users/me", "", alice.accessToken).json;
    EXPECT_EQ(user["email"], "new.alice@example.test");
    EXPECT_FALSE(user["email_verified"].get<bool>());
    const Json outbox = server.call("GET", "/__test/outbox").json;
    bool verification = false;
    bool notice = false;
    // The flags are gathered over the whole outbox, so neither the order of the two mails nor
    // other mails in it matter.
    for (const auto& mail : outbox) {
        verification |= mail["to"] == "new.alice@example.test" &&
                        mail["body"].get<std::string>().find("/auth/verify-email?token=") != std::string::npos;
        // alice.email still holds the old address, because the request changed the server's record
        // and not this struct.
        notice |= mail["to"] == alice.email && mail["subject"] == "Your email address was changed";
    }
    EXPECT_TRUE(verification) << outbox.dump();
    EXPECT_TRUE(notice) << outbox.dump();
    EXPECT_EQ(
        server.callJson("POST", "/auth/login", Json{{"email", "new.alice@example.test"}, {"password", alice.password}})
            .status,
        200);
}

TEST_F(Account_, PasswordChangeEndsTheOtherSessionsOnly) {
    const Account laptop = signInAgain(alice);
    struct Case {
        std::string oldPassword;
        std::string newPassword;
        int status;
    };
    const Case cases[] = {
        {"wrong password 1", "brand new pass 2", 400},
        {alice.password, "short", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post("/users/me/password", Json{{"old_password", c.oldPassword}, {"new_password", c.newPassword}},
                       alice.accessToken)
                      .status,
                  c.status)
            << c.oldPassword << " " << c.newPassword;
    // A refused change ends no session. This also gives the 401 further down its meaning: the
    // laptop was signed in until the change succeeded.
    EXPECT_EQ(server.call("GET", "/users/me", "", laptop.accessToken).status, 200);

    const Reply changed =
        post("/users/me/password", Json{{"old_password", alice.password}, {"new_password", "brand new pass 2"}},
             alice.accessToken);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 200);
    EXPECT_EQ(server.call("GET", "/users/me", "", laptop.accessToken).status, 401);
    EXPECT_EQ(server.callJson("POST", "/auth/refresh", Json{{"refresh_token", laptop.refreshToken}}).status, 401);
    EXPECT_EQ(
        server.callJson("POST", "/auth/login", Json{{"email", alice.email}, {"password", "brand new pass 2"}}).status,
        200);
    const Json outbox = server.call("GET", "/__test/outbox").json;
    // Read after the login above, so a mail sent by that login would take the last place and fail
    // this check.
    EXPECT_EQ(outbox.back()["subject"], "Your password was changed");
}

TEST_F(Account_, SessionListMarksTheCurrentOneByRefreshTokenElseAccessToken) {
    const Account laptop = signInAgain(alice);
    const Json byAccess = sessions(alice, "");
    ASSERT_EQ(byAccess.size(), 2u);
    // The refresh token names the session even when the access token belongs to another one.
    const Json byRefresh = sessions(alice, laptop.refreshToken);
    for (const Json* list : {&byAccess, &byRefresh}) {
        int current = 0;
        for (const auto& s : *list) {
            current += s["is_current"].get<bool>() ? 1 : 0;
            for (const char* member : {"id", "created_at", "expires_at", "user_agent", "ip_address", "last_used_at"})
                EXPECT_TRUE(s.contains(member)) << member;
        }
        EXPECT_EQ(current, 1);
    }
    const auto currentId = [](const Json& list) {
        for (const auto& s : list)
            if (s["is_current"].get<bool>())
                return s["id"].get<std::string>();
        return std::string();
    };
    // The access token's "sid" claim names its session, so the marked entry can be matched with a
    // token without asking the server again.
    EXPECT_EQ(currentId(byAccess), jwtPayload(alice.accessToken)["sid"]);
    EXPECT_EQ(currentId(byRefresh), jwtPayload(laptop.accessToken)["sid"]);
    // Another user's token is not a way to mark a session.
    const Account bob = server.signUp();
    EXPECT_EQ(currentId(sessions(alice, bob.refreshToken)), jwtPayload(alice.accessToken)["sid"]);
}

TEST_F(Account_, RefreshMovesLastUsedAt) {
    // Without these two minutes creation and last use could carry the same time, and the
    // comparison at the end would prove nothing.
    server.app().context().clock.advance(120 * 1000);
    const Reply refreshed = server.callJson("POST", "/auth/refresh", Json{{"refresh_token", alice.refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    // The header carries the token the refresh returned, not alice's first one. One entry in the
    // list shows that a refresh continues its session instead of opening another.
    const Json list = sessions(alice, refreshed.json["refresh_token"]);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0]["last_used_at"], list[0]["created_at"]);
}

TEST_F(Account_, RevokingOneSessionEndsItAndOthersAre404) {
    const Account laptop = signInAgain(alice);
    const Account bob = server.signUp();
    const std::string laptopId = jwtPayload(laptop.accessToken)["sid"];
    // Someone else's session gets the same 404 as an id that does not exist, so the answer does
    // not reveal that the session is there.
    EXPECT_EQ(server.call("DELETE", "/users/me/sessions/" + laptopId, "", bob.accessToken).status, 404);
    EXPECT_EQ(server.call("DELETE", "/users/me/sessions/no-such-id", "", alice.accessToken).status, 404);
    EXPECT_EQ(server.call("GET", "/users/me", "", laptop.accessToken).status, 200);

    EXPECT_EQ(server.call("DELETE", "/users/me/sessions/" + laptopId, "", alice.accessToken).status, 200);
    EXPECT_EQ(server.call("GET", "/users/me", "", laptop.accessToken).status, 401);
    EXPECT_EQ(server.callJson("POST", "/auth/refresh", Json{{"refresh_token", laptop.refreshToken}}).status, 401);
    EXPECT_EQ(sessions(alice, "").size(), 1u);
    EXPECT_EQ(server.call("DELETE", "/users/me/sessions/" + laptopId, "", alice.accessToken).status, 404);
}

TEST_F(Account_, RevokingAllSessionsEndsThisOneToo) {
    const Account laptop = signInAgain(alice);
    EXPECT_EQ(server.call("DELETE", "/users/me/sessions", "", alice.accessToken).status, 200);
    // The list's type is spelled out because &alice is an Account* and &laptop a const Account*; a
    // bare braced list could not settle on one type.
    for (const Account* a : std::initializer_list<const Account*>{&alice, &laptop}) {
        EXPECT_EQ(server.call("GET", "/users/me", "", a->accessToken).status, 401);
        EXPECT_EQ(server.callJson("POST", "/auth/refresh", Json{{"refresh_token", a->refreshToken}}).status, 401);
    }
}

TEST_F(Account_, DeletionLeavesNoRowOfTheUserInAnyTable) {
    const Account bob = server.signUp();
    // Both users get the same kinds of rows, so the end of the test can tell a deletion limited to
    // alice from one that clears whole tables.
    for (const Account* a : std::initializer_list<const Account*>{&alice, &bob}) {
        server.call("POST", "/tasks", R"({"title":"t"})", a->accessToken, {{"Idempotency-Key", "k-" + a->id}});
        server.callJson("PUT", "/users/me/preferences", Json{{"theme_mode", "dark"}}, a->accessToken);
    }
    // The deletion carries a key of its own, so a replay record written for this very request
    // would be found by the scan below as well.
    const Reply deleted = server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken,
                                          {{"Idempotency-Key", "delete-me"}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;

    Database& db = server.app().context().db;
    auto guard = db.lock();
    // The tables are looked up by their user_id column instead of being listed here, so a table
    // added later is covered without a change to this test.
    auto tables = db.prepare("SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c "
                             "WHERE m.type = 'table' AND c.name = 'user_id'");
    int checked = 0;
    while (tables.step()) {
        const std::string table = tables.text(0);
        // A table name cannot be a bound parameter, so it is quoted into the text; the user's id
        // is bound.
        auto count = db.prepare("SELECT COUNT(*) FROM \"" + table + "\" WHERE user_id = ?");
        count.bind(1, alice.id);
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.integer(0), 0) << table;
        ++checked;
    }
    // Guards against a lookup that finds no tables, with which the loop would pass without
    // checking anything.
    EXPECT_GT(checked, 3);
    // users holds the person's key in id, so it is checked by that column here.
    auto users = db.prepare("SELECT COUNT(*) FROM users WHERE id = ?");
    users.bind(1, alice.id);
    ASSERT_TRUE(users.step());
    EXPECT_EQ(users.integer(0), 0);
    auto kept = db.prepare("SELECT COUNT(*) FROM idempotency WHERE user_id = ?");
    kept.bind(1, bob.id);
    ASSERT_TRUE(kept.step());
    // Bob sent one request with a key, the task, and his record of it must survive.
    EXPECT_EQ(kept.integer(0), 1);
}

} // namespace
} // namespace korvella::server::testing
