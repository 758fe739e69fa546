/*
 * Reads and changes the user's favorites over the /favorites routes. Each repository method builds
 * a path or a JSON body, awaits the request and, except for removal, parses the answer into
 * Favorite records; nothing is kept between calls. An item is identified by its id together with
 * its type word, and bodies and paths both take that word from favoriteTypeWord, so they agree.
 */
#include "data/repositories/favorite_repository.h"

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/response_readers.h"
#include "data/models/enum_traits.h"
#include "data/repositories/repository_calls.h"

#include <stdexcept>

namespace korvella {
namespace {

// Shared by addFavorite and reorder, so both send an item in the same shape. The id is plain text
// here, without path escaping, because it travels in the body.
Json favoriteItemJson(const QString& entityId, FavoriteType type) {
    Json item = Json::object();
    item["entity_id"] = entityId.toStdString();
    item["entity_type"] = favoriteTypeWord(type).toStdString();
    return item;
}

QList<Favorite> readFavoriteList(const Json& answer, const QString& context) {
    return readResponseList(
        answer, [](const Json& json) { return Favorite::fromJson(json); }, context);
}

} // namespace

QString favoriteTypeWord(FavoriteType type) {
    const std::string_view wire = toWire(type);
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(wire.data(), static_cast<qsizetype>(wire.size()));
}

QString favoritePath(FavoriteType type, const QString& entityId) {
    // Percent-encoding leaves dots as they are, so escaping alone would not help:
    // "/favorites/task/.." normalises to "/favorites/".
    if (entityId.isEmpty() || entityId == QLatin1String(".") || entityId == QLatin1String(".."))
        throw std::invalid_argument("a favorite's id must name an item: \"" + entityId.toStdString() + "\"");
    return pathWithId(QStringLiteral("/favorites/") + favoriteTypeWord(type), entityId);
}

QCoro::Task<QList<Favorite>> FavoriteRepository::getFavorites(std::shared_ptr<CancelToken> cancel) {
    auto sending = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/favorites"), {}, std::nullopt,
                                  std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readFavoriteList(response.data, QStringLiteral("FavoriteRepository.getFavorites"));
}

QCoro::Task<Favorite> FavoriteRepository::addFavorite(QString entityId, FavoriteType type,
                                                      std::shared_ptr<CancelToken> cancel) {
    std::optional<Json> body = favoriteItemJson(entityId, type);
    auto sending = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/favorites"), {}, std::move(body),
                                  std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readResponseObject(
        response.data, [](const Json& json) { return Favorite::fromJson(json); },
        QStringLiteral("FavoriteRepository.addFavorite"));
}

QCoro::Task<> FavoriteRepository::removeFavorite(QString entityId, FavoriteType type,
                                                 std::shared_ptr<CancelToken> cancel) {
    // A refused id throws here, before any request exists; the caller sees the
    // std::invalid_argument when it awaits the task.
    const QString path = favoritePath(type, entityId);
    auto sending = sendApiRequest(m_client, QStringLiteral("DELETE"), path, {}, std::nullopt, std::move(cancel));
    co_await sending;
}

QCoro::Task<QList<Favorite>> FavoriteRepository::reorder(QList<Favorite> favorites,
                                                         std::shared_ptr<CancelToken> cancel) {
    // The position in this array is the order being asked for. Starting from Json::array() makes
    // an empty input go out as "items": [] rather than as null.
    Json items = Json::array();
    for (const Favorite& favorite : favorites)
        items.push_back(favoriteItemJson(favorite.entityId(), favorite.type()));
    Json body = Json::object();
    body["items"] = std::move(items);
    std::optional<Json> sent = std::move(body);
    auto sending = sendApiRequest(m_client, QStringLiteral("PUT"), QStringLiteral("/favorites/reorder"), {},
                                  std::move(sent), std::move(cancel));
    HttpResponse response = co_await sending;
    co_return readFavoriteList(response.data, QStringLiteral("FavoriteRepository.reorder"));
}

} // namespace korvella
