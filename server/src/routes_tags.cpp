#include "entity_kinds.h"
#include "entity_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

namespace korvella::server {
namespace {

// What a client sees of a stored tag: "_" bookkeeping stays inside.
Json routesTagsVisible(Json record) {
    for (auto it = record.begin(); it != record.end();) {
        if (!it.key().empty() && it.key().front() == '_')
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

void registerTagRoutes(Router& router) {
    ServerContext& ctx = router.context();
    const EntityKind& tags = *findEntityKind("tags");

    // A tag comes with the client's id, so a create sent again after its answer was lost (a replay from
    // the offline queue under a new key, a retry) answers the tag it made instead of a second one. The
    // client reads every tag strictly, so one without a name would spoil the whole list: refused here.
    router.user(Method::Post, "/tags",
                [&ctx, &tags](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    Json body = parseJsonObject(req);
                    EntityStore::checkClientMembers(tags, body);
                    const auto name = body.find("name");
                    if (name == body.end() || !name->is_string() || isBlank(name->get_ref<const std::string&>()))
                        throw HttpError(400, "name must be non-empty text", Json{{"member", "name"}});
                    Transaction tx(ctx.db);
                    if (const auto id = body.find("id"); id != body.end() && id->is_string()) {
                        if (auto existing = ctx.entities.find(auth.userId, tags, id->get<std::string>())) {
                            // Nothing was written; a transaction left open would count as a failed one.
                            tx.commit();
                            sendJson(res, 200, routesTagsVisible(std::move(*existing)));
                            return;
                        }
                    }
                    Json created = ctx.entities.create(auth.userId, tags, std::move(body));
                    tx.commit();
                    sendJson(res, 201, routesTagsVisible(std::move(created)));
                });
}

} // namespace korvella::server
