/*
 * Drives a running server over HTTP through registration, sign-in, token renewal, sign-out and
 * emailed links, checking status codes and often the exact message. Session tests start from
 * signUp, whose account carries an access and a refresh token. refreshWith trades the refresh
 * token for a new pair, advanceSeconds moves the server's clock through a test route, and a GET of
 * /users/me then shows whether the session still lives. The order of steps matters in these tests,
 * because presenting a refresh token spends it and the clock is only ever moved forward.
 */
#include "auth_service.h"
#include "crypto.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace korvella::server::testing {
namespace {

// googletest builds a new fixture object for each test, so each test has its own LiveServer,
// started before its body and destroyed after it.
class Auth : public ::testing::Test {
protected:
    LiveServer server;
};

// One row of the registration table: the body is posted as it stands, and both status and message
// must match exactly. The name only labels failures.
struct RegisterCase {
    const char* name;
    Json body;
    int status;
    const char* message;
};

// Each row breaks one member and keeps the others well formed, so the message shows which check
// refused it. For example, "abc1" has a letter and a digit and fails only on its 4 characters,
// while "abcdefgh" has the required 8 and fails only for want of a digit. A new row should
// likewise break one rule at a time.
TEST_F(Auth, RegisterValidatesEveryMember) {
    const RegisterCase cases[] = {
        {"no email", {{"password", "abcdefg1"}, {"display_name", "A"}}, 400, "Missing member: email"},
        {"bad email",
         {{"email", "nobody"}, {"password", "abcdefg1"}, {"display_name", "A"}},
         400,
         "Please enter a valid email address"},
        {"short password",
         {{"email", "a@x.test"}, {"password", "abc1"}, {"display_name", "A"}},
         400,
         "Password must be at least 8 characters"},
        {"no digit",
         {{"email", "a@x.test"}, {"password", "abcdefgh"}, {"display_name", "A"}},
         400,
         "Password must include at least one number"},
        {"no letter",
         {{"email", "a@x.test"}, {"password", "12345678"}, {"display_name", "A"}},
         400,
         "Password must include at least one letter"},
        {"blank name",
         {{"email", "a@x.test"}, {"password", "abcdefg1"}, {"display_name", "  "}},
         400,
         "Please enter your name"},
        {"number as email",
         {{"email", 5}, {"password", "abcdefg1"}, {"display_name", "A"}},
         400,
         "Member must be text: email"},
        {"bad zone",
         {{"email", "a@x.test"}, {"password", "abcdefg1"}, {"display_name", "A"}, {"timezone", "../../etc/passwd"}},
         400,
         "Unknown time zone: ../../etc/passwd"},
    };
    for (const auto& c : cases) {
        const Reply reply = server.callJson("POST", "/auth/register", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // The empty fallback turns an object without a message into an ordinary mismatch instead
        // of an exception.
        EXPECT_EQ(reply.json.value("message", ""), c.message) << c.name;
    }
}

TEST_F(Auth, RegisterRefusesATakenEmailWhateverItsCase) {
    server.signUp("taken@example.test");
    // The address differs from the first in case and in its surrounding spaces, so a 409 needs
    // both to be ignored. The password and name are valid, which keeps a 400 from answering first.
    const Reply reply =
        server.callJson("POST", "/auth/register",
                        Json{{"email", " Taken@Example.TEST "}, {"password", "abcdefg1"}, {"display_name", "B"}});
    EXPECT_EQ(reply.status, 409);
}

TEST_F(Auth, LoginAnswersTheAuthResponseWithEveryUserMember) {
    const Account account = server.signUp();
    const Reply reply =
        server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.json["access_token"].is_string());
    ASSERT_TRUE(reply.json["refresh_token"].is_string());
    const Json& user = reply.json["user"];
    // The types are those of a new account that has just signed in: avatar_url is null, while
    // last_login_at is already text.
    const std::vector<std::pair<const char*, Json::value_t>> members = {
        {"id", Json::value_t::string},
        {"email", Json::value_t::string},
        {"display_name", Json::value_t::string},
        {"avatar_url", Json::value_t::null},
        {"timezone", Json::value_t::string},
        {"email_verified", Json::value_t::boolean},
        {"ai_include_tasks", Json::value_t::boolean},
        {"ai_include_notes", Json::value_t::boolean},
        {"ai_include_knowledge", Json::value_t::boolean},
        {"ai_include_people", Json::value_t::boolean},
        {"ai_include_calendar", Json::value_t::boolean},
        {"created_at", Json::value_t::string},
        {"updated_at", Json::value_t::string},
        {"last_login_at", Json::value_t::string},
    };
    // Must stop the test on a mismatch: the loop below steps the iterator once per expected
    // member, and a smaller object would take it past the end.
    ASSERT_EQ(user.size(), members.size());
    auto it = user.begin();
    for (const auto& [name, type] : members) {
        // The walk goes by position, so member order is checked too. The list is not alphabetical,
        // so this passes only if Json keeps the order in which the members arrived.
        EXPECT_EQ(it.key(), name);
        EXPECT_EQ(it.value().type(), type) << name;
        ++it;
    }
    // The walk above checked only types; these lines pin the starting values of three flags.
    EXPECT_FALSE(user["email_verified"].get<bool>());
    EXPECT_FALSE(user["ai_include_people"].get<bool>());
    EXPECT_TRUE(user["ai_include_notes"].get<bool>());
}

TEST_F(Auth, WrongCredentialsAre401WithAMessage) {
    const Account account = server.signUp();
    // First a real address with a wrong password, then an unknown address with a password that is
    // valid elsewhere. Both must get the same status and text, so the answer does not tell whether
    // the address has an account.
    for (const Json& body : {Json{{"email", account.email}, {"password", "wrong pass 1"}},
                             Json{{"email", "nobody@example.test"}, {"password", account.password}}}) {
        const Reply reply = server.callJson("POST", "/auth/login", body);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.json.value("message", ""), "Invalid email or password");
    }
}

TEST_F(Auth, RepeatedFailedSignInsAreThrottledWithRetryAfter) {
    const Account account = server.signUp();
    const Json wrong = {{"email", account.email}, {"password", "wrong pass 1"}};
    // All ten failures must still answer 401; a lower limit would stop the test here. The eleventh
    // attempt is the first to be throttled.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(server.callJson("POST", "/auth/login", wrong).status, 401);
    // Sent with the right password, so the 429 shows that correct credentials do not lift the
    // throttle.
    const Reply locked =
        server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
    EXPECT_EQ(locked.status, 429);
    // stoi throws if the header holds no number, which googletest reports as a failure of this
    // test. The accepted range is 1 to 900 seconds.
    const int retryAfter = std::stoi(locked.header("retry-after"));
    EXPECT_GT(retryAfter, 0);
    EXPECT_LE(retryAfter, 15 * 60);
}

TEST_F(Auth, AccessTokenIsAJwtWithIntegerExpFifteenMinutesOut) {
    const Account account = server.signUp();
    const Json claims = jwtPayload(account.accessToken);
    // An exp written as 900.0 would parse as a floating-point number and fail here, even though
    // its value is whole.
    ASSERT_TRUE(claims["exp"].is_number_integer());
    ASSERT_TRUE(claims["iat"].is_number_integer());
    EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 15 * 60);
    EXPECT_EQ(claims["sub"], account.id);
}

TEST_F(Auth, ExpIsHonouredValidAtExpAndRefusedAfter) {
    const Account account = server.signUp();
    // Both times come from the token itself, so the steps below follow whatever lifetime the
    // server issued.
    const long long exp = jwtPayload(account.accessToken)["exp"];
    const long long iat = jwtPayload(account.accessToken)["iat"];
    // The clock hook moves the server to exp (still valid), then one second past it.
    server.callJson("POST", "/__test/clock", Json{{"advance_seconds", exp - iat - 1}});
    EXPECT_EQ(server.call("GET", "/users/me", "", account.accessToken).status, 200);
    // The clock is not pinned in this test. With a lifetime of 900 seconds the first step is 899,
    // which leaves up to a second for the requests in between; this one brings the total to 901,
    // past exp however fast they ran.
    server.callJson("POST", "/__test/clock", Json{{"advance_seconds", 2}});
    const Reply expired = server.call("GET", "/users/me", "", account.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json.value("message", ""), "Access token expired");
    // The refresh token still works and gives a token that is valid now.
    const Reply refreshed = server.callJson("POST", "/auth/refresh", Json{{"refresh_token", account.refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(server.call("GET", "/users/me", "", refreshed.json["access_token"]).status, 200);
}

TEST_F(Auth, MalformedAndForeignTokensAre401) {
    const Account account = server.signUp();
    const std::string& good = account.accessToken;
    const auto dot = good.rfind('.');
    std::string flipped = good;
    // The replacement always differs from what was there: 'A' becomes 'B', and anything else
    // becomes 'A'. It sits inside the signature because the last character of a base64url text can
    // hold padding bits that a decoder may ignore.
    flipped[dot + 3] = flipped[dot + 3] == 'A' ? 'B' : 'A';
    const std::string header = good.substr(0, good.find('.'));
    // Takes the text between the first and last dots without either dot. In "aa.bbb.cc" the dots
    // are at 2 and 6, giving substr(3, 3), which is "bbb".
    const std::string body = good.substr(good.find('.') + 1, dot - good.find('.') - 1);
    // Keeps the real claims but declares no algorithm. The trailing dot leaves an empty signature,
    // so the token still has three parts.
    const std::string none = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + body + ".";
    // substr(dot) brings the old signature along with its leading dot. The exp lies far in the
    // future, so expiry cannot be the reason for the 401.
    const std::string forged =
        header + "." + base64UrlEncode(R"({"sub":"x","sid":"y","exp":99999999999})") + good.substr(dot);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no header", ""},
        {"not bearer", "Basic " + good},
        {"empty token", "Bearer "},
        {"one part", "Bearer abc"},
        {"four parts", "Bearer " + good + ".x"},
        {"flipped signature", "Bearer " + flipped},
        {"alg none", "Bearer " + none},
        {"claims swapped under the old signature", "Bearer " + forged},
    };
    for (const auto& [name, authorization] : cases) {
        httplib::Headers headers;
        // The empty row sends no Authorization header at all, which is a different case from
        // "Bearer " with nothing after it.
        if (!authorization.empty())
            headers.emplace("Authorization", authorization);
        // The access token argument stays empty because the row supplies its own Authorization
        // header.
        const Reply reply = server.call("GET", "/users/me", "", "", headers);
        EXPECT_EQ(reply.status, 401) << name;
        EXPECT_FALSE(reply.json.value("message", "").empty()) << name;
    }
}

// Returns the reply without judging it, since callers expect a refusal as often as a new pair.
Reply refreshWith(LiveServer& server, const std::string& token) {
    return server.callJson("POST", "/auth/refresh", Json{{"refresh_token", token}});
}

// Steps add up over a test, and zero is accepted. ASSERT_EQ needs a void function and returns only
// from this helper: a failure is recorded, but the calling test runs on.
void advanceSeconds(LiveServer& server, long long seconds) {
    ASSERT_EQ(server.callJson("POST", "/__test/clock", Json{{"advance_seconds", seconds}}).status, 200);
}

TEST_F(Auth, RefreshRotatesAndATokenReusedAfterTheGraceWindowEndsTheFamily) {
    const Account account = server.signUp();
    const Reply first = refreshWith(server, account.refreshToken);
    ASSERT_EQ(first.status, 200);
    // A renewal answers the two tokens alone, without the user object that a login adds.
    ASSERT_EQ(first.json.size(), 2u);
    const std::string second = first.json["refresh_token"];
    EXPECT_NE(second, account.refreshToken);
    EXPECT_EQ(second.size(), 64u); // 256 random bits in hex

    // The rotated-away token comes back late: the whole session ends, including the newest pair.
    advanceSeconds(server, AuthService::kReuseGraceSeconds + 1);
    const Reply reuse = refreshWith(server, account.refreshToken);
    EXPECT_EQ(reuse.status, 401);
    EXPECT_EQ(reuse.json.value("message", ""), "Refresh token was already used; the session has been ended");
    // This token was never presented before, so its 401 comes from the ended session and not from
    // a reuse of its own. Checked earlier, it would have renewed normally.
    EXPECT_EQ(refreshWith(server, second).status, 401);
    EXPECT_EQ(server.call("GET", "/users/me", "", first.json["access_token"]).status, 401);
}

// Two windows renewing with one token, or a renewal whose answer was lost, present the spent token again at once.
TEST_F(Auth, ASpentTokenPresentedWithinTheGraceWindowGetsTheSamePairAndTheSessionLives) {
    struct Case {
        const char* name;
        long long secondsLater; // after the rotation, on a stopped clock
        bool samePair;
    };
    // The window includes its last second: exactly kReuseGraceSeconds after the rotation still
    // gets the pair, and one second more ends the session.
    const Case cases[] = {
        {"at once", 0, true},
        {"at the window's last second", AuthService::kReuseGraceSeconds, true},
        {"a second after it", AuthService::kReuseGraceSeconds + 1, false},
    };
    // With the clock stopped, only advanceSeconds moves time. Otherwise the row at the last second
    // could slip past the boundary while its requests run.
    server.app().context().clock.pin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own account because the last one ends its session. The clock is not
        // set back between rows, but each window is counted from that row's own rotation.
        const Account account = server.signUp();
        const Reply first = refreshWith(server, account.refreshToken);
        ASSERT_EQ(first.status, 200);
        advanceSeconds(server, c.secondsLater);
        const Reply again = refreshWith(server, account.refreshToken);
        const Reply third = refreshWith(server, account.refreshToken);
        if (c.samePair) {
            ASSERT_EQ(again.status, 200);
            // Compares the whole answer, so both the access and the refresh token must be the ones
            // already issued.
            EXPECT_EQ(again.json, first.json) << "the pair the rotation issued, not a new one";
            EXPECT_EQ(third.json, first.json) << "every window in the crossing gets it";
        } else {
            EXPECT_EQ(again.status, 401);
        }
        const Reply me = server.call("GET", "/users/me", "", first.json["access_token"]);
        EXPECT_EQ(me.status, c.samePair ? 200 : 401);
        const Reply next = refreshWith(server, first.json["refresh_token"]);
        EXPECT_EQ(next.status, c.samePair ? 200 : 401) << "the successor renews only while the session lives";
        if (c.samePair) {
            // That successor is now spent in its turn: its own window applies, the session goes on.
            EXPECT_EQ(refreshWith(server, first.json["refresh_token"]).json, next.json);
        }
    }
}

TEST_F(Auth, TheGraceWindowNeverAnswersForAnEndedSessionOrAnotherSession) {
    server.app().context().clock.pin();
    const Account account = server.signUp();
    // A second session for the same account, beside the one signUp opened.
    const Reply laptop =
        server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
    ASSERT_EQ(laptop.status, 200);
    const Reply first = refreshWith(server, account.refreshToken);
    const Reply laptopFirst = refreshWith(server, laptop.json["refresh_token"]);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(laptopFirst.status, 200);

    // Each session's spent token answers its own successor, never the other session's.
    const Reply again = refreshWith(server, account.refreshToken);
    EXPECT_EQ(again.json, first.json);
    // The sid claim names the session, so this ties the repeated answer to the session whose token
    // was presented.
    EXPECT_EQ(jwtPayload(again.json["access_token"])["sid"], jwtPayload(account.accessToken)["sid"]);
    EXPECT_EQ(refreshWith(server, laptop.json["refresh_token"]).json, laptopFirst.json);

    // Signed out with the successor: the spent token, though within its window, gets nothing.
    ASSERT_EQ(server.callJson("POST", "/auth/logout", Json{{"refresh_token", first.json["refresh_token"]}}).status,
              200);
    // The pinned clock has not moved since the rotation, so this 401 is due to the sign-out and
    // not to a window that ran out.
    const Reply afterSignOut = refreshWith(server, account.refreshToken);
    EXPECT_EQ(afterSignOut.status, 401);
    EXPECT_FALSE(afterSignOut.json.contains("access_token"));
    EXPECT_EQ(server.call("GET", "/users/me", "", laptopFirst.json["access_token"]).status, 200)
        << "the other session goes on";

    // A reuse after the window ends only its own session.
    advanceSeconds(server, AuthService::kReuseGraceSeconds + 1);
    // The laptop's token was rotated before the clock moved, so it now comes back exactly one
    // second too late. Its access token answered 200 just above and is refused after this reuse.
    EXPECT_EQ(refreshWith(server, laptop.json["refresh_token"]).status, 401);
    EXPECT_EQ(server.call("GET", "/users/me", "", laptopFirst.json["access_token"]).status, 401);
}

TEST_F(Auth, RenewalsCrossingOnTheServerGetOnePairAndKeepTheSession) {
    const Account account = server.signUp();
    constexpr int kWindows = 4;
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // reallocates. The index is captured by value because the loop changes it.
    std::vector<Reply> replies(kWindows);
    std::vector<std::thread> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.emplace_back([&, i] { replies[i] = refreshWith(server, account.refreshToken); });
    // Joining comes before any reply is read, and a thread still joinable when the vector is
    // destroyed would terminate the program. The checks then run on the test's own thread.
    for (auto& window : windows)
        window.join();
    for (const Reply& reply : replies) {
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json, replies[0].json);
    }
    EXPECT_EQ(server.call("GET", "/users/me", "", replies[0].json["access_token"]).status, 200);
}

// Each renewal issues a token valid for 30 days from then: valid at the 30 days themselves, refused a second later.
TEST_F(Auth, ARefreshTokenExpiresThirtyDaysAfterItWasIssued) {
    struct Case {
        const char* name;
        long long renewedAfter;   // seconds after sign-in of a renewal first, or -1 for none
        long long presentedAfter; // seconds after the token presented was issued
        int status;
    };
    constexpr long long day = 24 * 3600;
    // The renewed rows present their token 20 + 30 = 50 days after sign-in, when a lifetime
    // counted from sign-in would have ended. They pass only if each renewal starts a new 30 days.
    const Case cases[] = {
        {"a sign-in's token at 30 days", -1, 30 * day, 200},
        {"a sign-in's token a second after", -1, 30 * day + 1, 401},
        {"a renewed token 30 days after its renewal", 20 * day, 30 * day, 200},
        {"a renewed token a second after", 20 * day, 30 * day + 1, 401},
    };
    server.app().context().clock.pin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Account account = server.signUp();
        std::string token = account.refreshToken;
        // The token from the renewal replaces the spent one, so what is presented later tests
        // expiry and not reuse.
        if (c.renewedAfter >= 0) {
            advanceSeconds(server, c.renewedAfter);
            const Reply renewed = refreshWith(server, token);
            ASSERT_EQ(renewed.status, 200);
            token = renewed.json["refresh_token"];
        }
        advanceSeconds(server, c.presentedAfter);
        const Reply reply = refreshWith(server, token);
        EXPECT_EQ(reply.status, c.status);
        // The message tells expiry apart from the other reasons for a 401, such as reuse.
        if (c.status == 401)
            EXPECT_EQ(reply.json.value("message", ""), "Refresh token expired");
    }
}

TEST_F(Auth, ReuseInOneSessionLeavesOtherSessionsAlone) {
    const Account account = server.signUp();
    const Reply other =
        server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", account.password}});
    // The first call spends the token and the one after the window counts as reuse. Their replies
    // are ignored because only the other session matters here.
    refreshWith(server, account.refreshToken);
    advanceSeconds(server, AuthService::kReuseGraceSeconds + 1);
    refreshWith(server, account.refreshToken);
    // The other session's access token has aged by kReuseGraceSeconds + 1, so this 200 also needs
    // the window to stay shorter than the 15-minute life of an access token.
    EXPECT_EQ(server.call("GET", "/users/me", "", other.json["access_token"]).status, 200);
    EXPECT_EQ(refreshWith(server, other.json["refresh_token"]).status, 200);
}

TEST_F(Auth, RefreshRefusalsAre4xx) {
    // Bodies are sent as raw text because the last one is not valid JSON. A missing, mistyped or
    // unparsable member is 400; a well-formed token the server does not know is 401.
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({})", 400},
        {R"({"refresh_token": 7})", 400},
        {R"({"refresh_token": "0000"})", 401},
        {R"({"refresh_token")", 400},
    };
    for (const auto& [body, status] : cases)
        EXPECT_EQ(server.call("POST", "/auth/refresh", body).status, status) << body;
}

TEST_F(Auth, LogoutEndsTheSessionOfItsRefreshToken) {
    const Account account = server.signUp();
    EXPECT_EQ(server.callJson("POST", "/auth/logout", Json{{"refresh_token", account.refreshToken}}).status, 200);
    // The access token has not reached its exp, so the refusal shows that the server also looks at
    // the session behind the token.
    EXPECT_EQ(server.call("GET", "/users/me", "", account.accessToken).status, 401);
    EXPECT_EQ(server.callJson("POST", "/auth/refresh", Json{{"refresh_token", account.refreshToken}}).status, 401);
    // Signing out twice, or with an unknown token, is not an error.
    EXPECT_EQ(server.callJson("POST", "/auth/logout", Json{{"refresh_token", account.refreshToken}}).status, 200);
    EXPECT_EQ(server.callJson("POST", "/auth/logout", Json{{"refresh_token", "ffff"}}).status, 200);
}

TEST_F(Auth, EmailsGoToTheOutboxAndTheirLinksWorkOnce) {
    const Account account = server.signUp();
    const Json outbox = server.call("GET", "/__test/outbox").json;
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0]["to"], account.email);
    const std::string body = outbox[0]["body"];
    const auto at = body.find("/auth/verify-email?token=");
    ASSERT_NE(at, std::string::npos);
    // Cuts the path from the link up to the end of its line. If no newline follows, the count is
    // larger than the rest and substr stops at the end of the text.
    const std::string path = body.substr(at, body.find('\n', at) - at);
    // No access token is sent: the token in the query is enough to verify the address.
    EXPECT_EQ(server.call("GET", path).status, 200);
    EXPECT_EQ(server.call("GET", path).status, 400);
    EXPECT_TRUE(server.call("GET", "/users/me", "", account.accessToken).json["email_verified"].get<bool>());
}

TEST_F(Auth, ForgotPasswordAnswersAlikeForUnknownAddressesAndResetWorks) {
    const Account account = server.signUp();
    const Reply known = server.callJson("POST", "/auth/forgot-password", Json{{"email", account.email}});
    const Reply unknown = server.callJson("POST", "/auth/forgot-password", Json{{"email", "ghost@example.test"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.status, 200);
    // Whole bodies are compared, so any difference in wording would show which address has an
    // account.
    EXPECT_EQ(known.body, unknown.body);
    const Json outbox = server.call("GET", "/__test/outbox").json;
    ASSERT_EQ(outbox.size(), 2u); // verification, then the one reset
    const std::string body = outbox[1]["body"];
    // 10 is the length of the searched text, from its first quote to the one that opens the value,
    // so the position lands on the token's first character. The next 64 characters are the token.
    const auto at = body.find("\"token\": \"") + 10;
    const std::string token = body.substr(at, 64);
    const Reply reset =
        server.callJson("POST", "/auth/reset-password", Json{{"token", token}, {"password", "new pass 22"}});
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(server.call("GET", "/users/me", "", account.accessToken).status, 401); // old sessions end
    EXPECT_EQ(
        server.callJson("POST", "/auth/login", Json{{"email", account.email}, {"password", "new pass 22"}}).status,
        200);
    // The new password meets the registration rules, so the 400 comes from the token having been
    // used already.
    EXPECT_EQ(
        server.callJson("POST", "/auth/reset-password", Json{{"token", token}, {"password", "other pass 3"}}).status,
        400);
}

} // namespace
} // namespace korvella::server::testing
