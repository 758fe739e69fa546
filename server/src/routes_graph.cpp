#include "graph_edges.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "test_hook_user.h"

#include <string>

namespace korvella::server {
namespace {

std::string graphQueryText(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

} // namespace

void registerGraphRoutes(Router& router) {
    ServerContext& ctx = router.context();

    // No query: the workspace. context_type and context_id: that item's neighbourhood, one hop further with
    // scope=nearby.
    router.user(Method::Get, "/graph/edges",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string type = graphQueryText(req, "context_type");
                    const std::string id = graphQueryText(req, "context_id");
                    const std::string scope = graphQueryText(req, "scope");
                    if (type.empty() && id.empty()) {
                        sendJson(res, 200, graph_edges::workspaceAnswer(ctx, auth.userId));
                        return;
                    }
                    if (type.empty() || id.empty())
                        throw HttpError(400, "context_type and context_id go together");
                    if (!scope.empty() && scope != "nearby" && scope != "direct")
                        throw HttpError(400, "scope must be nearby or direct");
                    if (!LinkEngine::isLinkKind(type) || type == "tag")
                        throw HttpError(404, "Unknown kind of item: " + printable(type, 40));
                    sendJson(res, 200, graph_edges::contextAnswer(ctx, auth.userId, {type, id}, scope == "nearby"));
                });

    // The links the user followed, in batches of at most 50 (the client's); nothing is kept, the stand-in has no
    // ranking they would feed. A malformed batch is a 400, which the client drops rather than retries.
    router.user(Method::Post, "/graph/clicks/batch",
                [](const httplib::Request& req, httplib::Response& res, const AuthContext&) {
                    const Json body = parseJsonObject(req);
                    const auto clicks = body.find("clicks");
                    if (clicks == body.end() || !clicks->is_array() || clicks->size() > 200)
                        throw HttpError(400, "clicks must be a list of at most 200 {\"link_id\"} objects");
                    for (const Json& click : *clicks) {
                        const auto link = click.is_object() ? click.find("link_id") : click.end();
                        if (!click.is_object() || link == click.end() || !link->is_string() ||
                            link->get<std::string>().empty() || link->get<std::string>().size() > 200)
                            throw HttpError(400, "each click must be {\"link_id\": <non-empty id>}");
                    }
                    sendJson(res, 200, Json{{"recorded", clicks->size()}});
                });

    if (!ctx.options.testHooks)
        return;
    // Seeds `count` items with three links each for trying large graphs; the same count gives the same graph.
    router.hook(Method::Post, "/__test/graph/seed", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        const auto count = body.value("count", Json(0));
        if (!count.is_number_integer() || count.get<std::int64_t>() < 1 || count.get<std::int64_t>() > 50'000)
            throw HttpError(400, "count must be a whole number from 1 to 50000");
        sendJson(res, 201, graph_edges::seedGraph(ctx, userId, static_cast<std::size_t>(count.get<std::int64_t>())));
    });
}

} // namespace korvella::server
