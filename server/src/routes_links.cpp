/*
 * Exposes the link engine over HTTP: links between items, backlinks, suggestions, feedback on
 * relationships, and aliases. A request names an item either in the path or in the query; both
 * ways end in an ItemKey whose kind has been checked, which then goes to ctx.links with the
 * caller's user id. The handlers hold nothing but a reference to the engine and choose status
 * codes; what a link, a verdict or an alias may be is left to the engine.
 */
#include "link_engine.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <string>
#include <vector>

namespace korvella::server {
namespace {

// The path's segments after `prefix`, exactly `count` of them.
std::vector<std::string> linkPathSegments(const httplib::Request& req, const std::string& prefix, std::size_t count) {
    // With the prefix "/links/entity/" and a count of 2, /links/entity/note/n1 gives note and n1.
    // The route patterns end in (.+) and accept more or fewer parts, so the count is enforced
    // here; callers can then index without checking.
    std::vector<std::string> segments = decodedPathSegments(req, prefix, "Unsafe id in the path");
    if (segments.size() != count)
        throw HttpError(400, "Unsafe id in the path");
    return segments;
}

// An item named by the path: a kind a link may join, else 404.
ItemKey linkPathItem(const std::vector<std::string>& segments) {
    // Needs at least two segments and ignores later ones, which lets the alias delete pass its
    // three.
    if (!LinkEngine::isLinkKind(segments[0]))
        throw HttpError(404, "Unknown kind of item: " + printable(segments[0], 40));
    return {segments[0], segments[1]};
}

// An item named by the query's entity_type and entity_id.
ItemKey linkQueryItem(const httplib::Request& req) {
    const std::string kind = req.has_param("entity_type") ? req.get_param_value("entity_type") : std::string();
    const std::string id = req.has_param("entity_id") ? req.get_param_value("entity_id") : std::string();
    // A missing parameter and an empty one are refused alike, before the kind is looked up.
    if (kind.empty() || id.empty())
        throw HttpError(400, "entity_type and entity_id are required");
    if (!LinkEngine::isLinkKind(kind))
        throw HttpError(404, "Unknown kind of item: " + printable(kind, 40));
    return {kind, id};
}

} // namespace

void registerLinkRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // Captured by reference in the handlers, so the context has to outlive the router.
    LinkEngine& links = ctx.links;

    router.user(Method::Get, "/links/entity/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const ItemKey item = linkPathItem(linkPathSegments(req, "/links/entity/", 2));
                    sendJson(res, 200, links.linksPage(auth.userId, item));
                });
    router.user(
        Method::Get, "/links/backlinks/(.+)",
        [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
            const ItemKey item = linkPathItem(linkPathSegments(req, "/links/backlinks/", 2));
            // Capped at 100 below while still a 64-bit number, before the cast to size_t:
            // limit=500 is served as 100.
            const auto limit = wholeQueryParam(req, "limit", 1, 20);
            sendJson(res, 200,
                     links.backlinks(auth.userId, item, static_cast<std::size_t>(std::min<std::int64_t>(limit, 100))));
        });
    router.user(Method::Get, "/links/suggestions/count",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, Json{{"count", links.suggestionsCount(auth.userId, linkQueryItem(req))}});
                });
    router.user(Method::Get, "/graph/suggestions",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, links.suggestions(auth.userId, linkQueryItem(req)));
                });
    router.user(Method::Post, "/links",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // The engine reports whether the link is new, so a repeated request can answer
                    // 200 with the link instead of 201.
                    const auto created = links.createLink(auth.userId, parseJsonObject(req));
                    sendJson(res, created.created ? 201 : 200, created.link);
                });
    router.user(Method::Delete, "/links/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    links.deleteLink(auth.userId, linkPathSegments(req, "/links/", 1)[0]);
                    res.status = 204;
                });
    router.user(Method::Post, "/graph/relationships/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const auto segments = linkPathSegments(req, "/graph/relationships/", 2);
                    // The pattern takes the whole tail, so the last word is checked by hand:
                    // r1/feedback passes with r1 as the id, r1/other is a 404.
                    if (segments[1] != "feedback")
                        throw HttpError(404, "Not found");
                    const Json body = parseJsonObject(req);
                    const auto verdict = body.find("verdict");
                    // Only the presence and the type are checked here; which words count as a
                    // verdict is up to links.feedback.
                    if (verdict == body.end() || !verdict->is_string())
                        throw HttpError(422, "verdict must be \"confirmed\", \"rejected\" or \"neutral\"",
                                        Json{{"member", "verdict"}});
                    sendJson(res, 200, links.feedback(auth.userId, segments[0], verdict->get<std::string>()));
                });

    router.user(Method::Get, "/aliases/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, links.aliases(auth.userId, linkPathItem(linkPathSegments(req, "/aliases/", 2))));
                });
    router.user(Method::Post, "/aliases/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // The item is resolved before the body is read, so an unknown kind is a 404
                    // even when the body is malformed too.
                    const ItemKey item = linkPathItem(linkPathSegments(req, "/aliases/", 2));
                    sendJson(res, 201, links.addAlias(auth.userId, item, parseJsonObject(req)));
                });
    router.user(Method::Delete, "/aliases/(.+)",
                [&links](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // In /aliases/note/n1/a1 the first two segments name the item and the third
                    // names the alias to remove.
                    const auto segments = linkPathSegments(req, "/aliases/", 3);
                    links.removeAlias(auth.userId, linkPathItem(segments), segments[2]);
                    res.status = 204;
                });
}

} // namespace korvella::server
