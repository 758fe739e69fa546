/*
 * Maps the HTTP paths for areas, projects and sections onto one shared ProjectService. The three
 * kinds follow the same scheme: reorder, list, create, then read, update and delete by id, with
 * the user id from the auth context passed along each time. Query values are checked by the small
 * helpers at the top, which throw a 400 before the service is called. Deletes also carry an
 * optional expected version, and answer 204 with no JSON.
 */
#include "entity_store.h"
#include "project_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <memory>

namespace korvella::server {
namespace {

// `expected_version` from the body or, for a delete, the query.
std::optional<std::int64_t> placesExpectedVersion(const httplib::Request& req, Json& body) {
    // A version in the body settles the matter, and the query parameter is then not even checked.
    // With neither present the result stays nullopt, which the remove calls receive as it is.
    auto expected = EntityStore::takeExpectedVersion(body);
    if (!expected && req.has_param("expected_version")) {
        const std::string text = req.get_param_value("expected_version");
        // Digits only, so "-1", "+5" and " 7" are refused, while "007" passes and gives 7. The cap
        // of 18 digits keeps stoll from throwing out_of_range: the largest accepted text,
        // 999999999999999999, is below the 64-bit maximum of 9223372036854775807. Raising the cap
        // to 19 would let overflowing values through to stoll.
        if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
            throw HttpError(400, "expected_version must be an integer");
        expected = std::stoll(text);
    }
    return expected;
}

// The comparison is exact and case-sensitive, so "TRUE" or an empty value is an error, while
// leaving the parameter out means false.
bool includeArchivedParam(const httplib::Request& req) {
    if (!req.has_param("include_archived"))
        return false;
    const std::string value = req.get_param_value("include_archived");
    if (value != "true" && value != "false")
        throw HttpError(400, "include_archived must be true or false");
    return value == "true";
}

// Keeps "no project given" apart from "bad project given": the first returns nullopt and the
// request goes on, the second ends it with a 400.
std::optional<std::string> projectIdParam(const httplib::Request& req) {
    if (!req.has_param("project_id"))
        return std::nullopt;
    const std::string value = req.get_param_value("project_id");
    if (!EntityStore::isValidId(value))
        throw HttpError(400, "project_id must be an id of letters, digits, '-' or '_'");
    return value;
}

} // namespace

void registerProjectRoutes(Router& router) {
    // Captured by value in the handlers, which share ownership; the service therefore outlasts
    // this function.
    auto places = std::make_shared<ProjectService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    // Fixed paths first: an id pattern would take them otherwise.
    router.user(Method::Get, "/areas/with-projects",
                [places](Req, Res res, Auth auth) { sendJson(res, 200, places->areasWithProjects(auth.userId)); });
    router.user(Method::Post, "/areas/reorder", [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->reorderAreas(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/areas",
                [places](Req, Res res, Auth auth) { sendJson(res, 200, places->listAreas(auth.userId)); });
    router.user(Method::Post, "/areas", [places](Req req, Res res, Auth auth) {
        sendJson(res, 201, places->createArea(auth.userId, parseJsonObject(req)));
    });
    const std::string area = "/areas/([^/]+)";
    router.user(Method::Get, area, [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->getArea(auth.userId, req.matches[1]));
    });
    const auto updateArea = [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->updateArea(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, area, updateArea);
    router.user(Method::Patch, area, updateArea);
    // The body is parsed into a local first because placesExpectedVersion takes it by non-const
    // reference. An exception from parsing, the version check or removeArea skips the 204.
    router.user(Method::Delete, area, [places](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        places->removeArea(auth.userId, req.matches[1], placesExpectedVersion(req, body));
        res.status = 204;
    });

    // No POST is registered on the project id pattern, so nothing competes for this path. A GET to
    // it is another matter: it goes to getProject with the id "reorder".
    router.user(Method::Post, "/projects/reorder", [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->reorderProjects(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/projects", [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->listProjects(auth.userId, includeArchivedParam(req)));
    });
    router.user(Method::Post, "/projects", [places](Req req, Res res, Auth auth) {
        sendJson(res, 201, places->createProject(auth.userId, parseJsonObject(req)));
    });
    const std::string project = "/projects/([^/]+)";
    router.user(Method::Get, project, [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->getProject(auth.userId, req.matches[1]));
    });
    // Registered for PUT and PATCH alike; the service cannot tell them apart, so any difference
    // between the verbs would need a second handler.
    const auto updateProject = [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->updateProject(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, project, updateProject);
    router.user(Method::Patch, project, updateProject);
    router.user(Method::Delete, project, [places](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        places->removeProject(auth.userId, req.matches[1], placesExpectedVersion(req, body));
        res.status = 204;
    });

    router.user(Method::Post, "/sections/reorder", [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->reorderSections(auth.userId, parseJsonObject(req)));
    });
    // The optional goes to listSections unchanged, so the service has to handle a request that
    // names no project.
    router.user(Method::Get, "/sections", [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->listSections(auth.userId, projectIdParam(req)));
    });
    router.user(Method::Post, "/sections", [places](Req req, Res res, Auth auth) {
        sendJson(res, 201, places->createSection(auth.userId, parseJsonObject(req)));
    });
    const std::string section = "/sections/([^/]+)";
    router.user(Method::Get, section, [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->getSection(auth.userId, req.matches[1]));
    });
    const auto updateSection = [places](Req req, Res res, Auth auth) {
        sendJson(res, 200, places->updateSection(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, section, updateSection);
    router.user(Method::Patch, section, updateSection);
    // Follows the same steps as the area and project deletes; a change to how the expected version
    // is read belongs in placesExpectedVersion, which serves all three.
    router.user(Method::Delete, section, [places](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        places->removeSection(auth.userId, req.matches[1], placesExpectedVersion(req, body));
        res.status = 204;
    });
}

} // namespace korvella::server
