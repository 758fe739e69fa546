/*
 * Serves a user's saved filters: lists them by sort order, makes the default set, creates one and
 * updates one. Bodies for create and update go through checkClientMembers and filterRouteCheck
 * before a transaction opens, and filterRouteCheck may rewrite the body it is given. Records leave
 * through filterRouteVisible. The list is answered inside an object under "filters", while the
 * default set is answered as a bare array.
 */
#include "default_filters.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>

namespace korvella::server {
namespace {

// What a client sees of a stored filter: "_" bookkeeping stays inside.
Json filterRouteVisible(Json record) {
    // A removal already moves the iterator on to the next member, so only a kept member is stepped
    // over.
    for (auto it = record.begin(); it != record.end();) {
        if (!it.key().empty() && it.key().front() == '_')
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

std::vector<Json> filterRouteList(ServerContext& ctx, const std::string& userId, const EntityKind& kind) {
    std::vector<Json> list = ctx.entities.list(userId, kind);
    // Stable, so filters with equal orders stay in the order the store listed them.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    return list;
}

// A name is required text; "" for the colour or icon clears it, null leaves it.
std::set<std::string> filterRouteCheck(Json& body, bool creating) {
    // A create must bring a name, while an update may leave it out. A name that is there must hold
    // more than blanks in both cases, so an update with a null name is refused.
    const auto name = body.find("name");
    if (creating || name != body.end()) {
        if (name == body.end() || !name->is_string() ||
            name->get_ref<const std::string&>().find_first_not_of(" \t\r\n") == std::string::npos)
            throw HttpError(400, "name must be non-empty text", Json{{"member", "name"}});
    }
    const auto criteria = body.find("criteria");
    if (creating && (criteria == body.end() || !criteria->is_object()))
        throw HttpError(400, "criteria must be an object", Json{{"member", "criteria"}});
    // On an update, criteria may be absent or null, but an array or text is refused. On a create
    // the test above has already refused null.
    if (criteria != body.end() && !criteria->is_null() && !criteria->is_object())
        throw HttpError(400, "criteria must be an object", Json{{"member", "criteria"}});
    std::set<std::string> clears;
    for (const char* member : {"color", "icon"}) {
        const auto it = body.find(member);
        // Null alone cannot say "clear this", since a client's null means "leave it". So {"color":
        // ""} becomes null with "color" in the returned set, while {"color": null} stays as it is
        // and is not in the set. The update needs both the body and the set.
        if (it != body.end() && it->is_string() && it->get_ref<const std::string&>().empty()) {
            *it = nullptr;
            clears.insert(member);
        }
    }
    return clears;
}

} // namespace

void registerFilterRoutes(Router& router) {
    ServerContext& ctx = router.context();
    const EntityKind& filters = *findEntityKind("filters");

    router.user(Method::Get, "/filters",
                [&ctx, &filters](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    Json list = Json::array();
                    for (auto& record : filterRouteList(ctx, auth.userId, filters))
                        list.push_back(filterRouteVisible(std::move(record)));
                    sendJson(res, 200, Json{{"filters", std::move(list)}});
                });

    // Made once per account: after that (also once the user deleted them all) the answer is [].
    router.user(Method::Post, "/filters/defaults",
                [&ctx, &filters](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // Nothing is read from the body, but it still has to parse as a JSON object.
                    parseJsonObject(req);
                    Transaction tx(ctx.db);
                    Json made = Json::array();
                    // Asked inside the transaction that creates the filters, so the answer and the
                    // creates belong together.
                    if (!defaultFiltersMade(ctx, auth.userId)) {
                        for (Json& body : defaultFilterBodies())
                            made.push_back(filterRouteVisible(ctx.entities.create(auth.userId, filters, body)));
                    }
                    tx.commit();
                    sendJson(res, made.empty() ? 200 : 201, made);
                });

    // A create may carry the client's id: sent again (a replay under a new key), it answers the filter it made.
    router.user(Method::Post, "/filters",
                [&ctx, &filters](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    Json body = parseJsonObject(req);
                    EntityStore::checkClientMembers(filters, body);
                    // The set of cleared members is dropped here, as a new filter has no earlier
                    // colour or icon to clear.
                    filterRouteCheck(body, true);
                    Transaction tx(ctx.db);
                    // The existing filter is answered as stored with 200; the other members of the
                    // body are not compared with it or written to it. An id that is not text skips
                    // this lookup.
                    if (const auto id = body.find("id"); id != body.end() && id->is_string()) {
                        if (auto existing = ctx.entities.find(auth.userId, filters, id->get<std::string>())) {
                            tx.commit();
                            sendJson(res, 200, filterRouteVisible(std::move(*existing)));
                            return;
                        }
                    }
                    // Overwrites whatever the client sent, so a filter made through this route is
                    // never marked as a default one.
                    body["is_default"] = false;
                    // Without an order of its own a new filter goes after the others, as it shows while optimistic.
                    if (const auto order = body.find("sort_order");
                        order == body.end() || !order->is_number_integer()) {
                        // Starting at -1 gives the first filter order 0, and 0, 1, 2 are followed
                        // by 3. An order sent as null, text or a fraction such as 2.5 is replaced
                        // in the same way.
                        std::int64_t last = -1;
                        for (const Json& record : ctx.entities.list(auth.userId, filters))
                            last = std::max(last, EntityStore::sortOrderOf(record));
                        body["sort_order"] = last + 1;
                    }
                    Json created = ctx.entities.create(auth.userId, filters, std::move(body));
                    tx.commit();
                    sendJson(res, 201, filterRouteVisible(std::move(created)));
                });

    router.user(Method::Put, "/filters/([^/]+)",
                [&ctx, &filters](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    Json body = parseJsonObject(req);
                    EntityStore::checkClientMembers(filters, body);
                    const auto clears = filterRouteCheck(body, false);
                    Transaction tx(ctx.db);
                    // Members in clears are null in the body, and the set tells the store to empty
                    // them and not to leave them alone.
                    Json updated = ctx.entities.update(auth.userId, filters, req.matches[1], std::move(body), clears);
                    tx.commit();
                    sendJson(res, 200, filterRouteVisible(std::move(updated)));
                });
}

} // namespace korvella::server
