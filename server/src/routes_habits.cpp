/*
 * Maps requests under /habits onto one HabitService that the handlers share. A handler takes the
 * habit's id from the path and the rest from the query or the JSON body, passes them on with the
 * caller's user id, and sends back what the service returns. The handlers keep no state of their
 * own; what they decide is the status code, the query parsing and, for a delete, where the
 * expected version comes from.
 */
#include "entity_store.h"
#include "habit_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <memory>

namespace korvella::server {
namespace {

// Used twice on the list route, as wholeQueryParam's last argument and as the cap on its result,
// so limit=20000 asks the service for 10000.
constexpr std::int64_t kMostHabitsListed = 10000;

// Absent means false, but a parameter that is present must read exactly true or false:
// include_archived=1, or an empty value, is a 400 rather than a silent false.
bool habitsFlagParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name))
        return false;
    const std::string text = req.get_param_value(name);
    if (text != "true" && text != "false")
        throw HttpError(400, std::string(name) + " must be true or false");
    return text == "true";
}

// A missing parameter and an empty one both come out as an empty text, so the service cannot tell
// them apart.
std::string habitsParam(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

} // namespace

void registerHabitRoutes(Router& router) {
    // The handlers copy this pointer, which keeps the service alive after the function has
    // returned.
    auto habits = std::make_shared<HabitService>(router.context());
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    // Fixed paths first: the id pattern would take them otherwise.
    router.user(Method::Post, "/habits/reorder", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->reorderHabits(auth.userId, parseJsonObject(req)));
    });
    router.user(Method::Get, "/habits", [habits](Req req, Res res, Auth auth) {
        HabitService::ListQuery query;
        query.includeArchived = habitsFlagParam(req, "include_archived");
        // A larger list is served at the most one answer holds.
        query.limit = std::min(wholeQueryParam(req, "limit", 1, kMostHabitsListed), kMostHabitsListed);
        sendJson(res, 200, habits->listHabits(auth.userId, query));
    });
    router.user(Method::Post, "/habits", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 201, habits->createHabit(auth.userId, parseJsonObject(req)));
    });
    // The group stops at a slash, so matches[1] is the habit's id alone; a route that appends a
    // second group finds it in matches[2].
    const std::string habit = "/habits/([^/]+)";
    router.user(Method::Post, habit + "/archive", [habits](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req); // no members are read, but a body that is not JSON is still refused
        sendJson(res, 200, habits->archiveHabit(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, habit + "/checkin", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->checkIn(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Delete, habit + "/checkin", [habits](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        // The day to undo travels in the query, not in the body; left out, it reaches undoDay as
        // an empty text.
        sendJson(res, 200, habits->undoDay(auth.userId, req.matches[1], habitsParam(req, "date")));
    });
    router.user(Method::Post, habit + "/skip", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->skip(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Get, habit + "/checkins/records", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200,
                 habits->checkinRecords(auth.userId, req.matches[1], habitsParam(req, "from"), habitsParam(req, "to")));
    });
    router.user(Method::Get, habit + "/checkins", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200,
                 habits->history(auth.userId, req.matches[1], habitsParam(req, "from"), habitsParam(req, "to")));
    });
    router.user(Method::Delete, habit + "/checkins/([^/]+)", [habits](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        sendJson(res, 200, habits->removeCheckin(auth.userId, req.matches[1], req.matches[2]));
    });
    router.user(Method::Get, habit + "/reminders", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->reminders(auth.userId, req.matches[1]));
    });
    router.user(Method::Post, habit + "/reminders", [habits](Req req, Res res, Auth auth) {
        sendJson(res, 201, habits->addReminder(auth.userId, req.matches[1], parseJsonObject(req)));
    });
    router.user(Method::Delete, habit + "/reminders/([^/]+)", [habits](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        habits->removeReminder(auth.userId, req.matches[1], req.matches[2]);
        res.status = 204;
    });
    router.user(Method::Get, habit, [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->getHabit(auth.userId, req.matches[1]));
    });
    // One handler serves both methods, so a PUT reaches updateHabit in the same way as a PATCH.
    const auto update = [habits](Req req, Res res, Auth auth) {
        sendJson(res, 200, habits->updateHabit(auth.userId, req.matches[1], parseJsonObject(req)));
    };
    router.user(Method::Put, habit, update);
    router.user(Method::Patch, habit, update);
    router.user(Method::Delete, habit, [habits](Req req, Res res, Auth auth) {
        Json body = parseJsonObject(req);
        // The body's version wins; the query's expected_version is read only when the body gives
        // none. With neither, expected stays empty and removeHabit is called without a version.
        auto expected = EntityStore::takeExpectedVersion(body);
        if (!expected && req.has_param("expected_version"))
            expected = wholeQueryParam(req, "expected_version", 0, 0);
        habits->removeHabit(auth.userId, req.matches[1], expected);
        res.status = 204;
    });
}

} // namespace korvella::server
