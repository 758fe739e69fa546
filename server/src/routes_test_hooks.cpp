/*
 * Registers the HTTP endpoints under /__test through which a test drives and inspects a running
 * server. A handler parses its input, settles which user is meant (testHookUser from a JSON body,
 * userParam from the query string) and then acts on the shared ServerContext. Bad input is thrown
 * as an HttpError before the handler changes anything. The handlers capture the context by
 * reference, so it has to outlive the router's routes.
 */
#include "google_calendar_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "test_hook_user.h"

#include <cstdlib>
#include <limits>
#include <memory>

namespace korvella::server {
namespace {

// A clock moved further than this (about 200 years) would overflow the millisecond arithmetic behind it.
constexpr std::int64_t kMaxClockShiftSeconds = 200LL * 366 * 24 * 3600;
// The lowest 64-bit value marks a refusal. No range passed to wholeNumber reaches down to it, so
// it cannot be mistaken for an accepted number; a new caller has to keep that true.
constexpr std::int64_t kNotInRange = std::numeric_limits<std::int64_t>::min();

// The value as a whole number within [low, high], or kNotInRange. An unsigned value past the signed range
// must not wrap into it.
std::int64_t wholeNumber(const Json& value, std::int64_t low, std::int64_t high) {
    // Both signed and unsigned integers pass this test; 5.0 is a floating-point value and is
    // refused, as are text and null.
    if (!value.is_number_integer())
        return kNotInRange;
    // Without this test 18446744073709551615 would convert to -1 and pass for a range that allows
    // negatives, such as the clock's. The cast needs high to be zero or more.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
        return kNotInRange;
    const auto number = value.get<std::int64_t>();
    return number < low || number > high ? kNotInRange : number;
}

// Takes user_id before email and returns it without looking it up. With neither parameter the
// result is empty text rather than an error, which is where it differs from testHookUser.
std::string userParam(ServerContext& ctx, const httplib::Request& req) {
    if (req.has_param("user_id"))
        return req.get_param_value("user_id");
    if (req.has_param("email")) {
        const auto user = ctx.users.findByEmail(req.get_param_value("email"));
        if (!user)
            throw HttpError(404, "No user with this email");
        return user->id;
    }
    return {};
}

// Clears the stored rows first and the state held in memory after that, so the next test starts
// with neither.
void resetAll(ServerContext& ctx) {
    {
        // The tables are emptied in one transaction, and the inner block ends it before the
        // in-memory state is touched.
        Transaction tx(ctx.db);
        for (const char* table : {"idempotency", "change_log", "entities", "preferences", "email_tokens",
                                  "refresh_tokens", "sessions", "users", "meta"})
            ctx.db.exec(std::string("DELETE FROM ") + table);
        tx.commit();
    }
    // Cursors handed out before the reset must not read as current.
    ctx.changes.pruneThrough(0);
    ctx.hub.closeAll();
    ctx.faults.clear();
    // The record of requests closed during a delay is dropped by a call of its own. The DELETE
    // hook for faults makes only the clear call.
    ctx.faults.forgetClosed();
    ctx.loginThrottle.clear();
    ctx.outbox.clear();
    ctx.clock.reset();
    // The same value as the upper bound that the page_limit hook accepts.
    ctx.feedPageLimit = 1000;
    ctx.pinnedForecast.clear();
    ctx.links.reset();
    ctx.activity.clear();
}

} // namespace

// A non-empty user_id wins and is returned as given, so an id with no user behind it passes
// through to the caller. Only an email is looked up. Empty text counts as absent for both, and a
// body with neither is answered with 400.
std::string testHookUser(ServerContext& ctx, const Json& body) {
    const std::string userId = optionalText(body, "user_id");
    if (!userId.empty())
        return userId;
    const std::string email = optionalText(body, "email");
    if (email.empty())
        throw HttpError(400, "Name the user by user_id or email");
    const auto user = ctx.users.findByEmail(email);
    if (!user)
        throw HttpError(404, "No user with this email");
    return user->id;
}

void registerTestHookRoutes(Router& router) {
    ServerContext& ctx = router.context();

    router.hook(Method::Post, "/__test/reset", [&ctx](const httplib::Request&, httplib::Response& res) {
        resetAll(ctx);
        sendJson(res, 200, Json{{"message", "reset"}});
    });

    router.hook(Method::Post, "/__test/faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const int id = ctx.faults.add(FaultInjector::fromJson(parseJsonObject(req)));
        sendJson(res, 201, Json{{"id", id}});
    });
    router.hook(Method::Get, "/__test/faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        Json list = Json::array();
        for (const auto& fault : ctx.faults.list())
            list.push_back(FaultInjector::toJson(fault));
        sendJson(res, 200, list);
    });
    router.hook(Method::Delete, "/__test/faults", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.faults.clear();
        res.status = 204;
    });

    // Requests held by a delay fault whose client closed the connection before the answer.
    router.hook(Method::Get, "/__test/faults/closed", [&ctx](const httplib::Request&, httplib::Response& res) {
        Json list = Json::array();
        for (const auto& closed : ctx.faults.closedDuringDelay())
            list.push_back(Json{{"fault_id", closed.faultId}, {"method", closed.method}, {"path", closed.path}});
        sendJson(res, 200, list);
    });

    router.hook(Method::Post, "/__test/events", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        // When both members are present, raw wins and event is not looked at. The raw text goes to
        // the hub unparsed, so a test can send a stream something that is not valid JSON.
        if (const auto raw = body.find("raw"); raw != body.end()) {
            if (!raw->is_string())
                throw HttpError(400, "raw must be text");
            ctx.hub.publishRaw(userId, raw->get<std::string>());
        } else {
            const auto event = body.find("event");
            if (event == body.end() || !event->is_object())
                throw HttpError(400, "event must be an object");
            ctx.hub.publish(userId, *event);
        }
        // Counts the user's streams after publishing, so it tells how many are open at that
        // moment, not how many clients have read the event.
        sendJson(res, 200, Json{{"delivered_to", ctx.hub.streamCount(userId)}});
    });
    router.hook(Method::Get, "/__test/streams", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const std::string userId = userParam(ctx, req);
        sendJson(res, 200, Json{{"open", ctx.hub.streamCount(userId)}, {"replies", ctx.hub.replyStreamCount(userId)}});
    });

    router.hook(Method::Post, "/__test/streams/drop", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        bool abrupt = false;
        // An absent abrupt means false, but an explicit null is refused because null is not a
        // boolean.
        if (const auto it = body.find("abrupt"); it != body.end()) {
            if (!it->is_boolean())
                throw HttpError(400, "abrupt must be a boolean");
            abrupt = it->get<bool>();
        }
        sendJson(res, 200, Json{{"dropped", ctx.hub.dropUser(userId, abrupt)}});
    });
    router.hook(Method::Post, "/__test/sync/page_limit", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const auto it = body.find("limit");
        // A missing limit is turned into the same marker as a bad one, so the single check below
        // answers both. 0, 1001 and 2.5 all end in the 400.
        const std::int64_t limit = it == body.end() ? kNotInRange : wholeNumber(*it, 1, 1000);
        if (limit == kNotInRange)
            throw HttpError(400, "limit must be a whole number from 1 to 1000");
        ctx.feedPageLimit = static_cast<int>(limit);
        sendJson(res, 200, Json{{"limit", ctx.feedPageLimit.load()}});
    });

    router.hook(Method::Get, "/__test/idempotency", [&ctx](const httplib::Request& req, httplib::Response& res) {
        sendJson(res, 200, ctx.idempotency.dump(userParam(ctx, req)));
    });
    router.hook(Method::Get, "/__test/changes", [&ctx](const httplib::Request& req, httplib::Response& res) {
        sendJson(res, 200, ctx.changes.dump(userParam(ctx, req)));
    });
    router.hook(Method::Post, "/__test/changes/prune", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        std::int64_t through = 0;
        // An absent or null through leaves the value at 0, the same argument resetAll passes.
        if (const auto it = body.find("through"); it != body.end() && !it->is_null()) {
            // Digits only rules out signs and blanks, and 18 digits at most means the largest
            // text, 999999999999999999, still fits a signed 64-bit number. The stoll below can
            // therefore neither throw nor overflow.
            if (!it->is_string() || it->get<std::string>().find_first_not_of("0123456789") != std::string::npos ||
                it->get<std::string>().empty() || it->get<std::string>().size() > 18)
                throw HttpError(400, "through must be a cursor text");
            through = std::stoll(it->get<std::string>());
        }
        ctx.changes.pruneThrough(through);
        // The floor goes out as text, the same form in which through is taken.
        sendJson(res, 200, Json{{"floor", std::to_string(ctx.changes.floor())}});
    });

    // Runs the deadline reminder scan now instead of at its next half minute.
    router.hook(Method::Post, "/__test/reminders/scan", [&ctx](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, Json{{"published", ctx.deadlines.scan()}});
    });

    // Runs the housekeeping now instead of at its next ten minutes, so a moved clock's pruning can be seen.
    router.hook(Method::Post, "/__test/housekeeping", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.pruneExpired();
        sendJson(res, 200, Json{{"message", "pruned"}});
    });

    router.hook(Method::Post, "/__test/clock", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const auto it = body.find("advance_seconds");
        // The 0 for a missing member is only a filler; the next check refuses that case by looking
        // at the iterator again.
        const std::int64_t seconds =
            it == body.end() ? 0 : wholeNumber(*it, -kMaxClockShiftSeconds, kMaxClockShiftSeconds);
        // The limit applies to the total shift, not only to this step: with the clock already 150
        // years ahead, another 100 is refused though each would fit alone. The kNotInRange test
        // has to come before the sum, since adding a negative offset to the lowest 64-bit value
        // would overflow.
        if (it == body.end() || seconds == kNotInRange ||
            std::abs(ctx.clock.offsetMillis() / 1000 + seconds) > kMaxClockShiftSeconds)
            throw HttpError(400, "advance_seconds must be a whole number that keeps the clock within " +
                                     std::to_string(kMaxClockShiftSeconds) + " seconds of now");
        // A negative number moves the clock back. The bound above keeps this product near 6.3
        // million million at most, far inside 64 bits.
        ctx.clock.advance(seconds * 1000);
        sendJson(res, 200, Json{{"now", isoTimestamp(ctx.clock.nowMillis())}});
    });

    // The body is the forecast answer to serve, whatever its shape, so a client's parse errors can be tested.
    router.hook(Method::Post, "/__test/weather/forecast", [&ctx](const httplib::Request& req, httplib::Response& res) {
        // The shape is free only inside the braces, as the body still has to parse as a JSON
        // object. While it is pinned, the forecast route returns it to every user in place of a
        // generated one.
        ctx.pinnedForecast.set(parseJsonObject(req));
        sendJson(res, 200, Json{{"message", "pinned"}});
    });
    router.hook(Method::Delete, "/__test/weather/forecast", [&ctx](const httplib::Request&, httplib::Response& res) {
        ctx.pinnedForecast.clear();
        sendJson(res, 200, Json{{"message", "cleared"}});
    });

    // The calendar provider's records, added as a test needs them (the consent page seeds only its demo).
    auto calendars = std::make_shared<GoogleCalendarStore>(ctx);
    // The calendar handlers each copy the shared pointer, so the one store stays alive for as long
    // as a handler does, after this function has returned.
    router.hook(Method::Post, "/__test/calendar/accounts",
                [&ctx, calendars](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    // One body serves twice: it names the user and carries the members of the new
                    // record.
                    sendJson(res, 201, calendars->addAccount(testHookUser(ctx, body), body));
                });
    // The pattern takes one path segment without a slash and hands it on as matches[1]. The user
    // still has to be named in the body.
    router.hook(Method::Patch, "/__test/calendar/accounts/([^/]+)",
                [&ctx, calendars](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    sendJson(res, 200, calendars->updateAccount(testHookUser(ctx, body), req.matches[1], body));
                });
    router.hook(Method::Post, "/__test/calendar/calendars",
                [&ctx, calendars](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    sendJson(res, 201, calendars->addCalendar(testHookUser(ctx, body), body));
                });
    router.hook(Method::Post, "/__test/calendar/events",
                [&ctx, calendars](const httplib::Request& req, httplib::Response& res) {
                    const Json body = parseJsonObject(req);
                    sendJson(res, 201, calendars->addEvent(testHookUser(ctx, body), body));
                });

    router.hook(Method::Get, "/__test/outbox",
                [&ctx](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, ctx.outbox.list()); });

    registerAnalyticsTestHooks(router);
    registerAccountSeedHook(router);
}

} // namespace korvella::server
