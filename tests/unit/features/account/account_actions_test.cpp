/*
 * Drives the profile and account actions against a scripted transport and checks both ends: the
 * request sent and the effect of the answer. The fixture builds a provider container whose
 * session, API client and secure storage are replaced, and a test calls start before it touches
 * any action. Each test then scripts an answer, runs the action's coroutine to completion with
 * runSync, and inspects the recorded request, the returned value, the error or the signed-in
 * user's name.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "features/account/account_actions.h"
#include "features/auth/auth_controller.h"
#include "support/fake_secure_store.h"
#include "support/fake_transport.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FakeTransport;

// Serves both as the user signed in at the start and as the server's answer. Only the display name
// varies, so the name alone tells which of the two the session holds.
Json accountUserJson(const char* name) {
    return Json{{"id", "u1"},
                {"email", "a@example.com"},
                {"display_name", name},
                {"avatar_url", nullptr},
                {"timezone", "UTC"},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"updated_at", "2026-01-01T00:00:00Z"}};
}

Json sessionJsonFor(const char* id, bool current) {
    return Json{{"id", id},
                {"user_agent", "Korvella/1.0"},
                {"ip_address", nullptr},
                {"created_at", "2026-01-01T00:00:00Z"},
                {"last_used_at", nullptr},
                {"expires_at", "2026-02-01T00:00:00Z"},
                {"is_current", current}};
}

// Stands in for the real session notifier: its build hands back the state it was given, so a test
// chooses who is signed in and with which tokens.
class AccountFixedSession final : public AuthStateNotifier {
public:
    explicit AccountFixedSession(AuthState initial)
        : m_initial(std::move(initial)) {}
    AuthState build(Ref&) override { return m_initial; }

private:
    AuthState m_initial;
};

class AccountActionsTest : public ::testing::Test {
protected:
    // Has to run before profile(), account() or userName(), which all read the container. Calling
    // it again replaces the container and with it the session, but the transport stays, along with
    // the requests it has recorded. The state is captured by copy because the factory is kept
    // after this call returns.
    void start(AuthState auth) {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([auth] { return std::make_shared<AccountFixedSession>(auth); }),
            apiClientProvider.overrideWithValue(client),
            secureStorageProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
        });
    }
    static AuthState signedIn(const char* refresh = "refresh-1") {
        return AuthState::signedIn(User::fromJson(accountUserJson("Old")), "access", refresh);
    }
    ProfileActions& profile() { return container->read(profileActionsProvider.notifier()); }
    AccountActions& account() { return container->read(accountActionsProvider.notifier()); }
    // Reads through the user without a check, so it needs a signed-in state.
    QString userName() { return container->read(authStateProvider).user->displayName(); }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // Initialised from transport, which therefore has to be declared above it: members are
    // initialised in declaration order.
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    // Null until start runs.
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(AccountActionsTest, EachCallSendsItsMethodPathAndBody) {
    start(signedIn());
    struct Case {
        const char* name;
        // Held as a function so the request is made when the loop calls it, after its answer has
        // been scripted, and not while the table is being built.
        std::function<QCoro::Task<>()> call;
        const char* method;
        const char* path;
        // nullopt means the request has no body at all.
        std::optional<Json> body;
    };
    // Some rows pin what must not be altered or lost: the password " pw " keeps its spaces,
    // removing the photo sends an empty string instead of null, and the slash in session id "s/1"
    // is escaped as %2F so that the id stays one path segment.
    const Case cases[] = {
        {"display name", [&] { return profile().updateDisplayName("New"); }, "PATCH", "/users/me",
         Json{{"display_name", "New"}}},
        {"photo removed", [&] { return profile().updateAvatarUrl(""); }, "PATCH", "/users/me",
         Json{{"avatar_url", ""}}},
        {"e-mail", [&] { return profile().changeEmail("b@example.com", " pw "); }, "POST", "/users/me/email",
         Json{{"password", " pw "}, {"new_email", "b@example.com"}}},
        {"one session", [&] { return account().revokeSession("s/1"); }, "DELETE", "/users/me/sessions/s%2F1",
         std::nullopt},
        {"all sessions", [&] { return account().revokeAllSessions(); }, "DELETE", "/users/me/sessions", std::nullopt},
        {"password", [&] { return account().changePassword("old pw", "new pw 12"); }, "POST", "/users/me/password",
         Json{{"old_password", "old pw"}, {"new_password", "new pw 12"}}},
        {"deletion", [&] { return account().deleteAccount("pw"); }, "DELETE", "/users/me", Json{{"password", "pw"}}},
    };
    for (const auto& c : cases) {
        // All rows share one transport, so the record is cleared to make the count of 1 below
        // apply to this call.
        transport->sent.clear();
        transport->script({FakeTransport::answer(200, accountUserJson("New"))});
        runSync(c.call());
        ASSERT_EQ(transport->sent.size(), 1) << c.name;
        const HttpRequest& sent = transport->sent.front();
        EXPECT_EQ(sent.method, QString::fromUtf8(c.method)) << c.name;
        EXPECT_EQ(sent.path, QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(sent.data, c.body) << c.name;
        // Key order matters to the server log and to anyone reading the request.
        if (c.body) {
            EXPECT_EQ(sent.data->dump(), c.body->dump()) << c.name;
        }
    }
}

TEST_F(AccountActionsTest, SessionListCarriesTheRefreshTokenOnlyWhenThereIsOne) {
    for (const bool withToken : {true, false}) {
        AuthState state = signedIn();
        // Dropped before start, which copies the state into the container; a later change to this
        // local would have no effect.
        if (!withToken)
            state.refreshToken.reset();
        start(state);
        transport->sent.clear();
        transport->script(
            {FakeTransport::answer(200, Json::array({sessionJsonFor("b", false), sessionJsonFor("a", true)}))});
        const QList<SessionSummary> sessions = runSync(account().listSessions());
        ASSERT_EQ(sessions.size(), 2);
        // "b" was sent first and stays first: the list keeps the server's order and does not move
        // the current session to the top.
        EXPECT_EQ(sessions[0].id(), "b");
        EXPECT_TRUE(sessions[1].isCurrent());
        const auto header = transport->sent.front().headers.value(QStringLiteral("X-Refresh-Token"));
        // Without a token the header has to be absent, which nullopt expresses, and not present
        // with an empty value.
        EXPECT_EQ(header, withToken ? std::optional<QString>(QStringLiteral("refresh-1")) : std::nullopt);
    }
}

// An empty list is a valid answer. A 200 whose body wraps the list in an object is still an error,
// and is raised as ApiError instead of being read as no sessions.
TEST_F(AccountActionsTest, SessionListMustBeAList) {
    start(signedIn());
    transport->script({FakeTransport::answer(200, Json::array())});
    EXPECT_TRUE(runSync(account().listSessions()).isEmpty());
    transport->script({FakeTransport::answer(200, Json{{"sessions", Json::array()}})});
    EXPECT_THROW(runSync(account().listSessions()), ApiError);
}

TEST_F(AccountActionsTest, ARefusalReachesTheCallerWithStatusAndMessage) {
    start(signedIn());
    transport->script({FakeTransport::answer(400, Json{{"message", "Incorrect password"}})});
    try {
        runSync(account().changePassword("wrong", "new pw 12"));
        // Reached when nothing was thrown; without it, a call that swallowed the refusal would
        // pass.
        FAIL() << "no error";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), std::optional<int>(400));
        EXPECT_EQ(error.message(), "Incorrect password");
    }
}

// Each answer carries its own name, so every step shows which answer got through: after the 500
// the name is still "Old", the successful update makes it "New", and refreshUser, which takes no
// name, brings in "Fetched".
TEST_F(AccountActionsTest, OnlyASuccessfulAnswerReachesTheSession) {
    start(signedIn());
    transport->script({FakeTransport::answer(500, Json{{"message", "boom"}})});
    EXPECT_THROW(runSync(profile().updateDisplayName("New")), ApiError);
    EXPECT_EQ(userName(), "Old");
    transport->script({FakeTransport::answer(200, accountUserJson("New"))});
    runSync(profile().updateDisplayName("New"));
    EXPECT_EQ(userName(), "New");
    transport->script({FakeTransport::answer(200, accountUserJson("Fetched"))});
    runSync(profile().refreshUser());
    EXPECT_EQ(userName(), "Fetched");
}

} // namespace
} // namespace korvella
