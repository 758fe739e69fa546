/*
 * Checks that a RequestScope ties replies, cancel callbacks and tokens to one lifetime. Both
 * cancelAll() and destruction abort the replies still in flight, run the registered callbacks and
 * cancel the current token. Work leaves earlier when its reply finishes or is deleted, or when its
 * registration is dropped. The later tests cover a real request awaited by a coroutine, and
 * callbacks or slots that change or destroy the scope while it is cancelling.
 */
#include "core/async/request_scope.h"
#include "support/run_sync.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using korvella::RequestScope;

namespace {

// A reply that stays in flight until aborted or finished by the test.
class FakeReply : public QNetworkReply {
public:
    FakeReply() {
        open(QIODevice::ReadOnly);
        setFinished(false);
    }
    void abort() override {
        ++aborts;
        // The error is set before finish() because finished() is emitted synchronously, and
        // whoever listens to it may read error() at once.
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        finish();
    }
    void finish() {
        setFinished(true);
        emit finished();
    }
    int aborts = 0;

protected:
    // QIODevice leaves this pure virtual; -1 reports that there is nothing to read.
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

TEST(RequestScope, DestroyingItAbortsLiveRepliesAndRunsCancelCallbacks) {
    FakeReply live;
    FakeReply done;
    int cancelled = 0;
    std::optional<korvella::CancelRegistration> registration;
    {
        RequestScope scope;
        scope.track(&live);
        scope.track(&done);
        registration = scope.onCancel([&] { ++cancelled; });
        // Two replies and one callback count as one entry each.
        EXPECT_EQ(scope.size(), 3);
        done.finish(); // a finished reply leaves by itself and is not aborted
        EXPECT_EQ(scope.size(), 2);
    }
    EXPECT_EQ(live.aborts, 1);
    EXPECT_EQ(done.aborts, 0);
    EXPECT_EQ(cancelled, 1);
    registration.reset(); // outliving the scope is harmless
}

TEST(RequestScope, CancelAllLeavesTheScopeUsableAndSkipsReleasedWork) {
    RequestScope scope;
    int first = 0;
    int released = 0;
    auto keep = scope.onCancel([&] { ++first; });
    {
        auto gone = scope.onCancel([&] { ++released; });
    }
    auto deleted = std::make_unique<FakeReply>();
    scope.track(deleted.get());
    deleted.reset();
    // Only the callback held by keep is left. The deleted reply has dropped out by itself, so
    // cancelAll() does not reach a dangling pointer.
    EXPECT_EQ(scope.size(), 1);

    scope.cancelAll();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(scope.isEmpty());

    FakeReply later;
    scope.track(&later);
    scope.cancelAll();
    EXPECT_EQ(later.aborts, 1);
    EXPECT_EQ(first, 1); // callbacks run once
}

TEST(RequestScope, ACallbackMayReleaseAnotherOrRegisterNewWork) {
    RequestScope scope;
    int second = 0;
    int added = 0;
    std::optional<korvella::CancelRegistration> other;
    std::optional<korvella::CancelRegistration> fresh;
    auto first = scope.onCancel([&] {
        // This runs in the middle of cancelAll(), before the callback of other has had its turn.
        // Dropping that registration must still stop it, which is why second stays 0.
        other.reset();
        fresh = scope.onCancel([&] { ++added; });
    });
    other = scope.onCancel([&] { ++second; });
    scope.cancelAll();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(scope.size(), 1); // new work waits for the next cancellation
}

TEST(RequestScope, AnAwaitingCoroutineResumesWithTheCancellation) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QNetworkAccessManager network;
    auto scope = std::make_unique<RequestScope>();
    auto* reply = scope->track(
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort())))));
    // The lambda captures nothing and takes the reply as a parameter. The closure is a temporary
    // that dies with this statement, whereas parameters are copied into the coroutine frame and
    // survive the suspension.
    auto waiting = [](QNetworkReply* r) -> QCoro::Task<QNetworkReply::NetworkError> {
        co_await r;
        co_return r->error();
    }(reply);
    EXPECT_FALSE(waiting.isReady());
    scope.reset();
    // The server never answers, so only the abort can end the wait; the limit turns a missed
    // cancellation into a failure instead of a hang.
    EXPECT_EQ(korvella::runSync(std::move(waiting), std::chrono::seconds(5)), QNetworkReply::OperationCanceledError);
    // The coroutine read error() after the scope was gone, so the reply has to outlive the scope
    // and the test disposes of it.
    reply->deleteLater();
}

TEST(RequestScope, ItsTokenIsCancelledWithTheScopesReasonAndRenewedAfterwards) {
    auto scope = std::make_unique<RequestScope>(QStringLiteral("the view closed"));
    const auto first = scope->token();
    EXPECT_EQ(scope->token(), first); // one token until it is cancelled
    EXPECT_TRUE(scope->isEmpty());    // a token is not work of its own
    scope->cancelAll();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_EQ(first->reason(), QStringLiteral("the view closed"));

    // A cancelled token stays cancelled, so later work needs a new one. This one is cancelled by
    // destroying the scope, not by cancelAll().
    const auto second = scope->token();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->isCancelled());
    scope.reset();
    EXPECT_TRUE(second->isCancelled());
}

TEST(RequestScope, WorkResumedByTheCancellationMayDestroyTheScope) {
    auto scope = std::make_unique<RequestScope>();
    int callbacks = 0;
    auto registration = scope->onCancel([&] { ++callbacks; });
    const auto token = scope->token();
    // Sender and receiver share this thread, so the slot runs directly inside the emission, with
    // cancelAll() still on the stack while its scope is destroyed. The callback must run exactly
    // once all the same.
    QObject::connect(token.get(), &korvella::CancelToken::cancelled, token.get(), [&] { scope.reset(); });
    scope->cancelAll();
    EXPECT_EQ(scope, nullptr);
    EXPECT_EQ(callbacks, 1);
}
