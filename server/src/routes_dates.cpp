#include "calendar.h"
#include "entity_kinds.h"
#include "habit_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>

namespace korvella::server {
namespace {

constexpr std::int64_t kMillisPerHour = 3'600'000;

// The kinds a date page lists, with the member that titles each.
struct DatePageKind {
    const char* kind;
    const char* entityType;
    const char* titleMember;
};
constexpr DatePageKind kDatePageKinds[] = {
    {"tasks", "task", "title"},      {"notes", "note", "title"},
    {"people", "person", "name"},    {"organizations", "organization", "name"},
    {"projects", "project", "name"}, {"areas", "area", "name"},
};

struct DatePageEntry {
    std::int64_t at = 0;
    Json entity;
};

// Whole hours east of UTC, -14 to 14; 0 when absent.
std::int64_t datePageOffsetHours(const httplib::Request& req) {
    if (!req.has_param("tz_offset_hours"))
        return 0;
    const std::string text = req.get_param_value("tz_offset_hours");
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() <= digits || text.size() > digits + 2 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos || std::abs(std::stoll(text)) > 14)
        throw HttpError(400, "tz_offset_hours must be a whole number from -14 to 14");
    return std::stoll(text);
}

std::string datePageTitle(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record's instant in `member` when it falls in [from, to).
std::optional<std::int64_t> datePageInstant(const Json& record, const char* member, std::int64_t from,
                                            std::int64_t to) {
    const auto it = record.find(member);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    const auto at = parseIsoInstant(it->get<std::string>());
    if (!at || *at < from || *at >= to)
        return std::nullopt;
    return at;
}

} // namespace

void registerDateRoutes(Router& router) {
    ServerContext& ctx = router.context();
    router.user(Method::Get, "/dates/([^/]+)/entities",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string date = req.matches[1];
                    const auto day = parseHabitDateKey(date);
                    if (!day)
                        throw HttpError(400, "The date must be a real day written yyyy-MM-dd");
                    // The local day's midnight, as the client's clock names it.
                    const std::int64_t from = *day * kMillisPerDay - datePageOffsetHours(req) * kMillisPerHour;
                    const std::int64_t to = from + kMillisPerDay;

                    std::vector<DatePageEntry> entries;
                    const auto add = [&entries](std::int64_t at, const char* type, const Json& record,
                                                const char* titleMember) {
                        entries.push_back({at, Json{{"entity_type", type},
                                                    {"entity_id", record.value("id", std::string())},
                                                    {"title", datePageTitle(record, titleMember)},
                                                    {"created_at", isoTimestamp(at)}}});
                    };
                    for (const auto& spec : kDatePageKinds) {
                        // A kind this server does not keep yet has nothing to list.
                        const EntityKind* kind = findEntityKind(spec.kind);
                        if (!kind)
                            continue;
                        for (const auto& record : ctx.entities.list(auth.userId, *kind)) {
                            if (const auto at = datePageInstant(record, "created_at", from, to))
                                add(*at, spec.entityType, record, spec.titleMember);
                            if (std::string_view(spec.kind) == "tasks")
                                if (const auto done = datePageInstant(record, "completed_at", from, to))
                                    add(*done, "task_completed", record, spec.titleMember);
                        }
                    }
                    std::stable_sort(entries.begin(), entries.end(),
                                     [](const DatePageEntry& a, const DatePageEntry& b) { return a.at < b.at; });
                    Json entities = Json::array();
                    for (auto& entry : entries)
                        entities.push_back(std::move(entry.entity));
                    const auto total = static_cast<std::int64_t>(entities.size());
                    sendJson(res, 200, Json{{"date", date}, {"entities", std::move(entities)}, {"total", total}});
                });
}

} // namespace korvella::server
