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
    for (auto it = record.begin(); it != record.end();) {
        if (!it.key().empty() && it.key().front() == '_')
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

Json filterRouteCriteria(Json lists, const char* preset, const char* status) {
    Json criteria = Json::object();
    for (const char* key : {"entity_types", "area_ids", "project_ids", "tag_ids", "priorities"})
        criteria[key] = lists.contains(key) ? lists[key] : Json::array();
    criteria["due_date_preset"] = preset ? Json(preset) : Json(nullptr);
    criteria["due_date_range"] = nullptr;
    criteria["completion_status"] = status;
    criteria["title_contains"] = nullptr;
    return criteria;
}

// The filters a new account starts with.
std::vector<Json> filterRouteDefaults() {
    const auto make = [](const char* name, const char* color, std::int64_t order, Json criteria) {
        return Json{{"name", name},        {"icon", nullptr},   {"color", color}, {"criteria", std::move(criteria)},
                    {"sort_order", order}, {"is_default", true}};
    };
    return {
        make("Due Today", "#3B82F6", 0, filterRouteCriteria(Json{{"entity_types", {"task"}}}, "today", "active")),
        make("Overdue", "#EF4444", 1, filterRouteCriteria(Json{{"entity_types", {"task"}}}, "overdue", "active")),
        make("High Priority", "#F59E0B", 2,
             filterRouteCriteria(Json{{"entity_types", {"task"}}, {"priorities", {"high"}}}, nullptr, "active")),
    };
}

// Whether the account ever had its defaults, deleted ones included: they are made once.
bool filterRouteDefaultsMade(ServerContext& ctx, const std::string& userId) {
    auto made = ctx.db.prepare("SELECT 1 FROM entities WHERE user_id = ? AND kind = 'filters' AND "
                               "json_extract(servable_json(body), '$.is_default') = 1 LIMIT 1");
    made.bind(1, userId);
    return made.step();
}

std::vector<Json> filterRouteList(ServerContext& ctx, const std::string& userId, const EntityKind& kind) {
    std::vector<Json> list = ctx.entities.list(userId, kind);
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    return list;
}

// A name is required text; "" for the colour or icon clears it, null leaves it.
std::set<std::string> filterRouteCheck(Json& body, bool creating) {
    const auto name = body.find("name");
    if (creating || name != body.end()) {
        if (name == body.end() || !name->is_string() ||
            name->get_ref<const std::string&>().find_first_not_of(" \t\r\n") == std::string::npos)
            throw HttpError(400, "name must be non-empty text", Json{{"member", "name"}});
    }
    const auto criteria = body.find("criteria");
    if (creating && (criteria == body.end() || !criteria->is_object()))
        throw HttpError(400, "criteria must be an object", Json{{"member", "criteria"}});
    if (criteria != body.end() && !criteria->is_null() && !criteria->is_object())
        throw HttpError(400, "criteria must be an object", Json{{"member", "criteria"}});
    std::set<std::string> clears;
    for (const char* member : {"color", "icon"}) {
        const auto it = body.find(member);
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
                    parseJsonObject(req);
                    Transaction tx(ctx.db);
                    Json made = Json::array();
                    if (!filterRouteDefaultsMade(ctx, auth.userId)) {
                        for (Json& body : filterRouteDefaults())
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
                    filterRouteCheck(body, true);
                    Transaction tx(ctx.db);
                    if (const auto id = body.find("id"); id != body.end() && id->is_string()) {
                        if (auto existing = ctx.entities.find(auth.userId, filters, id->get<std::string>())) {
                            tx.commit();
                            sendJson(res, 200, filterRouteVisible(std::move(*existing)));
                            return;
                        }
                    }
                    body["is_default"] = false;
                    // Without an order of its own a new filter goes after the others, as it shows while optimistic.
                    if (const auto order = body.find("sort_order");
                        order == body.end() || !order->is_number_integer()) {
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
                    Json updated = ctx.entities.update(auth.userId, filters, req.matches[1], std::move(body), clears);
                    tx.commit();
                    sendJson(res, 200, filterRouteVisible(std::move(updated)));
                });
}

} // namespace korvella::server
