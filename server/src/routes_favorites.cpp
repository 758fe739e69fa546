/*
 * Serves a user's favorites: lists them, adds one, removes one by kind and item id, and renumbers
 * them into a new order. A favorite is recognised by its (entity_type, entity_id) pair, which
 * favoriteItemOf reads from a request and favoriteKeyOf from a stored record, so the two compare
 * directly. The routes that write check their input first, then open a transaction, read the list
 * inside it and commit once the store work is done. Records pass through favoriteVisible on their
 * way into an answer.
 */
#include "entity_kinds.h"
#include "entity_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <utility>

namespace korvella::server {
namespace {

constexpr std::array<std::string_view, 7> kFavoriteTypes{"project", "area", "person", "organization",
                                                         "filter",  "task", "note"};
// The gap leaves room between neighbours: an add that brings its own sort_order of 1500 lands
// between 1000 and 2000 without renumbering either.
constexpr std::int64_t kFavoriteSortStep = 1000;

// What a client sees of a stored favorite: "_" bookkeeping stays inside.
Json favoriteVisible(Json record) {
    // erase already gives the next member, so the iterator is only advanced when nothing was
    // removed; advancing in both cases would skip the member after a removed one.
    for (auto it = record.begin(); it != record.end();) {
        if (!it.key().empty() && it.key().front() == '_')
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

// The match is exact, case included: "project" passes, "Project" does not.
bool isFavoriteType(const std::string& type) {
    return std::find(kFavoriteTypes.begin(), kFavoriteTypes.end(), type) != kFavoriteTypes.end();
}

// Absent, of another type and empty all end in the same 400, which names the member in its
// details. The type test must come before get_ref, which throws its own error on a value that is
// not a string. Text of blanks alone passes.
std::string favoriteTextMember(const Json& body, const char* member) {
    const auto it = body.find(member);
    if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw HttpError(400, std::string(member) + " must be non-empty text", Json{{"member", member}});
    return it->get<std::string>();
}

// Gives (type, id), in the same order as favoriteKeyOf, or the pairs would never match. The type
// is checked first, so an item wrong in both members is answered for its type.
std::pair<std::string, std::string> favoriteItemOf(const Json& item) {
    if (!item.is_object())
        throw HttpError(400, "items must hold objects with entity_id and entity_type", Json{{"member", "items"}});
    std::string type = favoriteTextMember(item, "entity_type");
    if (!isFavoriteType(type))
        throw HttpError(400, "entity_type is not a kind of favorite", Json{{"member", "entity_type"}});
    return {std::move(type), favoriteTextMember(item, "entity_id")};
}

// A record lacking a member gives "" in its place. Such a key matches no request, since
// favoriteItemOf refuses empty text and the delete pattern needs at least one character for each
// part.
std::pair<std::string, std::string> favoriteKeyOf(const Json& record) {
    return {record.value("entity_type", std::string()), record.value("entity_id", std::string())};
}

// The user's favorites by sort order; equal orders keep the order they were made in.
std::vector<Json> favoritesInOrder(ServerContext& ctx, const std::string& userId, const EntityKind& kind) {
    std::vector<Json> records = ctx.entities.list(userId, kind);
    // The sort must be stable, because records with equal orders are to stay as the store listed
    // them.
    std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    return records;
}

Json favoriteListJson(std::vector<Json> records) {
    Json list = Json::array();
    for (auto& record : records)
        list.push_back(favoriteVisible(std::move(record)));
    return list;
}

} // namespace

void registerFavoriteRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // The handlers hold references to the context and to this kind, so both must live as long as
    // the routes do.
    const EntityKind& favorites = *findEntityKind("favorites");

    router.user(Method::Get, "/favorites",
                [&ctx, &favorites](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, favoriteListJson(favoritesInOrder(ctx, auth.userId, favorites)));
                });

    // One favorite per (kind, item): a repeat, such as a queued add sent again, answers the one there.
    router.user(Method::Post, "/favorites",
                [&ctx, &favorites](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    Json body = parseJsonObject(req);
                    EntityStore::checkClientMembers(favorites, body);
                    const auto key = favoriteItemOf(body);
                    // The search for a repeat and the create share one transaction, so the list
                    // that was searched is the one the new record joins.
                    Transaction tx(ctx.db);
                    std::int64_t highest = 0;
                    // Tells "no favorites yet" from a highest order of 0 or less. With a single
                    // favorite at -5000 the new one gets -4000; starting the maximum at 0 would
                    // give 1000 instead.
                    bool any = false;
                    for (auto& record : ctx.entities.list(auth.userId, favorites)) {
                        // The repeat is looked for before the reference is resolved, so adding an
                        // existing favorite again answers 200 without its item being looked up
                        // here.
                        if (favoriteKeyOf(record) == key) {
                            tx.commit();
                            sendJson(res, 200, favoriteVisible(std::move(record)));
                            return;
                        }
                        highest = any ? std::max(highest, EntityStore::sortOrderOf(record))
                                      : EntityStore::sortOrderOf(record);
                        any = true;
                    }
                    ctx.entities.resolveReferences(auth.userId, favorites, body);
                    // favoriteItemOf has already proved this member to be text, so anything else
                    // here was put there by resolveReferences.
                    if (!body["entity_id"].is_string())
                        throw HttpError(404, "The item of this favorite was deleted", Json{{"member", "entity_id"}});
                    // A client's own order is kept. Otherwise the favorite goes last: 1000 in an
                    // empty list, 3000 after 0, 1000 and 2000.
                    if (!body.contains("sort_order"))
                        body["sort_order"] = (any ? highest : 0) + kFavoriteSortStep;
                    Json created = ctx.entities.create(auth.userId, favorites, std::move(body));
                    tx.commit();
                    sendJson(res, 201, favoriteVisible(std::move(created)));
                });

    // The id is the rest of the path, so an id holding a "/" still names its own favorite.
    router.user(Method::Delete, "/favorites/([^/]+)/(.+)",
                [&ctx, &favorites](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // The kind stops at the first slash and the id takes what is left:
                    // /favorites/note/a/b gives "note" and "a/b".
                    const std::pair<std::string, std::string> key{req.matches[1], req.matches[2]};
                    if (!isFavoriteType(key.first))
                        throw HttpError(400, "not a kind of favorite");
                    Transaction tx(ctx.db);
                    // The loop does not stop at the first match, so if several records share the
                    // pair, all of them go.
                    for (const auto& record : ctx.entities.list(auth.userId, favorites))
                        if (favoriteKeyOf(record) == key)
                            ctx.entities.remove(auth.userId, favorites, record.value("id", std::string()),
                                                std::nullopt);
                    tx.commit();
                    // Already gone answers the same: a remove sent twice has done what it asked.
                    res.status = 204;
                });

    // `items` is a partial order: the listed favorites first, in its order; the others keep theirs after them.
    // Items of no favorite (one removed since the reorder was queued) are passed over.
    router.user(Method::Put, "/favorites/reorder",
                [&ctx, &favorites](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const Json body = parseJsonObject(req);
                    const auto items = body.find("items");
                    if (items == body.end() || !items->is_array())
                        throw HttpError(400, "items must be a list", Json{{"member", "items"}});
                    std::vector<std::pair<std::string, std::string>> wanted;
                    // Each item is checked before the transaction opens, so one malformed item
                    // refuses the whole reorder with nothing written.
                    for (const Json& item : *items)
                        wanted.push_back(favoriteItemOf(item));
                    Transaction tx(ctx.db);
                    std::vector<Json> current = favoritesInOrder(ctx, auth.userId, favorites);
                    std::vector<Json> ordered;
                    // Ids already moved to the front. They keep an item listed twice from being
                    // placed twice, and tell the second loop which records are left over.
                    std::set<std::string> placed;
                    for (const auto& key : wanted)
                        for (const Json& record : current) {
                            const std::string id = record.value("id", std::string());
                            if (favoriteKeyOf(record) == key && !placed.count(id)) {
                                placed.insert(id);
                                ordered.push_back(record);
                            }
                        }
                    // Appends the rest in their current order. With A, B, C stored and items
                    // naming C then A, the result is C, A, B.
                    for (const Json& record : current)
                        if (!placed.count(record.value("id", std::string())))
                            ordered.push_back(record);
                    // Positions are renumbered from 0 in whole steps, so C, A, B become 0, 1000,
                    // 2000. A record already at its position is not written again. One without a
                    // stored sort_order is written even if sortOrderOf equals its position, so
                    // that the order is then stored. The updated record replaces the old one, so
                    // the answer shows what was saved.
                    for (std::size_t i = 0; i < ordered.size(); ++i) {
                        const auto position = static_cast<std::int64_t>(i) * kFavoriteSortStep;
                        if (EntityStore::sortOrderOf(ordered[i]) != position || !ordered[i].contains("sort_order"))
                            ordered[i] =
                                ctx.entities.update(auth.userId, favorites, ordered[i].value("id", std::string()),
                                                    Json{{"sort_order", position}});
                    }
                    tx.commit();
                    sendJson(res, 200, favoriteListJson(std::move(ordered)));
                });
}

} // namespace korvella::server
