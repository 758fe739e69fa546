/*
 * Answers GET requests for a user's activity figures: statistics, streaks, histories, yearly
 * summaries and game progress. Apart from game progress, a handler fetches the user's facts from
 * ctx.activity, picks a period where the figure needs one, and passes both to a function that
 * builds the JSON. The facts also convert to the user's local time, so days and years turn at the
 * user's own midnight. Counts of assistant messages are not taken from the facts but queried from
 * the database.
 */
#include "analytics_figures.h"
#include "calendar.h"
#include "gamification.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <memory>

namespace korvella::server {
namespace {

// The text is not checked here; statsWindow receives whatever the client sent, and "week" when the
// parameter is absent.
std::string rangeParam(const httplib::Request& req) {
    return req.has_param("range") ? req.get_param_value("range") : std::string("week");
}

// Returns the fallback when the parameter is absent, without testing it against the bounds. A
// parameter that is present but malformed is an error, never replaced by the fallback.
std::int64_t boundedParam(const httplib::Request& req, const char* name, std::int64_t low, std::int64_t high,
                          std::int64_t fallback) {
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    // The order matters: std::stoll runs only on one to six digits, so it cannot throw for bad or
    // huge text. Signs, spaces and decimals are refused. With bounds 1 to 3660, "0030" gives 30,
    // while "", "-5" and "3661" give a 400. A bound above 999999 could not be reached.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(text) < low || std::stoll(text) > high)
        throw HttpError(400, std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    return std::stoll(text);
}

// The messages the user sent the assistant within [from, to).
std::int64_t assistantMessagesSent(ServerContext& ctx, const std::string& userId, std::int64_t from, std::int64_t to) {
    auto guard = ctx.db.lock();
    // The role test leaves the assistant's own replies out of the count.
    auto st = ctx.db.prepare("SELECT COUNT(*) FROM chat_messages WHERE user_id = ? AND role = 'user' AND created_at >= "
                             "? AND created_at < ?");
    st.bind(1, userId).bind(2, from).bind(3, to);
    return st.step() ? st.integer(0) : 0;
}

} // namespace

void registerAnalyticsRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // Shared because the handler below outlives this function; its captured copy keeps the object
    // alive as long as the route.
    auto gamification = std::make_shared<Gamification>(ctx);
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    router.user(Method::Get, "/analytics/stats", [&ctx](Req req, Res res, Auth auth) {
        // Kept in a local so that the window and the answer are derived from the same facts.
        const auto facts = ctx.activity.factsOf(auth.userId);
        const std::int64_t now = ctx.clock.nowMillis();
        const StatsWindow window = statsWindow(*facts, rangeParam(req), now);
        // The end of the range is exclusive, so now + 1 still counts a message stamped in this
        // very millisecond.
        const std::int64_t sent = assistantMessagesSent(ctx, auth.userId, window.startMillis, now + 1);
        sendJson(res, 200, statsAnswer(*facts, window, sent));
    });
    router.user(Method::Get, "/analytics/streaks", [&ctx](Req, Res res, Auth auth) {
        sendJson(res, 200, streaksAnswer(*ctx.activity.factsOf(auth.userId), ctx.clock.nowMillis()));
    });
    router.user(Method::Get, "/analytics/history/tasks", [&ctx](Req req, Res res, Auth auth) {
        // Read before the facts are fetched, so a bad value is refused without that work.
        const std::int64_t days = boundedParam(req, "days", 1, 3660, 30);
        const auto facts = ctx.activity.factsOf(auth.userId);
        sendJson(res, 200, taskHistoryAnswer(*facts, lastDaysWindow(*facts, days, ctx.clock.nowMillis())));
    });
    router.user(Method::Get, "/analytics/time-patterns", [&ctx](Req req, Res res, Auth auth) {
        const auto facts = ctx.activity.factsOf(auth.userId);
        sendJson(res, 200, timePatternsAnswer(*facts, statsWindow(*facts, rangeParam(req), ctx.clock.nowMillis())));
    });
    router.user(Method::Get, "/analytics/projects", [&ctx](Req req, Res res, Auth auth) {
        const auto facts = ctx.activity.factsOf(auth.userId);
        sendJson(res, 200, projectsAnswer(*facts, statsWindow(*facts, rangeParam(req), ctx.clock.nowMillis())));
    });
    router.user(Method::Get, "/analytics/areas", [&ctx](Req req, Res res, Auth auth) {
        const auto facts = ctx.activity.factsOf(auth.userId);
        sendJson(res, 200, areasAnswer(*facts, statsWindow(*facts, rangeParam(req), ctx.clock.nowMillis())));
    });
    // JSON null for a year without records.
    router.user(Method::Get, "/analytics/yearly-summary", [&ctx](Req req, Res res, Auth auth) {
        const auto facts = ctx.activity.factsOf(auth.userId);
        const std::int64_t now = ctx.clock.nowMillis();
        // The default year follows the user's calendar: at 23:30 UTC on 31 December, a user one
        // hour ahead is already in the next year.
        const int thisYear = civilFromDays(facts->local(now).day).year;
        // Stops at 9998 because the end of the period is 1 January of the following year, which
        // then is at most 9999.
        const int year = static_cast<int>(boundedParam(req, "year", 1, 9998, thisYear));
        // For 2024 the period runs from the user's midnight at the start of 1 January 2024 up to,
        // but not including, that of 1 January 2025.
        const std::int64_t from = facts->midnightOf(daysFromCivil({year, 1, 1}));
        const std::int64_t to = facts->midnightOf(daysFromCivil({year + 1, 1, 1}));
        sendJson(res, 200, yearlySummaryAnswer(*facts, year, now, assistantMessagesSent(ctx, auth.userId, from, to)));
    });
    router.user(Method::Get, "/gamification/progress",
                [gamification](Req, Res res, Auth auth) { sendJson(res, 200, gamification->progress(auth.userId)); });
    // Registered before the task routes, whose "/tasks/<id>" would take this path.
    router.user(Method::Get, "/tasks/completion-counts", [&ctx](Req req, Res res, Auth auth) {
        const auto facts = ctx.activity.factsOf(auth.userId);
        const int thisYear = civilFromDays(facts->local(ctx.clock.nowMillis()).day).year;
        // 9999 is allowed here, unlike in the yearly summary, since this handler computes no date
        // in the following year.
        const int year = static_cast<int>(boundedParam(req, "year", 1, 9999, thisYear));
        sendJson(res, 200, completionCountsAnswer(*facts, year));
    });
}

} // namespace korvella::server
