// A client process for the crash test of the offline queue. Two modes:
//   offline_queue_helper queue  FOLDER BASE_URL COUNT   offline, creates tags "w-0".."w-<COUNT-1>"; prints
//                                                       "queued <i>" once write i is reported as queued
//   offline_queue_helper replay FOLDER BASE_URL         online, replays the stored queue; prints
//                                                       "replayed <name>" after each write, then "left <n>"
// The access token comes from the environment (KORVELLA_HELPER_TOKEN), never the command line.
#include "core/log/log.h"
#include "core/network/main_client.h"
#include "core/network/network_transport.h"
#include "core/storage/preferences_queue_storage.h"
#include "core/storage/preferences_store.h"
#include "support/queue_replay.h"
#include "support/run_sync.h"

#include <QCoreApplication>

#include <cstdio>

using namespace korvella;

namespace {

// Runs a main client assembled by hand, where the mode fixes the answer of isOnline for the whole
// run. With a constant false, writes are expected to end in a failure marked as queued; with a
// constant true, the stored operations are replayed. The two modes meet in the preferences folder,
// so a queue run has to come before the replay run on it. The exit code tells the caller the
// outcome: 0 as expected, 1 an exception, 2 a write that was not queued, 3 an incomplete replay,
// 64 bad arguments.
class TokenSession final : public SessionAccess {
public:
    explicit TokenSession(QString token)
        : m_token(std::move(token)) {}
    std::optional<QString> accessToken() const override { return m_token; }
    std::optional<QString> refreshToken() const override { return std::nullopt; }
    QCoro::Task<> updateTokens(QString, QString) override { co_return; }
    void startSignOut() override {}

private:
    QString m_token;
};

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Stdout into a pipe is block-buffered, so without the flush a process that is killed would
    // lose lines it had already reported.
    std::fflush(stdout);
}

QCoro::Task<int> queueWrites(ApiClient& client, int count) {
    for (int i = 0; i < count; ++i) {
        try {
            auto call =
                client.post(QStringLiteral("/tags"), Json{{"name", QStringLiteral("w-%1").arg(i).toStdString()}});
            co_await call;
            say(QStringLiteral("sent %1").arg(i)); // offline: must not happen
            co_return 2;
        } catch (const TransportFailure& failure) {
            // Being queued also arrives as an exception: only this flag tells it from a real
            // failure, and control then falls out of the catch to the "queued" line and the next
            // write.
            if (!failure.isOfflineQueued()) {
                say(QStringLiteral("failed %1: ").arg(i) + QString::fromUtf8(failure.what()));
                co_return 2;
            }
        }
        say(QStringLiteral("queued %1").arg(i));
    }
    co_return 0;
}

QCoro::Task<int> replayWrites(ApiClient& client, OfflineQueueService& queue) {
    auto replay = test::replayQueue(client, queue, [](const QueuedOperation& op) {
        say(QStringLiteral("replayed ") + QString::fromStdString(op.data.value_or(Json::object()).value("name", "")));
    });
    const test::QueueReplayOutcome outcome = co_await replay;
    say(QStringLiteral("left %1").arg(queue.operations().size()));
    // Both conditions must hold: an empty queue with outcome.dropped at 1 still gives 3.
    co_return outcome.dropped == 0 && queue.operations().isEmpty() ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleLogging(false);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != QLatin1String("queue") && args[1] != QLatin1String("replay"))) {
        std::fputs("usage: offline_queue_helper queue|replay FOLDER BASE_URL [COUNT]\n", stderr);
        return 64;
    }
    const bool queueing = args[1] == QLatin1String("queue");
    // Declared before the queue and the client, so it is destroyed after them; the queue's storage
    // is built on it.
    PreferencesStore preferences(args[2]);
    auto queue = std::make_shared<OfflineQueueService>(preferencesQueueStorage(preferences));

    MainClientParts parts;
    parts.baseUrl = args[3];
    parts.transport = std::make_shared<NetworkTransport>();
    parts.isOnline = [queueing] { return !queueing; };
    parts.queue = queue;
    parts.session = std::make_shared<TokenSession>(qEnvironmentVariable("KORVELLA_HELPER_TOKEN"));
    parts.breadcrumbs = [](const QString&, const QString&, const QString&) {};
    const auto client = createMainClient(std::move(parts));

    try {
        if (queueing) {
            // A missing or unreadable COUNT becomes 0, so the loop does not run and the exit code
            // is 0 with nothing printed.
            return runSync(queueWrites(*client, args.value(4).toInt()), std::chrono::minutes(5));
        }
        return runSync(replayWrites(*client, *queue), std::chrono::minutes(5));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "offline_queue_helper: %s\n", error.what());
        return 1;
    }
}
