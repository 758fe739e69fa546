/*
 * Maps the HTTP routes for goals onto one shared GoalService: listing, creating, reordering,
 * changing, completing and removing goals, and reading or recording their progress. The handlers
 * turn paths, query parameters and JSON bodies into arguments, pass the authenticated user's id
 * along and send back what the service returns. Rules about goals themselves belong to the
 * service; only the form of the request is checked here.
 */
#include "entity_store.h"
#include "goal_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <memory>

namespace korvella::server {
namespace {

// The upper bound on one answer: a limit of 50000 is served as 10000, not refused.
constexpr std::int64_t kMostGoalsListed = 10000;

// An absent flag means false. One that is present must be spelled out, so "1", "TRUE" and an empty
// value are refused with 400 and not read as false.
bool goalsFlagParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name))
        return false;
    const std::string text = req.get_param_value(name);
    if (text != "true" && text != "false")
        throw HttpError(400, std::string(name) + " must be true or false");
    return text == "true";
}

} // namespace

void registerGoalRoutes(Router& router) {
    // Each handler keeps its own copy of the pointer, so the service lives as long as any route
    // that uses it.
    auto goals = std::make_shared<GoalService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    // Fixed paths first: the id pattern would take them otherwise.
    router.user(Method::Post, "/goals/reorder", [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->reorderGoals(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/goals", [goals](Req req, Res res, Auth auth) {
        GoalService::ListQuery query;
        if (req.has_param("status")) {
            // Without the parameter the status preset in ListQuery stands. A status that is sent,
            // even an empty one, goes through the check.
            query.status = req.get_param_value("status");
            if (!GoalService::isListedStatus(query.status))
                throw HttpError(400, "status must be all, not_started, active, on_hold, abandoned or completed");
        }
        query.includeArchived = goalsFlagParam(req, "include_archived");
        // A larger list is served at the most one answer holds.
        query.limit = std::min(wholeQueryParam(req, "limit", 1, kMostGoalsListed), kMostGoalsListed);
        sendJson(res, 200, goals->listGoals(auth.userId, query));
    });
    router.user(Method::Post, "/goals", [goals](Req req, Res res, Auth auth) {
        sendJson(res, 201, goals->createGoal(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/goals/([^/]+)/tasks", [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->goalTasks(auth.userId, req.matches[1]));
    });
    router.user(Method::Get, "/goals/([^/]+)/progress", [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->progressEntries(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, "/goals/([^/]+)/progress", [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->recordProgress(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Post, "/goals/([^/]+)/complete", [goals](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req); // no members are read, but a body that is not JSON is still refused
        sendJson(res, 200, goals->completeGoal(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, "/goals/([^/]+)/uncomplete", [goals](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        sendJson(res, 200, goals->uncompleteGoal(auth.userId, req.matches[1]));
    });
    // The id cannot contain a slash, so this pattern takes /goals/7 but not /goals/7/tasks.
    const std::string goal = "/goals/([^/]+)";
    router.user(Method::Get, goal, [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->getGoal(auth.userId, req.matches[1]));
    });
    // PUT and PATCH share one handler, so a change made for one method also changes the other.
    const auto update = [goals](Req req, Res res, Auth auth) {
        sendJson(res, 200, goals->updateGoal(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, goal, update);
    router.user(Method::Patch, goal, update);
    router.user(Method::Delete, goal, [goals](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        // The version in the body wins, and the query parameter is read only when the body has
        // none. With neither, expected stays empty and the service gets no version to compare.
        auto expected = EntityStore::takeExpectedVersion(body);
        if (!expected && req.has_param("expected_version"))
            expected = wholeQueryParam(req, "expected_version", 0, 0);
        goals->removeGoal(auth.userId, req.matches[1], expected);
        res.status = 204;
    });
}

} // namespace korvella::server
