/*
 * Lists what a user created, and which tasks were completed, on one local calendar day. The date
 * in the path and the client's offsets from UTC become a half-open range of instants; the records
 * of each listed kind are tested against it, and the matches are sorted by time. A task created
 * and completed on the same day gives two entries. Clients that send no offset get the UTC day.
 */
#include "calendar.h"
#include "entity_kinds.h"
#include "habit_service.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace korvella::server {
namespace {

constexpr std::int64_t kDatePageMillisPerMinute = 60'000;

// The kinds a date page lists, with the member that titles each.
struct DatePageKind {
    // `kind` is the name looked up in the store, while `entityType` is the singular word sent to
    // the client.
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
    // Kept beside the JSON so that sorting compares numbers instead of parsing timestamps again.
    std::int64_t at = 0;
    Json entity;
};

// A whole number of at most `maxDigits` digits with an optional sign, at most `limit` from 0.
std::optional<std::int64_t> datePageWholeNumber(const std::string& text, std::size_t maxDigits, std::int64_t limit) {
    const std::size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // A lone sign fails because its length equals `sign`. With three digits allowed, "-330" has
    // four characters and passes, while "-1000" is refused before any conversion.
    if (text.size() <= sign || text.size() > sign + maxDigits ||
        text.find_first_not_of("0123456789", sign) != std::string::npos)
        return std::nullopt;
    // Cannot overflow, as the callers allow at most three digits; stoll also accepts the leading
    // plus.
    const std::int64_t value = std::stoll(text);
    if (std::abs(value) > limit)
        return std::nullopt;
    return value;
}

// The offsets east of UTC, in minutes, in force at the local day's start and at its end.
struct DatePageOffsets {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// `tz_offset_minutes` (with `tz_end_offset_minutes` when a clock change falls in the day) names the day's edges
// exactly; older clients send `tz_offset_hours`, whole hours for both edges. None of them: UTC.
DatePageOffsets datePageOffsets(const httplib::Request& req) {
    // 14 hours, which is the 840 named in the message below.
    constexpr std::int64_t kMaxMinutes = 14 * 60;
    const auto minutes = [&req](const char* name) {
        const auto value = datePageWholeNumber(req.get_param_value(name), 3, kMaxMinutes);
        if (!value)
            throw HttpError(400, std::string(name) + " must be a whole number from -840 to 840");
        return *value;
    };
    if (req.has_param("tz_offset_minutes")) {
        const std::int64_t start = minutes("tz_offset_minutes");
        // Without an end offset the day has no clock change, so the start offset serves both
        // edges.
        return {start, req.has_param("tz_end_offset_minutes") ? minutes("tz_end_offset_minutes") : start};
    }
    // Refused rather than ignored, since the start of the day would otherwise silently fall back
    // to another offset.
    if (req.has_param("tz_end_offset_minutes"))
        throw HttpError(400, "tz_end_offset_minutes needs tz_offset_minutes");
    if (!req.has_param("tz_offset_hours"))
        return {};
    const auto hours = datePageWholeNumber(req.get_param_value("tz_offset_hours"), 2, 14);
    if (!hours)
        throw HttpError(400, "tz_offset_hours must be a whole number from -14 to 14");
    // Both edges share the offset: -5 hours becomes -300 minutes twice.
    return {*hours * 60, *hours * 60};
}

// A missing or non-text title becomes an empty string, so the record is still listed.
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
    // The end is excluded, so an instant exactly at the next midnight belongs to the following
    // day. Text that does not parse is treated as no match, not as an error.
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
                    // The local day's midnight and the next one, as the client's clock names them.
                    const DatePageOffsets offsets = datePageOffsets(req);
                    // Local midnight east of UTC comes earlier, hence the subtraction. An offset
                    // of 120 starts the range two hours before UTC midnight; if the end offset is
                    // 60, that edge moves back only one hour and the day lasts 25 hours.
                    const std::int64_t from = *day * kMillisPerDay - offsets.start * kDatePageMillisPerMinute;
                    const std::int64_t to = (*day + 1) * kMillisPerDay - offsets.end * kDatePageMillisPerMinute;

                    std::vector<DatePageEntry> entries;
                    const auto add = [&entries](std::int64_t at, const char* type, const Json& record,
                                                const char* titleMember) {
                        // `created_at` receives the instant that matched, so for a completed task
                        // it holds the completion time.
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
                            // Tested apart from creation, so a task made on an earlier day still
                            // appears on the day it was completed.
                            if (std::string_view(spec.kind) == "tasks")
                                if (const auto done = datePageInstant(record, "completed_at", from, to))
                                    add(*done, "task_completed", record, spec.titleMember);
                        }
                    }
                    // Stability keeps entries with equal instants in the order of the kinds table,
                    // with a task's creation before its completion.
                    std::stable_sort(entries.begin(), entries.end(),
                                     [](const DatePageEntry& a, const DatePageEntry& b) { return a.at < b.at; });
                    Json entities = Json::array();
                    for (auto& entry : entries)
                        entities.push_back(std::move(entry.entity));
                    // Taken before the array is moved into the response.
                    const auto total = static_cast<std::int64_t>(entities.size());
                    sendJson(res, 200, Json{{"date", date}, {"entities", std::move(entities)}, {"total", total}});
                });
}

} // namespace korvella::server
