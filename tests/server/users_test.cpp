/*
 * Drives the user endpoints of a live server over HTTP: preferences, privacy switches, the
 * profile, account deletion and email verification. Each test of the fixture starts with its own
 * server and one signed-up account, makes its writes, and then reads the state back, since a
 * status alone would not show that a refused write left the data untouched. Some tests sign up a
 * second account to show that settings belong to one user. Mail and change entries are read
 * through the server's /__test endpoints.
 */
#include "live_server.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

// GoogleTest builds this anew for each test, so nothing carries over from one to the next. The
// server must be declared before alice, because members are initialised in that order and her
// sign-up needs it running.
class Users : public ::testing::Test {
protected:
    LiveServer server;
    Account alice = server.signUp();

    Reply putPreferences(const Json& patch) {
        return server.callJson("PUT", "/users/me/preferences", patch, alice.accessToken);
    }
};

TEST_F(Users, PreferencesStartWithTheThemeAndAnEmptySidebarConfig) {
    const Reply reply = server.call("GET", "/users/me/preferences", "", alice.accessToken);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(reply.json, (Json{{"theme_mode", "system"}, {"sidebar_config", Json::object()}}));
}

// Four partial writes build one result. The second adds item_tomorrow and section_areas beside the
// two members of the first, the third changes only the theme, and the fourth removes
// section_areas, because null deletes a member and is not stored.
TEST_F(Users, PreferencePutsMergeSidebarConfigMembers) {
    putPreferences(Json{{"sidebar_config", {{"onboarding_completed", true}, {"bottombar_order", {"today", "inbox"}}}}});
    // The sidebar reset sends the whole sidebar form; it must not erase the other members.
    putPreferences(Json{{"sidebar_config", {{"item_tomorrow", false}, {"section_areas", true}}}});
    putPreferences(Json{{"theme_mode", "dark"}});
    putPreferences(Json{{"sidebar_config", {{"section_areas", nullptr}}}});
    const Json stored = server.call("GET", "/users/me/preferences", "", alice.accessToken).json;
    EXPECT_EQ(stored["theme_mode"], "dark");
    EXPECT_EQ(
        stored["sidebar_config"],
        (Json{{"onboarding_completed", true}, {"bottombar_order", {"today", "inbox"}}, {"item_tomorrow", false}}));
}

TEST_F(Users, BadPreferenceWritesAre400AndChangeNothing) {
    putPreferences(Json{{"theme_mode", "light"}});
    // An unknown theme, a list where an object belongs, a body that is not an object, and JSON cut
    // short. They go out as raw text because the last one cannot be built as a Json value.
    for (const std::string body : {R"({"theme_mode": "purple"})", R"({"sidebar_config": [1]})", R"([1])", R"({"x":)"})
        EXPECT_EQ(server.call("PUT", "/users/me/preferences", body, alice.accessToken).status, 400) << body;
    EXPECT_EQ(server.call("GET", "/users/me/preferences", "", alice.accessToken).json["theme_mode"], "light");
}

TEST_F(Users, PreferencesAreEachUsersOwn) {
    const Account bob = server.signUp();
    putPreferences(Json{{"sidebar_config", {{"onboarding_completed", true}}}});
    EXPECT_EQ(server.call("GET", "/users/me/preferences", "", bob.accessToken).json["sidebar_config"], Json::object());
}

// A write that names one switch leaves the other four alone. The same value also appears in the
// profile as ai_include_people.
TEST_F(Users, PrivacySettingsReadAndWriteTheStoredSwitches) {
    const Json defaults = {{"include_tasks", true},
                           {"include_notes", true},
                           {"include_knowledge", true},
                           {"include_people", false},
                           {"include_calendar", true}};
    EXPECT_EQ(server.call("GET", "/users/me/privacy-settings", "", alice.accessToken).json, defaults);
    const Reply put =
        server.callJson("PUT", "/users/me/privacy-settings", Json{{"include_people", true}}, alice.accessToken);
    EXPECT_EQ(put.status, 200);
    EXPECT_TRUE(put.json["include_people"].get<bool>());
    EXPECT_TRUE(server.call("GET", "/users/me", "", alice.accessToken).json["ai_include_people"].get<bool>());
    // Signing up after alice's change shows that it did not alter the defaults for new accounts.
    const Account bob = server.signUp();
    EXPECT_EQ(server.call("GET", "/users/me/privacy-settings", "", bob.accessToken).json, defaults);
}

TEST_F(Users, BadPrivacySettingsAre400AndChangeNothing) {
    for (const std::string body :
         {R"({"include_notes": false, "include_tasks": "no"})", R"({"include_tasks": 0})", R"({"include_tasks": null})",
          R"({"ai_include_tasks": false})", R"([true])", R"({"include_tasks":)"})
        EXPECT_EQ(server.call("PUT", "/users/me/privacy-settings", body, alice.accessToken).status, 400) << body;
    const Json stored = server.call("GET", "/users/me/privacy-settings", "", alice.accessToken).json;
    EXPECT_TRUE(stored["include_tasks"].get<bool>());
    EXPECT_TRUE(stored["include_notes"].get<bool>());
}

// The cases run in order on one account, so the state read at the end is the sum of the accepted
// patches. Berlin, set first, has to survive the three refused zones, and Alice B the empty name.
TEST_F(Users, ProfilePatchAcceptsTheProfileMembersOnly) {
    struct Case {
        Json patch;
        int status;
    };
    const Case cases[] = {
        {{{"timezone", "Europe/Berlin"}}, 200},
        {{{"timezone", "Mars/Olympus"}}, 400},
        {{{"timezone", "../../etc/passwd"}}, 400},
        {{{"timezone", 3}}, 400},
        {{{"display_name", "Alice B"}, {"ai_include_people", true}}, 200},
        {{{"display_name", ""}}, 400},
        {{{"ai_include_tasks", "yes"}}, 400},
        {{{"avatar_url", nullptr}}, 200},
        {{{"email", "other@example.test"}}, 400},
        {{{"email_verified", true}}, 400},
        {{{"id", "x"}}, 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server.callJson("PATCH", "/users/me", c.patch, alice.accessToken).status, c.status) << c.patch.dump();
    const Json user = server.call("GET", "/users/me", "", alice.accessToken).json;
    EXPECT_EQ(user["timezone"], "Europe/Berlin");
    EXPECT_EQ(user["display_name"], "Alice B");
    EXPECT_TRUE(user["ai_include_people"].get<bool>());
    // The address and its verified flag cannot be changed through the profile, so both still have
    // their values from sign-up.
    EXPECT_EQ(user["email"], alice.email);
    EXPECT_FALSE(user["email_verified"].get<bool>());
}

// Tries a wrong and a missing password first, then deletes the account and checks every way back
// in.
TEST_F(Users, DeletingTheAccountNeedsThePasswordAndRemovesEverything) {
    server.call("POST", "/tasks", R"({"id":"kept-id","title":"t"})", alice.accessToken);
    const Reply wrong = server.callJson("DELETE", "/users/me", Json{{"password", "not it 123"}}, alice.accessToken);
    EXPECT_EQ(wrong.status, 400); // never 401, which would read as an expired session
    EXPECT_EQ(wrong.json["message"], "Incorrect password");
    EXPECT_EQ(server.call("DELETE", "/users/me", "{}", alice.accessToken).status, 400);

    EXPECT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    // The token was issued before the deletion and must stop working with it; logging in and
    // refreshing fail in the same way.
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).status, 401);
    EXPECT_EQ(server.callJson("POST", "/auth/login", Json{{"email", alice.email}, {"password", alice.password}}).status,
              401);
    EXPECT_EQ(server.callJson("POST", "/auth/refresh", Json{{"refresh_token", alice.refreshToken}}).status, 401);
    const Account bob = server.signUp();
    // Another user can create a task with the id alice had used, which shows that her task no
    // longer holds it.
    EXPECT_EQ(server.call("POST", "/tasks", R"({"id":"kept-id","title":"t"})", bob.accessToken).status, 201);
    EXPECT_TRUE(server.call("GET", "/__test/changes?user_id=" + alice.id).json["entries"].empty());
}

TEST_F(Users, ResendVerificationWritesAnotherEmailUntilVerified) {
    EXPECT_EQ(server.call("POST", "/users/me/resend-verification", "", alice.accessToken).status, 200);
    const Json outbox = server.call("GET", "/__test/outbox").json;
    // The first email is from sign-up and the second from the resend, so index 1 is the new one.
    ASSERT_EQ(outbox.size(), 2u);
    const std::string body = outbox[1]["body"];
    const auto at = body.find("/auth/verify-email?token=");
    // Follows the link as a reader would: from the path up to the end of its line. Without a line
    // break, find returns npos and substr simply runs to the end of the text.
    server.call("GET", body.substr(at, body.find('\n', at) - at));
    const Reply again = server.call("POST", "/users/me/resend-verification", "", alice.accessToken);
    EXPECT_EQ(again.json["message"], "Your email address is already verified");
    // Still two emails: once the address is verified the request is answered but writes nothing.
    EXPECT_EQ(server.call("GET", "/__test/outbox").json.size(), 2u);
}

// Uses a bare server and not the fixture, since the point is an answer without any account.
TEST(Health, AnswersWithoutAToken) {
    LiveServer server;
    const Reply reply = server.call("GET", "/health");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["status"], "ok");
}

} // namespace
} // namespace korvella::server::testing
