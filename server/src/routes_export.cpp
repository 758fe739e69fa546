/*
 * Registers two routes for signed-in users: a GET that answers the caller's own data as a JSON
 * attachment, and a POST that takes such a file back in. Both act on the user id of the
 * authenticated caller, and data_portability does the work.
 */
#include "body_reader.h"
#include "data_portability.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

namespace korvella::server {

void registerExportRoutes(Router& router) {
    ServerContext& ctx = router.context();

    router.user(Method::Get, "/users/me/export",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    Json file = data_portability::exportUser(ctx, auth.userId);
                    sendJson(res, 200, file);
                    res.set_header("Content-Disposition", "attachment; filename=\"korvella-export.json\"");
                });

    // Read under the import's own limit (see bodyLimitFor); an empty body is no file at all.
    router.user(Method::Post, kImportPath,
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    // Whitespace alone counts as empty, so a body of two newlines gets this
                    // message and not a parse error.
                    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos)
                        throw HttpError(400, "Not a valid export file: the request has no body");
                    Json file = parseJsonBody(req);
                    sendJson(res, 200, data_portability::importUser(ctx, auth.userId, std::move(file)));
                });
}

} // namespace korvella::server
