/*
 * Checks how AuthInterceptor attaches the access token, renews it and repeats a refused request.
 * The fixture puts the interceptor in an ApiClient over a fake transport, where serve answers 401
 * to the old token and a chosen status to the new one, so a test can follow a request from its
 * first send to its repeat. Ordinary calls and refresh calls land in the same sent list, which
 * gives their order and number. FakeSession holds the tokens and the stored pair, and counts
 * leases and sign-outs. Tests set the session up before they start a call, since a call runs until
 * it must wait.
 */
#include "core/network/api_client.h"
#include "core/network/auth_interceptor.h"
#include "core/network/token_expiry.h"
#include "support/fake_network_parts.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvella {
namespace {

using test::FakeTransport;

class AuthInterceptorTest : public ::testing::Test {
protected:
    AuthInterceptorTest() {
        // An hour is well beyond the two-minute renewal window, so with this token a request is
        // sent first and a renewal starts from its 401.
        session->access = test::jwtExpiringAt(nowMs / 1000 + 3600);
        session->refresh = QStringLiteral("r1");
        // The clock is read through this at each use, and the interceptor gets the same transport
        // as the client, so its refresh calls are recorded too.
        auto interceptor = std::make_shared<AuthInterceptor>(
            session, transport, [] { return QStringLiteral("http://127.0.0.1:1"); }, [this] { return nowMs; },
            [this](const QString&, const QString&, const QString& message) { breadcrumbs.append(message); });
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport,
                                             std::vector<std::shared_ptr<Interceptor>>{interceptor});
    }

    // /auth/refresh answers `refreshOutcome`; every other path answers 401 while the
    // request carries the old token and 200 once it carries the renewed one.
    void serve(FakeTransport::Outcome refreshOutcome, int renewedStatus = 200) {
        // The outcome and status are captured by copy because the handler is used long after serve
        // has returned.
        transport->setHandler([=, this](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
            if (request.pathPart() == QLatin1String("/auth/refresh")) {
                // Set only by tests that hold the refresh open. The call is already in the sent
                // list while it waits here, so it can be counted.
                if (pendingRefresh) {
                    co_await pendingRefresh->wait();
                }
                // An outcome is either a failure kind, thrown as the transport would, or a
                // complete response.
                if (auto* kind = std::get_if<TransportFailureKind>(&refreshOutcome)) {
                    throw TransportFailure(request, *kind);
                }
                co_return std::get<HttpResponse>(refreshOutcome);
            }
            // The token alone decides the answer, so a 200 proves that the request carried the
            // renewed one.
            const bool renewed =
                request.headers.value(QStringLiteral("Authorization")) == QStringLiteral("Bearer ") + newAccess;
            co_return FakeTransport::answer(renewed ? renewedStatus : 401,
                                            Json{{"detail", renewed ? "renewed" : "expired"}});
        });
    }

    HttpResponse refreshed() const {
        // r2 in the session afterwards shows that the pair came from this answer. Tests with a
        // pair stored by another window mostly use r9 to tell the two apart.
        return FakeTransport::answer(200, Json{{"access_token", newAccess.toStdString()}, {"refresh_token", "r2"}});
    }

    std::int64_t nowMs = 1'700'000'000'000;
    // Expires two hours after nowMs, an hour later than the fixture's first token, so it counts as
    // the newer of the two.
    QString newAccess = test::jwtExpiringAt(1'700'000'000 + 7200, "new");
    QStringList breadcrumbs;
    std::optional<test::PendingResult<void>> pendingRefresh;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<test::FakeSession> session = std::make_shared<test::FakeSession>();
    std::shared_ptr<ApiClient> client;
};

TEST_F(AuthInterceptorTest, RefreshesBeforeSendingOnlyWhenTheTokenExpiresWithinTwoMinutes) {
    struct Case {
        const char* name;
        QString token;
        bool refreshes;
    };
    // 90 s lies inside the window of 120 s and 600 s outside it. A token whose expiry cannot be
    // read is treated like one about to expire.
    const Case cases[] = {
        {"expires in 90 s", test::jwtExpiringAt(nowMs / 1000 + 90), true},
        {"expires in 10 min", test::jwtExpiringAt(nowMs / 1000 + 600), false},
        {"no readable exp", QStringLiteral("opaque"), true},
    };
    for (const auto& c : cases) {
        transport->sent.clear();
        session->access = c.token;
        // A refresh replaces this with r2, so each row puts the starting token back.
        session->refresh = QStringLiteral("r1");
        serve(refreshed());
        auto call = test::start(client->get(QStringLiteral("/tasks")));
        ASSERT_TRUE(call->done) << c.name;
        // The ten-minute token leads to a refresh as well, because serve refuses it with 401. What
        // differs is the order, so the first send is checked and not the number of refreshes.
        EXPECT_EQ(transport->sent.first().pathPart() == QLatin1String("/auth/refresh"), c.refreshes) << c.name;
        const QString sentToken = c.refreshes ? newAccess : c.token;
        // With a renewal up front the sends are refresh, then /tasks. Without one they are /tasks,
        // refresh, /tasks, and index 0 still carries the old token.
        const HttpRequest& firstCall = transport->sent[c.refreshes ? 1 : 0];
        EXPECT_EQ(firstCall.headers.value(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + sentToken)
            << c.name;
    }
}

TEST_F(AuthInterceptorTest, ConcurrentRefusalsShareOneRefreshAndAllRepeat) {
    // Holds the refresh open so that all the refusals arrive while it runs.
    pendingRefresh.emplace();
    serve(refreshed());
    std::vector<std::shared_ptr<test::DrivenTask<HttpResponse>>> calls;
    // Each call runs to its 401 and then waits. The first one starts the refresh and the other 49
    // join it.
    for (int i = 0; i < 50; ++i) {
        calls.push_back(test::start(client->get(QStringLiteral("/tasks/%1").arg(i))));
    }
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1);
    // Resumes the waiting calls within this statement, which is why they can be checked right
    // after it.
    pendingRefresh->resolve();
    for (const auto& call : calls) {
        ASSERT_TRUE(call->done);
        EXPECT_EQ(call->get().statusCode, 200);
    }
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1);
    // The renewed pair is written to the session once, not once per waiting call.
    EXPECT_EQ(session->updates, 1);
    EXPECT_EQ(session->refresh, QStringLiteral("r2"));
}

TEST_F(AuthInterceptorTest, ARefusalArrivingAfterTheRefreshEndedRepeatsWithTheNewTokenWithoutASecondRefresh) {
    serve(refreshed());
    test::PendingResult<void> slowAnswer;
    // A copy of the first handler, because setHandler replaces the one in the transport and the
    // new handler still calls it.
    const auto served = transport->handler();
    transport->setHandler([&, served](const HttpRequest& request) -> QCoro::Task<HttpResponse> {
        const bool oldToken =
            request.headers.value(QStringLiteral("Authorization")) != QStringLiteral("Bearer ") + newAccess;
        // Holds back only the send with the old token. The repeat to the same path has the new
        // token and passes straight through.
        if (request.pathPart() == QLatin1String("/slow") && oldToken) {
            co_await slowAnswer.wait();
        }
        co_return co_await served(request);
    });
    auto slow = test::start(client->get(QStringLiteral("/slow"))); // sent with the old token, answered late
    auto quick = test::start(client->get(QStringLiteral("/quick")));
    ASSERT_TRUE(quick->done);
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1);
    // The late 401 refers to a token the session no longer holds, so the request needs a repeat
    // and not another renewal. A second refresh would spend r2.
    slowAnswer.resolve();
    ASSERT_TRUE(slow->done);
    EXPECT_EQ(slow->get().statusCode, 200);
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1) << "the renewed token serves the late refusal";
    EXPECT_EQ(session->refresh, QStringLiteral("r2"));
}

TEST_F(AuthInterceptorTest, APairAnotherWindowRenewedIsTakenInsteadOfSpendingTheOldRefreshToken) {
    struct Case {
        const char* name;
        QString held; // the access token this window holds
        std::optional<StoredTokenPair> stored;
        bool refreshes;
    };
    const QString held = session->access.value_or(QString());
    // Issued in the same second as newAccess, so both expire together.
    const QString heldSameSecond = test::jwtExpiringAt(*tokenExpiry(newAccess), "u1");
    // The second and fourth rows both hold a token that expires together with the stored one, but
    // only the second is a different token and is taken. Equal expiry alone therefore does not
    // decide, and a stored pair that expires earlier is refused.
    const Case cases[] = {
        {"renewed elsewhere", held, StoredTokenPair{newAccess, QStringLiteral("r9")}, false},
        // Two renewals within one second: the stored pair is the later one, and this window's token is spent.
        {"renewed elsewhere, expiring in the same second", heldSameSecond,
         StoredTokenPair{newAccess, QStringLiteral("r9")}, false},
        // What a store that failed left behind is older than what this window holds: not taken.
        {"older copy", held, StoredTokenPair{test::jwtExpiringAt(nowMs / 1000 - 100), QStringLiteral("r0")}, true},
        {"same pair", held, StoredTokenPair{held, QStringLiteral("r1")}, true},
        {"nothing stored", held, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport->sent.clear();
        // The held tokens last at least an hour, so each row starts its renewal from a 401.
        session->access = c.held;
        session->refresh = QStringLiteral("r1");
        session->stored = c.stored;
        session->leases = 0;
        serve(refreshed());
        auto call = test::start(client->get(QStringLiteral("/tasks")));
        ASSERT_TRUE(call->done);
        EXPECT_EQ(call->get().statusCode, 200);
        EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), c.refreshes ? 1 : 0);
        EXPECT_EQ(session->leases, 1) << "every renewal holds the lease shared with the other windows";
        // Both ways end with the same token: taken from the stored pair with r9, or fetched by a
        // refresh.
        EXPECT_EQ(session->access, newAccess);
        EXPECT_EQ(session->signOuts, 0);
    }
}

// Another window held the lease for all of the wait and may be spending this window's refresh token right now.
TEST_F(AuthInterceptorTest, WithoutTheLeaseAnotherWindowHoldsNoRefreshIsSentAndNobodySignsOut) {
    struct Case {
        const char* name;
        QString held;
        std::optional<StoredTokenPair> stored; // read once the wait ended
        int status;
    };
    const QString valid = test::jwtExpiringAt(nowMs / 1000 + 3600);
    // In the first two rows the wait for the lease brings nothing and the 401 goes to the caller.
    // In the second row the request is still sent, with its old token. In the third the stored
    // pair is found after the wait, and the repeat succeeds.
    const Case cases[] = {
        {"after a 401", valid, StoredTokenPair{valid, QStringLiteral("r1")}, 401},
        {"before sending a token about to expire", test::jwtExpiringAt(nowMs / 1000 + 90), std::nullopt, 401},
        {"after a 401, that window's pair stored by then", valid, StoredTokenPair{newAccess, QStringLiteral("r9")},
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport->sent.clear();
        session->access = c.held;
        session->refresh = QStringLiteral("r1");
        session->stored = c.stored;
        session->leaseHeldElsewhere = true;
        serve(refreshed());
        auto call = test::start(client->get(QStringLiteral("/tasks")));
        ASSERT_TRUE(call->done);
        if (c.status == 200) {
            EXPECT_EQ(call->get().statusCode, 200);
        } else {
            ASSERT_TRUE(call->errorAs<TransportFailure>());
            EXPECT_EQ(call->errorAs<TransportFailure>()->statusCode(), c.status);
        }
        EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 0);
        EXPECT_EQ(session->signOuts, 0);
        // r9 shows that the stored pair was taken over, and r1 that the session was left as it
        // was.
        EXPECT_EQ(session->refresh, c.status == 200 ? QStringLiteral("r9") : QStringLiteral("r1"));
    }
}

// A request sent with the old token whose 401 comes back while a renewal runs, in this window or in another.
TEST_F(AuthInterceptorTest, A401ArrivingWhileARenewalRunsWaitsForItAndRepeatsWithItsToken) {
    for (const bool otherWindow : {false, true}) {
        SCOPED_TRACE(otherWindow ? "renewing in another window" : "renewing in this window");
        transport->sent.clear();
        session->access = test::jwtExpiringAt(nowMs / 1000 + 3600);
        session->refresh = QStringLiteral("r1");
        // Nothing is stored at the start, so a pair found later can only come from the renewal
        // under test.
        session->stored.reset();
        serve(refreshed());
        std::shared_ptr<test::DrivenTask<HttpResponse>> first;
        if (otherWindow) {
            session->otherWindowRenewing.emplace(); // holds the lease until it has stored its pair
        } else {
            pendingRefresh.emplace();
            first = test::start(client->get(QStringLiteral("/first"))); // its 401 starts the renewal
            // Makes sure the renewal is under way before the late request is sent, or the test
            // would prove nothing about waiting.
            ASSERT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 1);
        }

        auto late = test::start(client->get(QStringLiteral("/late")));
        EXPECT_FALSE(late->done) << "it waits for the renewal";
        EXPECT_EQ(transport->countFor(QStringLiteral("/late")), 1) << "not repeated before the renewal ends";

        if (otherWindow) {
            // The pair has to be stored before the lease is released, because the waiting request
            // reads it as soon as it resumes. In the other order it would find nothing to take
            // over.
            session->stored = StoredTokenPair{newAccess, QStringLiteral("r2")};
            session->otherWindowRenewing->resolve();
        } else {
            pendingRefresh->resolve();
            ASSERT_TRUE(first->done);
            EXPECT_EQ(first->get().statusCode, 200);
        }
        ASSERT_TRUE(late->done);
        EXPECT_EQ(late->get().statusCode, 200);
        ASSERT_EQ(transport->countFor(QStringLiteral("/late")), 2);
        // Both sends have the same path, so the search runs from the back to find the repeat and
        // not the refused first send.
        const auto repeat = std::find_if(transport->sent.rbegin(), transport->sent.rend(),
                                         [](const HttpRequest& r) { return r.pathPart() == QLatin1String("/late"); });
        EXPECT_EQ(repeat->headers.value(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + newAccess);
        EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), otherWindow ? 0 : 1);
        EXPECT_EQ(session->refresh, QStringLiteral("r2"));
        EXPECT_EQ(session->signOuts, 0);
        // Both holds are dropped so that the next round starts without a renewal in progress.
        session->otherWindowRenewing.reset();
        pendingRefresh.reset();
    }
}

TEST_F(AuthInterceptorTest, SignsOutOnlyWhenTheRefreshTokenIsRefused) {
    struct Case {
        const char* name;
        FakeTransport::Outcome refresh;
        bool signsOut;
    };
    // Answers below 500 other than 200 count as a refusal of the token, even 201. A 5xx, a
    // transport failure or a 200 without usable tokens says nothing about the token, so the
    // session is kept and can try again later.
    const Case cases[] = {
        {"201 instead of 200", FakeTransport::answer(201, Json::object()), true},
        {"400", FakeTransport::answer(400), true},
        {"401", FakeTransport::answer(401), true},
        {"403", FakeTransport::answer(403), true},
        {"500", FakeTransport::answer(500), false},
        {"503", FakeTransport::answer(503), false},
        {"connection error", TransportFailureKind::connectionError, false},
        {"time-out", TransportFailureKind::receiveTimeout, false},
        {"200 without tokens", FakeTransport::answer(200, Json{{"access_token", 5}}), false},
    };
    for (const auto& c : cases) {
        session->signOuts = 0;
        session->access = test::jwtExpiringAt(nowMs / 1000 + 3600);
        session->refresh = QStringLiteral("r1");
        serve(c.refresh);
        auto call = test::start(client->get(QStringLiteral("/tasks")));
        ASSERT_TRUE(call->done) << c.name;
        const auto failure = call->errorAs<TransportFailure>();
        ASSERT_TRUE(failure) << c.name;
        // The caller gets the 401 of its own request, not the refresh's failure: a refresh
        // answered with 503 still ends in 401 here.
        EXPECT_EQ(failure->statusCode(), 401) << c.name;
        EXPECT_EQ(session->signOuts, c.signsOut ? 1 : 0) << c.name;
    }
}

TEST_F(AuthInterceptorTest, TheRepeatsOwnFailureReachesTheCaller) {
    // The refresh works and the repeat is answered with 409, so the caller must see 409 and not
    // the first 401.
    serve(refreshed(), 409);
    auto call = test::start(client->put(QStringLiteral("/tasks/1"), Json::object()));
    ASSERT_TRUE(call->done);
    const auto failure = call->errorAs<TransportFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 409);
    EXPECT_EQ(session->signOuts, 0);
}

TEST_F(AuthInterceptorTest, WithoutARefreshTokenA401SignsOut) {
    session->refresh.reset();
    serve(refreshed());
    auto call = test::start(client->post(QStringLiteral("/auth/login"), Json::object()));
    ASSERT_TRUE(call->done);
    EXPECT_EQ(call->errorAs<TransportFailure>()->statusCode(), 401);
    EXPECT_EQ(session->signOuts, 1);
    // No token is attached even though the session still holds an access token.
    EXPECT_FALSE(transport->sent.first().headers.contains(QStringLiteral("Authorization")));
    EXPECT_EQ(transport->countFor(QStringLiteral("/auth/refresh")), 0);
}

TEST_F(AuthInterceptorTest, TheRefreshCallIsBareAndBounded) {
    // Without a readable expiry the renewal comes before the request, which makes the refresh the
    // first send.
    session->access = QStringLiteral("opaque");
    serve(TransportFailureKind::connectionError);
    auto call = test::start(client->get(QStringLiteral("/tasks")));
    ASSERT_TRUE(call->done);
    const HttpRequest& refresh = transport->sent.first();
    ASSERT_EQ(refresh.pathPart(), QStringLiteral("/auth/refresh"));
    EXPECT_FALSE(refresh.headers.contains(QStringLiteral("Authorization")));
    EXPECT_EQ(refresh.headers.value(QStringLiteral("User-Agent")), korvellaUserAgent());
    // The refresh token travels in the body, and the access token is not sent along.
    EXPECT_EQ(refresh.data, (Json{{"refresh_token", "r1"}}));
    EXPECT_EQ(refresh.connectTimeout, AuthInterceptor::refreshTimeout);
    EXPECT_EQ(refresh.receiveTimeout, AuthInterceptor::refreshTimeout);
    // Comparing the whole list also shows that nothing else left a breadcrumb.
    EXPECT_EQ(breadcrumbs, QStringList{QStringLiteral("proactive token refresh failed: TransportFailure")});
    EXPECT_EQ(session->signOuts, 0) << "the proactive refresh never signs out";
}

} // namespace
} // namespace korvella
