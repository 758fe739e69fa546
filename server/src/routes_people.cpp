/*
 * Exposes organizations and people over HTTP through two parallel sets of routes backed by one
 * shared PeopleService. Both sets offer list, create, archive, unarchive, read, update and delete,
 * and pass the user id from the auth context to the service with each call. Creation answers 201,
 * deletion a bare 204, and the rest 200 with the service's result as JSON. Bad query values and
 * bodies are refused by exception before the service is reached.
 */
#include "people_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <memory>

namespace korvella::server {
namespace {

bool peopleIncludeArchived(const httplib::Request& req) {
    // Absent means false, but a value that is present must be exactly one of the two words: "1",
    // "True" or an empty value gets a 400 rather than a silent default.
    if (!req.has_param("include_archived"))
        return false;
    const std::string text = req.get_param_value("include_archived");
    if (text != "true" && text != "false")
        throw HttpError(400, "include_archived must be true or false");
    return text == "true";
}

} // namespace

void registerPeopleRoutes(Router& router) {
    // Both the organization and the person handlers hold a copy of this pointer, so they work on
    // the same service object and keep it alive after registration ends.
    auto people = std::make_shared<PeopleService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    router.user(Method::Get, "/organizations", [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->listOrganizations(auth.userId, peopleIncludeArchived(req)));
    });
    router.user(Method::Post, "/organizations", [people](Req req, Res res, Auth auth) {
        sendJson(res, 201, people->createOrganization(auth.userId, parseJsonObject(req)));
    });
    // Archive and unarchive use one service call and differ only in its last argument. The path
    // names the wanted state, so a repeated request asks for the same state again instead of
    // flipping it.
    router.user(Method::Post, "/organizations/([^/]+)/archive", [people](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req); // no members are read, but a body that is not JSON is still refused
        sendJson(res, 200, people->setOrganizationArchived(auth.userId, req.matches[1], true));
    });
    router.user(Method::Post, "/organizations/([^/]+)/unarchive", [people](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        sendJson(res, 200, people->setOrganizationArchived(auth.userId, req.matches[1], false));
    });
    const std::string organization = "/organizations/([^/]+)";
    router.user(Method::Get, organization, [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->getOrganization(auth.userId, req.matches[1]));
    });
    const auto updateOrganization = [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->updateOrganization(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, organization, updateOrganization);
    router.user(Method::Patch, organization, updateOrganization);
    // Neither a body nor an expected version is read here; the delete is decided by the user and
    // the id alone.
    router.user(Method::Delete, organization, [people](Req req, Res res, Auth auth) {
        people->removeOrganization(auth.userId, req.matches[1]);
        res.status = 204;
    });

    router.user(Method::Get, "/people", [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->listPeople(auth.userId, peopleIncludeArchived(req)));
    });
    router.user(Method::Post, "/people", [people](Req req, Res res, Auth auth) {
        sendJson(res, 201, people->createPerson(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Post, "/people/([^/]+)/archive", [people](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        sendJson(res, 200, people->setPersonArchived(auth.userId, req.matches[1], true));
    });
    router.user(Method::Post, "/people/([^/]+)/unarchive", [people](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        sendJson(res, 200, people->setPersonArchived(auth.userId, req.matches[1], false));
    });
    const std::string person = "/people/([^/]+)";
    router.user(Method::Get, person, [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->getPerson(auth.userId, req.matches[1]));
    });
    // One handler serves both verbs, so a PUT is passed on exactly as a PATCH is. The body is
    // parsed before updatePerson is entered.
    const auto updatePerson = [people](Req req, Res res, Auth auth) {
        sendJson(res, 200, people->updatePerson(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, person, updatePerson);
    router.user(Method::Patch, person, updatePerson);
    router.user(Method::Delete, person, [people](Req req, Res res, Auth auth) {
        people->removePerson(auth.userId, req.matches[1]);
        res.status = 204;
    });
}

} // namespace korvella::server
