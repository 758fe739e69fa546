#include "calendar.h"
#include "entity_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "task_service.h"

#include <memory>
#include <set>

namespace korvella::server {
namespace {

std::int64_t wholeParam(const httplib::Request& req, const char* name, std::int64_t low, std::int64_t high,
                        std::int64_t fallback) {
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(text) < low || std::stoll(text) > high)
        throw HttpError(400, std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    return std::stoll(text);
}

std::string choiceParam(const httplib::Request& req, const char* name, const std::set<std::string>& allowed,
                        std::string fallback) {
    if (!req.has_param(name))
        return fallback;
    const std::string value = req.get_param_value(name);
    if (allowed.count(value))
        return value;
    std::string list;
    for (const auto& choice : allowed)
        list += (list.empty() ? "" : ", ") + choice;
    throw HttpError(400, std::string(name) + " must be one of " + list);
}

std::optional<std::string> idParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name))
        return std::nullopt;
    const std::string value = req.get_param_value(name);
    if (!EntityStore::isValidId(value))
        throw HttpError(400, std::string(name) + " must be an id of letters, digits, '-' or '_'");
    return value;
}

TaskService::ListQuery listQuery(const httplib::Request& req) {
    TaskService::ListQuery query;
    query.status = choiceParam(req, "status", {"active", "completed", "all"}, "all");
    query.sort = choiceParam(req, "sort", {"sort_order", "created_at", "updated_at", "completed_at", "due_date"}, "");
    query.order = choiceParam(req, "order", {"asc", "desc"}, "");
    query.offset = wholeParam(req, "offset", 0, 1'000'000'000, 0);
    query.limit = wholeParam(req, "limit", 1, 10000, 10000);
    if (req.has_param("completed_before")) {
        query.completedBefore = parseIsoInstant(req.get_param_value("completed_before"));
        if (!query.completedBefore)
            throw HttpError(400, "completed_before must be an ISO 8601 time");
    }
    query.projectId = idParam(req, "project_id");
    query.parentId = idParam(req, "parent_id");
    query.areaId = idParam(req, "area_id");
    query.sectionId = idParam(req, "section_id");
    return query;
}

std::optional<std::int64_t> expectedVersion(const httplib::Request& req, Json& body) {
    auto expected = EntityStore::takeExpectedVersion(body);
    if (!expected && req.has_param("expected_version"))
        expected = wholeParam(req, "expected_version", 0, 999'999'999'999'999'999, 0);
    return expected;
}

std::optional<std::int64_t> expectedDueDate(const Json& body) {
    const auto it = body.find("expected_due_date");
    if (it == body.end() || it->is_null())
        return std::nullopt;
    const auto instant = it->is_string() ? parseIsoInstant(it->get<std::string>()) : std::nullopt;
    if (!instant)
        throw HttpError(400, "expected_due_date must be an ISO 8601 time or null");
    return instant;
}

} // namespace

void registerTaskRoutes(Router& router) {
    auto tasks = std::make_shared<TaskService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;
    const std::string item = "/tasks/([^/]+)";

    // Fixed paths first: an id pattern would take them otherwise.
    router.user(Method::Get, "/tasks/count", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->count(auth.userId, idParam(req, "project_id"), idParam(req, "parent_id")));
    });
    router.user(Method::Post, "/tasks/reorder", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->reorder(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/tasks", [tasks](Req req, Res res, Auth auth) {
        sendJsonText(res, 200, tasks->listText(auth.userId, listQuery(req)));
    });
    router.user(Method::Post, "/tasks", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 201, tasks->create(auth.userId, parseJsonObject(req)));
    });

    router.user(Method::Get, item,
                [tasks](Req req, Res res, Auth auth) { sendJson(res, 200, tasks->get(auth.userId, req.matches[1])); });
    const auto update = [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->update(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, item, update);
    router.user(Method::Patch, item, update);
    router.user(Method::Delete, item, [tasks](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        tasks->remove(auth.userId, req.matches[1], expectedVersion(req, body));
        res.status = 204;
    });

    router.user(Method::Post, item + "/complete", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->complete(auth.userId, req.matches[1], expectedDueDate(parseJsonObject(req))));
    });
    router.user(Method::Post, item + "/uncomplete", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->uncomplete(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, item + "/skip",
                [tasks](Req req, Res res, Auth auth) { sendJson(res, 200, tasks->skip(auth.userId, req.matches[1])); });
    router.user(Method::Post, item + "/un-advance", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->unAdvance(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, item + "/duplicate", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 201, tasks->duplicate(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Put, item + "/recurrence", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->setRecurrence(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Delete, item + "/recurrence", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->clearRecurrence(auth.userId, req.matches[1]));
    });

    router.user(Method::Get, item + "/versions", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->versions(auth.userId, req.matches[1]));
    });
    router.user(Method::Get, item + "/versions/([^/]+)", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->version(auth.userId, req.matches[1], req.matches[2]));
    });
    router.user(Method::Post, item + "/versions/([^/]+)/restore", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->restoreVersion(auth.userId, req.matches[1], req.matches[2]));
    });

    router.user(Method::Get, "/tags/task/([^/]+)", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, Json{{"tag_ids", tasks->tags(auth.userId, req.matches[1])}});
    });
    router.user(Method::Put, "/tags/task/([^/]+)", [tasks](Req req, Res res, Auth auth) {
        sendJson(res, 200, tasks->setTags(auth.userId, req.matches[1], parseJsonObject(req)));
    });
}

} // namespace korvella::server
