/*
 * Supplies favorites to tests at two depths: the real repository over a scripted transport, for
 * checking requests and parsing, and a fake repository that keeps a list in memory, for code that
 * sits above it. The builders give the JSON and the model form of a favorite the same default id
 * and creation time, so one can be expected from the other. Favorites are compared as "type:id"
 * keys, which the fake also uses to note its calls and to match entries when reordering.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "data/models/favorite.h"
#include "data/repositories/favorite_repository.h"
#include "support/fake_transport.h"
#include "support/pending_result.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace korvella::test {

// An `id` that is passed in is used as it is; otherwise "task" and "t1" give "fav-task-t1", the
// same id makeFavorite builds.
inline Json favoriteJson(const QString& type, const QString& entityId, qint64 sortOrder = 0,
                         std::optional<QString> id = std::nullopt) {
    Json favorite = Json::object();
    favorite["id"] = (id ? *id : QStringLiteral("fav-") + type + QLatin1Char('-') + entityId).toStdString();
    favorite["entity_id"] = entityId.toStdString();
    favorite["entity_type"] = type.toStdString();
    favorite["sort_order"] = sortOrder;
    favorite["created_at"] = "2026-01-01T00:00:00.000Z";
    return favorite;
}

inline Favorite makeFavorite(FavoriteType type, const QString& entityId, qint64 sortOrder = 0) {
    Favorite::Fields f;
    f.id = QStringLiteral("fav-") + favoriteTypeWord(type) + QLatin1Char('-') + entityId;
    f.entityId = entityId;
    f.type = type;
    f.sortOrder = sortOrder;
    f.createdAt = DateTime::utc(2026, 1, 1);
    return Favorite(std::move(f));
}

// "task:t1" for each favorite, in list order.
inline QStringList favoriteKeys(const QList<Favorite>& favorites) {
    QStringList keys;
    for (const Favorite& f : favorites)
        keys << favoriteTypeWord(f.type()) + QLatin1Char(':') + f.entityId();
    return keys;
}

// The favorite repository over a scripted transport.
struct FavoriteRepositoryRig {
    FavoriteRepositoryRig() {
        // `transport` already exists here, because its member initializer runs before the
        // constructor body. The rig keeps its own pointer to it so that a test can script answers
        // and read `sent` after the client has taken its share.
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<FavoriteRepository>(client);
    }
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<FavoriteRepository> repository;
};

// Favorites without a server: a list the writes change, each write ending as `outcome` says.
class FakeFavoriteRepository final : public FavoriteRepository {
public:
    enum class Outcome { succeed, queued, fail };

    explicit FakeFavoriteRepository(QList<Favorite> initial = {})
        : FavoriteRepository(nullptr)
        , favorites(std::move(initial)) {}

    QCoro::Task<QList<Favorite>> getFavorites(std::shared_ptr<CancelToken>) override {
        ++loads;
        // `loads` has gone up by now, so failed loads count as well.
        if (failLoad)
            throw ApiError(QStringLiteral("Server error"), 500);
        QList<Favorite> answer = favorites;
        co_return answer;
    }
    QCoro::Task<Favorite> addFavorite(QString entityId, FavoriteType type, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("add ") + favoriteTypeWord(type) + QLatin1Char(':') + entityId;
        if (holdWrites)
            co_await held.wait();
        // Stands before the list is changed, so a queued or refused write leaves `favorites`
        // untouched.
        endAsScripted();
        Favorite::Fields f;
        f.id = QStringLiteral("server-") + entityId;
        f.entityId = entityId;
        f.type = type;
        // The id and sort order differ from what makeFavorite gives by default, so a test can tell
        // the saved favorite from one it built itself. The entry is appended without a check for
        // duplicates.
        f.sortOrder = 99000;
        f.createdAt = DateTime::utc(2026, 2, 1);
        Favorite saved(std::move(f));
        favorites.append(saved);
        co_return saved;
    }
    QCoro::Task<> removeFavorite(QString entityId, FavoriteType type, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("remove ") + favoriteTypeWord(type) + QLatin1Char(':') + entityId;
        if (holdWrites)
            co_await held.wait();
        endAsScripted();
        favorites.removeIf([&](const Favorite& f) { return f.type() == type && f.entityId() == entityId; });
    }
    // The sent order comes first, then the favorites that were not sent, in their former order.
    // With task:a, note:b, task:c held and task:c, task:a sent, the result is task:c, task:a,
    // note:b. Entries are matched by type and entity id, not by favorite id, and the merge uses
    // the list as it stands once the wait is over.
    QCoro::Task<QList<Favorite>> reorder(QList<Favorite> sent, std::shared_ptr<CancelToken>) override {
        calls << QStringLiteral("reorder ") + favoriteKeys(sent).join(QLatin1Char(','));
        if (holdWrites)
            co_await held.wait();
        endAsScripted();
        QList<Favorite> answer = sent;
        for (const Favorite& f : favorites)
            if (!favoriteKeys(sent).contains(favoriteKeys({f}).front()))
                answer.append(f);
        favorites = answer;
        co_return answer;
    }

    QList<Favorite> favorites;
    Outcome outcome = Outcome::succeed;
    bool failLoad = false;
    bool holdWrites = false;
    PendingResult<void> held;
    int loads = 0;
    QStringList calls;

private:
    void endAsScripted() {
        if (outcome == Outcome::queued)
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
        if (outcome == Outcome::fail)
            throw ApiError(QStringLiteral("The server refused"), 500);
    }
};

} // namespace korvella::test
