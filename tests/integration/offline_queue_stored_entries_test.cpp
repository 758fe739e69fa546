// A stored queue read after a restart, element by element: what cannot be replayed is refused and announced, the rest
// is applied once.
#include "core/storage/preferences_queue_storage.h"
#include "integration/live_session.h"
#include "support/queue_replay.h"

namespace korvella::testing {
namespace {

class OfflineQueueStoredEntries : public LiveServerTest {
protected:
    Json tagWrite(const char* id, const char* name, const QString& endpoint) const {
        return Json{{"id", id},
                    {"type", "create_tags"},
                    {"endpoint", endpoint.toStdString()},
                    {"method", "POST"},
                    {"data", {{"name", name}}},
                    {"createdAt", session->clock.nowUtc().toIso8601().toStdString()},
                    {"retryCount", 0}};
    }
};

TEST_F(OfflineQueueStoredEntries, TheGoodOnesReachTheServerOnceAndNothingIsSentElsewhere) {
    // Joined to the base URL as text, "@host:port/tags" would make the base URL's host a user name and send the write
    // (with the user's token) to whatever host follows: here the same server, so a write sent shows on it.
    const QString authority = server.baseUrl().authority();
    const Json stored = Json::array({
        tagWrite("k1", "first", QStringLiteral("/tags")),
        Json{{"id", "k2"}, {"type", "create_tags"}, {"method", "POST"}, {"data", {{"name", "unreadable"}}}},
        tagWrite("k3", "user info", QLatin1Char('@') + authority + QStringLiteral("/tags")),
        tagWrite("k4", "absolute", server.baseUrl().toString() + QStringLiteral("/tags")),
        tagWrite("k5", "second", QStringLiteral("/tags")),
    });
    ASSERT_TRUE(
        session->preferences().setString(QStringLiteral("offline_queue"), QString::fromStdString(stored.dump())));

    // The next start of the app reads the stored queue.
    PreferencesStore restartedPreferences(folder.path());
    OfflineQueueService restarted(preferencesQueueStorage(restartedPreferences), session->clock);
    QStringList announced;
    QObject listener;
    restarted.subscribeFailed(&listener, [&announced](const FailedOperation& failure) {
        announced.append(failure.operation.id + QLatin1Char(' ') + failure.reason);
    });
    EXPECT_EQ(announced, (QStringList{"k2 unreadable: the stored change is damaged",
                                      "k3 refused: its address is not a path of the server",
                                      "k4 refused: its address is not a path of the server"}));
    ASSERT_EQ(restarted.operations().size(), 2);

    session->transport().sent.clear();
    auto replay = session->run(test::replayQueue(*session->client(), restarted));
    ASSERT_TRUE(replay->done);
    EXPECT_EQ(replay->get().replayed, 2);
    EXPECT_TRUE(restarted.operations().isEmpty());
    EXPECT_EQ(restartedPreferences.getString(QStringLiteral("offline_queue")), QStringLiteral("[]"));

    QStringList sent;
    for (const HttpRequest& request : session->transport().sent)
        sent.append(request.method + QLatin1Char(' ') + request.url().toString());
    EXPECT_EQ(sent, (QStringList{QStringLiteral("POST ") + server.baseUrl().toString() + QStringLiteral("/tags"),
                                 QStringLiteral("POST ") + server.baseUrl().toString() + QStringLiteral("/tags")}));
    QStringList names = serverNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"first", "second"}));
}

} // namespace
} // namespace korvella::testing
