// Favorites against a live stand-in server: one per item, a reorder of some of them, removal by kind and id.
#include "features/favorites/favorite_providers.h"
#include "integration/live_session.h"
#include "support/favorite_fixtures.h"
#include "support/queue_replay.h"

namespace korvella::testing {
namespace {

class FavoriteFlows : public LiveServerTest {
protected:
    FavoritesNotifier& favorites() { return session->container().read(favoritesProvider.notifier()); }
    QStringList listed() { return test::favoriteKeys(favorites().currentList()); }
    QStringList serverKeys() {
        const auto reply = server.request("GET", QStringLiteral("/favorites"), {}, account.accessToken);
        const Json list = Json::parse(reply.body.toStdString(), nullptr, false);
        QStringList keys;
        for (const Json& f : list)
            keys << QString::fromStdString(f.value("entity_type", std::string()) + ":" +
                                           f.value("entity_id", std::string()));
        return keys;
    }
    QString makeTask(const char* title) {
        const QByteArray body = QByteArray(R"({"title":")") + title + R"("})";
        const auto made = server.request("POST", QStringLiteral("/tasks"), body, account.accessToken);
        EXPECT_EQ(made.status, 201);
        return QString::fromStdString(Json::parse(made.body.toStdString()).value("id", std::string()));
    }
    void load() {
        auto loaded = session->run(session->container().future(favoritesProvider));
        ASSERT_TRUE(loaded->done);
        ASSERT_FALSE(loaded->error);
    }
    void add(const QString& id, FavoriteType type) {
        auto adding = session->run(favorites().addFavorite(id, type));
        ASSERT_TRUE(adding->done);
        ASSERT_FALSE(adding->error);
    }
};

// A favorite no view shows (a completed task, a list not loaded yet) is left out of the screen's reorder;
// neither the server nor the list loses it or moves it before the ones placed.
TEST_F(FavoriteFlows, AReorderOfTheShownFavoritesKeepsAnUnresolvedOneAfterThem) {
    const QString hidden = makeTask("Done already");
    const QString a = makeTask("First");
    const QString b = makeTask("Second");
    load();
    add(hidden, FavoriteType::task);
    add(a, FavoriteType::task);
    add(b, FavoriteType::task);
    ASSERT_EQ(serverKeys(), (QStringList{"task:" + hidden, "task:" + a, "task:" + b}));

    const QList<Favorite> all = favorites().currentList();
    auto reordering = session->run(favorites().reorder({all[2], all[1]}));
    ASSERT_TRUE(reordering->done);
    ASSERT_FALSE(reordering->error);
    const QStringList expected{"task:" + b, "task:" + a, "task:" + hidden};
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(serverKeys(), expected);
}

TEST_F(FavoriteFlows, ARepeatedAddAnswersTheFavoriteThereAndARemoveTakesOnlyItsOwnId) {
    const QString task = makeTask("Pinned");
    const QByteArray body = QByteArray(R"({"entity_id":")") + task.toUtf8() + R"(","entity_type":"task"})";
    const auto first = server.request("POST", QStringLiteral("/favorites"), body, account.accessToken);
    const auto second = server.request("POST", QStringLiteral("/favorites"), body, account.accessToken);
    ASSERT_EQ(first.status, 201);
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(Json::parse(first.body.toStdString())["id"], Json::parse(second.body.toStdString())["id"]);

    // The store takes no "/" in an id, so an escaped one reaches the remove route as an id of no favorite: the
    // favorite "a" and the others stay.
    load();
    add(QStringLiteral("a"), FavoriteType::filter);
    auto removing = session->run(favorites().removeFavorite(QStringLiteral("a/b"), FavoriteType::filter));
    ASSERT_TRUE(removing->done);
    ASSERT_FALSE(removing->error);
    EXPECT_EQ(serverKeys(), (QStringList{"task:" + task, "filter:a"}));
}

TEST_F(FavoriteFlows, AnAddQueuedOfflineKeepsTheStarAndIsMadeOnceOnReplay) {
    const QString task = makeTask("Later");
    load();
    session->setOnline(false);
    auto adding = session->run(favorites().addFavorite(task, FavoriteType::task));
    ASSERT_TRUE(adding->done);
    EXPECT_FALSE(adding->error) << "queued, not failed";
    EXPECT_EQ(listed(), QStringList{"task:" + task});
    EXPECT_FALSE(session->container().read(favoritesProvider).hasError());
    EXPECT_TRUE(session->container().read(isFavoritedProvider(FavoriteKey{task, FavoriteType::task})));

    session->setOnline(true);
    auto replay = session->run(test::replayQueue(*session->client(), session->queue()));
    ASSERT_TRUE(replay->done);
    EXPECT_EQ(replay->get().replayed, 1);
    EXPECT_EQ(serverKeys(), QStringList{"task:" + task});
}

} // namespace
} // namespace korvella::testing
