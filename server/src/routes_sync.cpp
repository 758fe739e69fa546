#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>

namespace korvella::server {

void registerSyncRoutes(Router& router) {
    ServerContext& ctx = router.context();
    router.user(Method::Get, "/sync/changes",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string since = req.has_param("since") ? req.get_param_value("since") : "0";
                    int limit = 500;
                    if (req.has_param("limit")) {
                        const std::string text = req.get_param_value("limit");
                        if (text.empty() || text.size() > 4 ||
                            text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
                            std::stoi(text) > 1000)
                            throw HttpError(400, "limit must be a whole number from 1 to 1000");
                        limit = std::stoi(text);
                    }
                    limit = std::min(limit, ctx.feedPageLimit.load());
                    sendJson(res, 200, ctx.changes.page(auth.userId, since, limit));
                });
}

} // namespace korvella::server
