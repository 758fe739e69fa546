/*
 * Guards the shape of a task in both directions. Bodies from clients enter through checkCreate or
 * checkPatch, and both hand over to checkMembers, which drops what clients may not set, refuses
 * unknown names, then checks and normalises the writable members in place. On the way out, toWire
 * lays a stored record over defaults(), so an answer carries every default member even when the
 * record lacks some. Bad input ends in an HttpError 400 that says which member or rule failed.
 */
#include "task_record.h"

#include "calendar.h"
#include "entity_kinds.h"
#include "entity_store.h"

#include <algorithm>

namespace korvella::server::task_record {
namespace {

// Day: a calendar date; the task service turns it into its UTC midnight, knowing the user's zone.
enum class Kind { Title, Text, Delta, Instant, Day, Bool, Minutes, Priority, Id, Order, Offsets };

// The kind selects the branch of checkMember that tests and normalises the value.
struct Member {
    const char* name;
    Kind kind;
};

// What a client may write, and how each member is checked.
const Member kWritable[] = {
    {"title", Kind::Title},
    {"description", Kind::Text},
    {"description_delta", Kind::Delta},
    {"due_date", Kind::Instant},
    {"has_due_time", Kind::Bool},
    {"duration_minutes", Kind::Minutes},
    {"start_date", Kind::Instant},
    {"priority", Kind::Priority},
    {"area_id", Kind::Id},
    {"project_id", Kind::Id},
    {"section_id", Kind::Id},
    {"sort_order", Kind::Order},
    {"reminder_offsets", Kind::Offsets},
    {"deadline", Kind::Day},
    {"parent_id", Kind::Id},
    {"goal_id", Kind::Id},
};

// Written only by the task routes themselves.
const char* const kServerOwned[] = {"completed_at",
                                    "is_recurring",
                                    "recurrence_frequency",
                                    "recurrence_interval",
                                    "recurrence_schedule_type",
                                    "recurrence_weekdays",
                                    "recurrence_month_day",
                                    "recurrence_end_date",
                                    "recurrence_end_count",
                                    "recurrence_completed_count",
                                    "recurrence_skipped_count",
                                    "original_due_date",
                                    "recurring_parent_id",
                                    "tag_ids"};

// Kept by the store itself; a client copy is ignored there. "recurrence" is the create body's rule.
bool isStoreMember(const std::string& name) {
    // These names pass the unknown-member test in checkMembers without being checked or removed
    // there.
    for (const char* member :
         {"id", "version", "created_at", "updated_at", "deleted_at", "user_id", "expected_version", "recurrence"})
        if (name == member)
            return true;
    return false;
}

// 366 days, or 527040 minutes; the upper limit for durations and for each reminder offset alike.
constexpr std::int64_t kMaxMinutes = 366LL * 24 * 60;

// Never returns, so code after a call may rely on the test having passed, as the Instant branch
// does when it dereferences its optional.
[[noreturn]] void bad(const std::string& member, const std::string& what) {
    throw HttpError(400, member + " " + what);
}

// Checks one member in place; a null of a member that cannot be empty becomes its default.
void checkMember(Json& body, const Member& member) {
    // An absent member stays absent: defaults are not filled in here, so a patch touches only what
    // was sent.
    const auto it = body.find(member.name);
    if (it == body.end())
        return;
    Json& value = *it;
    const std::string name = member.name;
    switch (member.kind) {
    case Kind::Title:
        if (!value.is_string())
            bad(name, "must be text");
        checkShortText(value.get_ref<const std::string&>(), name);
        return;
    case Kind::Text:
        if (!value.is_null() && !value.is_string())
            bad(name, "must be text or null");
        return;
    case Kind::Delta:
        // The document is held as its JSON text; an object sent as such is kept as its text.
        if (value.is_object() || value.is_array())
            value = value.dump();
        if (!value.is_null() && !value.is_string())
            bad(name, "must be JSON text or null");
        return;
    case Kind::Instant:
    case Kind::Day: {
        if (value.is_null())
            return;
        // Rewrites the accepted text in the single format isoTimestamp gives, so stored dates do
        // not vary with how a client spelled them. A Day is not cut to midnight here.
        const auto instant = instantOf(value);
        if (!instant)
            bad(name, "must be an ISO 8601 date or time, or null");
        value = isoTimestamp(*instant);
        return;
    }
    case Kind::Bool:
        if (value.is_null())
            value = false;
        if (!value.is_boolean())
            bad(name, "must be true or false");
        return;
    case Kind::Minutes:
        if (value.is_null())
            return;
        // The integer test comes first, so the value is read as a number only when it is one; 30.0
        // is refused as not whole.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > kMaxMinutes)
            bad(name, "must be a whole number of minutes from 0 to " + std::to_string(kMaxMinutes) + ", or null");
        return;
    case Kind::Priority:
        if (value.is_null())
            value = "none";
        if (!value.is_string() || (value != "none" && value != "low" && value != "medium" && value != "high"))
            bad(name, "must be one of none, low, medium, high");
        return;
    case Kind::Id:
        if (value.is_null())
            return;
        // Checks only the form of the id, not whether such a record exists. Null clears the
        // reference.
        if (!value.is_string() || !EntityStore::isValidId(value.get<std::string>()))
            bad(name, "must be an id of letters, digits, '-' or '_' (at most 64), or null");
        return;
    case Kind::Order:
        if (value.is_null())
            value = 0;
        if (!value.is_number_integer())
            bad(name, "must be a whole number");
        return;
    case Kind::Offsets: {
        // Null is the user's default offsets, an empty list no reminders at all: both are kept as sent.
        if (value.is_null())
            return;
        // The array test must come first, since the size of other JSON values means something
        // else. An empty list passes, as all_of holds for no elements.
        const bool ok =
            value.is_array() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](const Json& v) {
                return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= kMaxMinutes;
            });
        if (!ok)
            bad(name, "must be a list of at most 64 whole numbers of minutes");
        return;
    }
    }
}

// The order matters: server-owned and underscore members are removed silently before unknown names
// are refused, so a client that sends them back gets no error for them.
Json checkMembers(Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    for (const char* member : kServerOwned)
        body.erase(member);
    // Bookkeeping members are the server's alone.
    for (auto it = body.begin(); it != body.end();) {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns and
        // steps forward only when nothing was removed. The empty-key test protects front().
        if (!it.key().empty() && it.key().front() == '_')
            it = body.erase(it);
        else
            ++it;
    }
    // A member the kind does not declare would be stored and echoed back as if it meant something.
    const EntityKind& kind = *findEntityKind("tasks");
    for (const auto& [key, value] : body.items())
        if (!kind.member(key) && !isStoreMember(key))
            throw HttpError(400, "Unknown member: " + key, Json{{"member", key}});
    // Several bad members yield one error, for the first of them in table order.
    for (const auto& member : kWritable)
        checkMember(body, member);
    return body;
}

} // namespace

// For example, 90000000 (01:00 on 2 January 1970) falls on day 1 and gives 86400000.
std::int64_t utcMidnight(std::int64_t unixMillis) {
    return dayOfMillis(unixMillis) * kMillisPerDay;
}

// Null and other non-text values give no instant, so callers need not test the type first.
std::optional<std::int64_t> instantOf(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return parseIsoInstant(value.get<std::string>());
}

// Built once and shared by reference; callers must copy it before changing anything. A default
// other than null also marks a member that toWire never sends as null.
const Json& defaults() {
    static const Json shape = {
        {"id", nullptr},
        {"title", ""},
        {"description", nullptr},
        {"description_delta", nullptr},
        {"due_date", nullptr},
        {"has_due_time", false},
        {"duration_minutes", nullptr},
        {"start_date", nullptr},
        {"priority", "none"},
        {"area_id", nullptr},
        {"project_id", nullptr},
        {"section_id", nullptr},
        {"sort_order", 0},
        {"created_at", nullptr},
        {"updated_at", nullptr},
        {"completed_at", nullptr},
        {"reminder_offsets", nullptr},
        {"is_recurring", false},
        {"recurrence_frequency", nullptr},
        {"recurrence_interval", nullptr},
        {"recurrence_schedule_type", nullptr},
        {"recurrence_weekdays", nullptr},
        {"recurrence_month_day", nullptr},
        {"recurrence_end_date", nullptr},
        {"recurrence_end_count", nullptr},
        {"recurrence_completed_count", 0},
        {"recurrence_skipped_count", 0},
        {"original_due_date", nullptr},
        {"recurring_parent_id", nullptr},
        {"deadline", nullptr},
        {"parent_id", nullptr},
        {"goal_id", nullptr},
        {"tag_ids", Json::array()},
        {"version", nullptr},
    };
    return shape;
}

// A stored null priority leaves "none" in place, while a null due_date is copied because its
// default is null too. Underscore members are left out, and stored members without a default still
// pass through.
Json toWire(const Json& stored, const Json& tagIds) {
    Json wire = defaults();
    for (const auto& [key, value] : stored.items()) {
        if (!key.empty() && key.front() == '_')
            continue;
        // A null where the record cannot hold one keeps the default.
        if (value.is_null() && !wire.value(key, Json()).is_null())
            continue;
        wire[key] = value;
    }
    // Replaces any tag_ids found in the record: the caller's list decides, and anything but an
    // array becomes an empty list.
    wire["tag_ids"] = tagIds.is_array() ? tagIds : Json::array();
    // All-day dates always travel as UTC midnight, whatever an older write left.
    if (!wire["has_due_time"].is_boolean())
        wire["has_due_time"] = false;
    // An all-day task stored with 14:30 UTC goes out as 00:00 UTC of that same day. A null due
    // date has no instant and stays null.
    if (!wire["has_due_time"].get<bool>())
        if (const auto due = instantOf(wire["due_date"]))
            wire["due_date"] = isoTimestamp(utcMidnight(*due));
    return wire;
}

Json checkCreate(Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    EntityStore::takeExpectedVersion(body);
    // The id is optional, and null counts as not given. It is tested here because checkMembers
    // lets it through unchecked.
    if (const auto id = body.find("id");
        id != body.end() && !id->is_null() && (!id->is_string() || !EntityStore::isValidId(id->get<std::string>())))
        throw HttpError(400, "id must be text of letters, digits, '-' or '_' (at most 64)");
    Json checked = checkMembers(std::move(body));
    // A null title was already refused as not text, so only a missing one is left to catch.
    if (!checked.contains("title"))
        bad("title", "is required");
    return checked;
}

Json checkPatch(Json body) {
    // A rule changes through its own route only.
    if (body.is_object())
        body.erase("recurrence");
    // A body that is not an object skipped the erase and gets its 400 here. No title is required,
    // since a patch may leave it alone.
    return checkMembers(std::move(body));
}

} // namespace korvella::server::task_record
