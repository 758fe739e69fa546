// A provider build that goes away while its request waits on the server aborts that request: the
// server sees the connection closed, and the build unwinds with the cancellation.
#include "core/async/cancelled_error.h"
#include "core/state/state.h"
#include "data/session/user_repository.h"
#include "integration/live_session.h"

#include <functional>
#include <string>
#include <vector>

namespace korvella::testing {
namespace {

using namespace std::chrono_literals;

// How each build of the account provider ended.
std::vector<std::string>* buildEnds = nullptr;

const auto accountProvider = FutureProvider<QString>(
    [](Ref& ref) -> QCoro::Task<QString> {
        const auto repository = ref.read(userRepositoryProvider);
        try {
            const User me = co_await repository->getMe(ref.cancelToken());
            buildEnds->push_back("answered");
            co_return me.email();
        } catch (const CancelledError&) {
            buildEnds->push_back("cancelled");
            throw;
        }
    },
    {.autoDispose = true, .name = "account"});

class RequestCancellationLive : public LiveServerTest {
protected:
    void SetUp() override {
        LiveServerTest::SetUp();
        buildEnds = &m_ends;
    }
    void TearDown() override {
        buildEnds = nullptr;
        LiveServerTest::TearDown();
    }
    Json closedOnServer() {
        const auto reply = server.request("GET", QStringLiteral("/__test/faults/closed"));
        return Json::parse(reply.body.toStdString(), nullptr, false);
    }
    std::vector<std::string> m_ends;
};

TEST_F(RequestCancellationLive, ABuildThatGoesWhileTheServerHoldsItsAnswerClosesTheConnection) {
    struct Case {
        const char* name;
        // Ends the waiting build; may drop the listener.
        std::function<void(ProviderContainer&, Subscription&)> end;
        bool rebuilds;
    };
    const Case cases[] = {
        {"invalidated", [](ProviderContainer& c, Subscription&) { c.invalidate(accountProvider); }, true},
        {"disposed",
         [](ProviderContainer& c, Subscription& listening) {
             listening = {};
             c.flush();
         },
         false},
    };
    std::size_t closedBefore = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        m_ends.clear();
        injectFault(Json{{"path_prefix", "/users/me"}, {"method", "GET"}, {"action", "delay"}, {"delay_ms", 3000}});
        ProviderContainer& c = session->container();
        const int sentBefore = session->transport().countFor(QStringLiteral("GET"), QStringLiteral("/users/me"));
        auto listening = c.listen(accountProvider, [](const AsyncValue<QString>&) {});
        // Let the request reach the server and wait there.
        driveLiveUntil([] { return false; }, session->timers, 400ms);
        EXPECT_TRUE(c.read(accountProvider).isLoading());
        tc.end(c, listening);
        // An auto-dispose provider goes one turn after its last listener.
        driveLiveUntil([&] { return !m_ends.empty() && (!tc.rebuilds || !c.read(accountProvider).isLoading()); },
                       session->timers, 2s);
        ASSERT_FALSE(m_ends.empty());
        EXPECT_EQ(m_ends.front(), "cancelled");
        if (tc.rebuilds) {
            // The rebuild asked again and got the answer; the aborted build left no error behind.
            EXPECT_EQ(c.read(accountProvider), AsyncValue<QString>::data(account.email));
            EXPECT_EQ(session->transport().countFor(QStringLiteral("GET"), QStringLiteral("/users/me")),
                      sentBefore + 2);
        } else {
            EXPECT_FALSE(c.exists(accountProvider));
        }
        Json closed;
        for (int i = 0; i < 100 && closed.size() <= closedBefore; ++i) {
            closed = closedOnServer();
            driveLiveUntil([] { return false; }, session->timers, 30ms);
        }
        ASSERT_EQ(closed.size(), closedBefore + 1) << closed.dump();
        EXPECT_EQ(closed.back().value("method", ""), "GET");
        EXPECT_EQ(closed.back().value("path", ""), "/users/me");
        closedBefore = closed.size();
        listening = {};
        driveLiveUntil([&] { return !c.exists(accountProvider); }, session->timers, 1s); // the next case builds anew
    }
}

} // namespace
} // namespace korvella::testing
