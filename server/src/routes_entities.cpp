/*
 * Gives every kind in entityKinds() the same list, create, read, update and delete routes, each
 * working on the signed-in user's records. Creates and updates check the body, resolve its
 * references and write inside one transaction, and answer only after the commit. Records that go
 * back to the client first lose their internal members.
 */
#include "entity_kinds.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

namespace korvella::server {
namespace {

// What a client sees of a stored record: "_" bookkeeping stays inside.
Json visible(Json record) {
    // erase() returns the next position, so the iterator advances by hand only when nothing was
    // removed. Only top-level names are examined.
    for (auto it = record.begin(); it != record.end();) {
        if (!it.key().empty() && it.key().front() == '_')
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

// A client's body for a write of this kind: declared members only, references to the user's own records.
Json checkedBody(const EntityKind& kind, const httplib::Request& req) {
    Json body = parseJsonObject(req);
    EntityStore::checkClientMembers(kind, body);
    return body;
}

// The generic list/create/read/update/delete routes of one kind under "/<kind>". A feature that needs its
// own shapes registers its routes before these and reuses the store.
void registerKind(Router& router, const EntityKind& kind) {
    ServerContext& ctx = router.context();
    const std::string collection = "/" + kind.name;
    const std::string item = collection + "/([^/]+)";

    router.user(Method::Get, collection,
                [&ctx, &kind](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    // Starts as an explicit array so that a user without records gets [] and not
                    // null.
                    Json list = Json::array();
                    for (auto& record : ctx.entities.list(auth.userId, kind))
                        list.push_back(visible(std::move(record)));
                    sendJson(res, 200, list);
                });
    router.user(Method::Post, collection,
                [&ctx, &kind](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // Opened before the references are resolved, so that check and the write
                    // belong to the same transaction. An exception on the way leaves without
                    // reaching commit().
                    Transaction tx(ctx.db);
                    Json body = checkedBody(kind, req);
                    ctx.entities.resolveReferences(auth.userId, kind, body);
                    Json created = ctx.entities.create(auth.userId, kind, std::move(body));
                    tx.commit();
                    sendJson(res, 201, visible(std::move(created)));
                });
    router.user(Method::Get, item,
                [&ctx, &kind](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const auto record = ctx.entities.find(auth.userId, kind, req.matches[1]);
                    if (!record)
                        throw HttpError(404, "Not found");
                    sendJson(res, 200, visible(*record));
                });
    // Shared by PUT and PATCH, so both verbs behave the same. What resolveReferences() returns is
    // handed on to the update along with the body.
    const auto update = [&ctx, &kind](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
        Transaction tx(ctx.db);
        Json body = checkedBody(kind, req);
        const auto cleared = ctx.entities.resolveReferences(auth.userId, kind, body);
        Json updated = ctx.entities.update(auth.userId, kind, req.matches[1], std::move(body), cleared);
        tx.commit();
        sendJson(res, 200, visible(std::move(updated)));
    };
    router.user(Method::Put, item, update);
    router.user(Method::Patch, item, update);
    router.user(Method::Delete, item,
                [&ctx, &kind](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    Json body = parseJsonObject(req);
                    auto expected = EntityStore::takeExpectedVersion(body);
                    // The query parameter is read only when the body gave no version, so the body
                    // wins if both are present.
                    if (!expected && req.has_param("expected_version")) {
                        const std::string text = req.get_param_value("expected_version");
                        // Digits only, so a sign is refused. Eighteen digits always fit in 64
                        // bits, which means stoll cannot overflow.
                        if (text.empty() || text.size() > 18 ||
                            text.find_first_not_of("0123456789") != std::string::npos)
                            throw HttpError(400, "expected_version must be an integer");
                        expected = std::stoll(text);
                    }
                    // Without a version in either place, `expected` is passed on empty.
                    ctx.entities.remove(auth.userId, kind, req.matches[1], expected);
                    res.status = 204;
                });
}

} // namespace

void registerEntityRoutes(Router& router) {
    // The handlers keep a reference to each element, so the collection must outlive the router.
    for (const auto& kind : entityKinds())
        registerKind(router, kind);
}

} // namespace korvella::server
