#pragma once

#include "core/async/cancel_token.h"
#include "data/models/favorite.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The favorites a user pinned, as the server keeps them: one per (kind, item).
class FavoriteRepository {
public:
    explicit FavoriteRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~FavoriteRepository() = default;

    // GET /favorites: a bare list. An answer of another shape is an unreadable one, never an empty list.
    virtual QCoro::Task<QList<Favorite>> getFavorites(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /favorites {"entity_id", "entity_type"}: the server's record (the existing one for a repeat).
    virtual QCoro::Task<Favorite> addFavorite(QString entityId, FavoriteType type,
                                              std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /favorites/<kind>/<entityId>, the id one escaped segment.
    virtual QCoro::Task<> removeFavorite(QString entityId, FavoriteType type,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /favorites/reorder {"items": [{"entity_id", "entity_type"}…]} in the order given. The server keeps
    // favorites left out after the listed ones; its answer is the whole list, read as GET's.
    virtual QCoro::Task<QList<Favorite>> reorder(QList<Favorite> favorites,
                                                 std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

// The kind's word on the wire and in paths: "project", "task", …
QString favoriteTypeWord(FavoriteType type);

// "/favorites/<kind>/<id>" with the id as one percent-encoded segment; an id that is empty, "." or ".." names
// no favorite and throws std::invalid_argument, since a path normaliser would turn it into another route.
QString favoritePath(FavoriteType type, const QString& entityId);

} // namespace korvella
