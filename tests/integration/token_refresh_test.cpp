// Many requests meeting an expired access token share one refresh; a refused refresh signs out.
#include "core/network/token_expiry.h"
#include "integration/live_session.h"

#include <vector>

namespace korvella::testing {
namespace {

constexpr int kConcurrent = 50;

struct Outcomes {
    int succeeded = 0;
    QList<int> failedStatuses; // -1 for a failure without a status
};

QCoro::Task<Outcomes> getMany(std::shared_ptr<ApiClient> client, int count) {
    std::vector<QCoro::Task<HttpResponse>> calls;
    calls.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        calls.push_back(client->get(QStringLiteral("/users/me"))); // every call is under way before the first answer
    }
    Outcomes outcomes;
    for (auto& call : calls) {
        try {
            co_await call;
            ++outcomes.succeeded;
        } catch (const TransportFailure& failure) {
            outcomes.failedStatuses.append(failure.statusCode().value_or(-1));
        }
    }
    co_return outcomes;
}

class TokenRefresh : public LiveServerTest {
protected:
    void advanceServerClock(int seconds) {
        const auto reply = server.request("POST", QStringLiteral("/__test/clock"),
                                          QByteArray::fromStdString(Json{{"advance_seconds", seconds}}.dump()));
        ASSERT_EQ(reply.status, 200);
    }
    int refreshCalls() const {
        return session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/auth/refresh"));
    }
};

struct ExpiryCase {
    const char* name;
    int serverSeconds;     // how far the server's clock moves
    bool clientNearExpiry; // the client's clock moves to a minute before the token's expiry
    int userRequests;      // GET /users/me sent in all: 401s repeat once with the new token
};

TEST_F(TokenRefresh, FiftyRequestsMeetingAnExpiredTokenCauseExactlyOneRefresh) {
    const ExpiryCase cases[] = {
        // The server says 401 to all fifty; each is repeated once with the renewed token.
        {"expired on the server", 16 * 60, false, 2 * kConcurrent},
        // The client sees the expiry coming and renews before sending anything.
        {"about to expire on the client", 14 * 60, true, kConcurrent},
    };
    for (const ExpiryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString oldAccess = session->state().accessToken.value_or(QString());
        const QString oldRefresh = session->state().refreshToken.value_or(QString());
        advanceServerClock(c.serverSeconds);
        if (c.clientNearExpiry) {
            const auto expiry = tokenExpiry(oldAccess);
            ASSERT_TRUE(expiry);
            session->clock.set(DateTime::fromMicrosecondsSinceEpoch((*expiry - 60) * 1'000'000, true));
        }
        session->transport().sent.clear();

        auto all = session->run(getMany(session->client(), kConcurrent), std::chrono::seconds(30));
        ASSERT_TRUE(all->done);
        const Outcomes outcomes = all->get();
        EXPECT_EQ(outcomes.succeeded, kConcurrent) << "failed with " << outcomes.failedStatuses.size();
        EXPECT_EQ(refreshCalls(), 1);
        EXPECT_EQ(session->transport().countFor(QStringLiteral("GET"), QStringLiteral("/users/me")), c.userRequests);
        EXPECT_EQ(session->state().status, AuthStatus::authenticated);
        EXPECT_NE(session->state().accessToken, oldAccess);
        EXPECT_NE(session->state().refreshToken, oldRefresh) << "the server rotates refresh tokens";
        const QString stored = session->secureStore().entries.value(QStringLiteral("auth_data_v1"));
        EXPECT_TRUE(stored.contains(session->state().refreshToken.value_or(QStringLiteral("?"))))
            << "the renewed pair is stored";
    }
}

TEST_F(TokenRefresh, ARefusedRefreshSignsOutOnceAndEveryCallerGetsItsRefusal) {
    // The session is revoked on the server: its access token and its refresh token are refused.
    const Json revoke{{"refresh_token", session->state().refreshToken.value_or(QString()).toStdString()}};
    ASSERT_LT(server.request("POST", QStringLiteral("/auth/logout"), QByteArray::fromStdString(revoke.dump())).status,
              300);
    session->transport().sent.clear();

    auto all = session->run(getMany(session->client(), kConcurrent), std::chrono::seconds(30));
    ASSERT_TRUE(all->done);
    const Outcomes outcomes = all->get();
    EXPECT_EQ(outcomes.succeeded, 0);
    EXPECT_EQ(outcomes.failedStatuses, QList<int>(kConcurrent, 401));
    EXPECT_EQ(refreshCalls(), 1);
    EXPECT_EQ(session->state().status, AuthStatus::unauthenticated);
    // The sign-out goes on in the background: the store is cleared, then the revocation is sent.
    driveLiveUntil(
        [&] { return session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/auth/logout")) > 0; },
        session->timers);
    EXPECT_TRUE(session->secureStore().entries.isEmpty());
    EXPECT_EQ(session->transport().countFor(QStringLiteral("POST"), QStringLiteral("/auth/logout")), 1)
        << "one sign-out, one revocation";
}

} // namespace
} // namespace korvella::testing
