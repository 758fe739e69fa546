/*
 * Checks goal requests, writes them through the entity store and turns stored records back into
 * one fixed wire shape. A created or updated goal's body goes through storedMembers, which
 * normalises it and collects in `clears` the members to remove, because a null alone leaves a
 * stored member as it is. Writes open a Transaction before they read the goal they depend on, so
 * the check and the change belong together. load is the shared existence test, and some methods
 * call it only for its 404. Completing a goal asks for its award after the commit, so a failed
 * award cannot undo the completion.
 */
#include "goal_service.h"

#include "body_reader.h"
#include "calendar.h"
#include "crypto.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "server_context.h"

#include <algorithm>
#include <set>
#include <vector>

namespace korvella::server {
namespace {

// goalsOneOf accepts arrays of exactly five entries, so a new type also needs that signature
// changed, along with the list spelled out in the checkGoalValues message.
const char* const kGoalTypes[] = {"binary", "currency", "numeric", "percentage", "deadline"};
// Bound to the same five-entry signature. isListedStatus reads this array too, so a status added
// here also becomes a valid list filter.
const char* const kGoalStatuses[] = {"not_started", "active", "on_hold", "abandoned", "completed"};
// Members an empty text clears: the client's only way to say "remove".
const char* const kGoalClearedByEmpty[] = {"description", "unit", "cover_image_url", "color", "icon", "parent_goal_id"};
const char* const kGoalInstants[] = {"target_date", "start_date", "completed_at", "archived_at"};

// A missing member, a null and a value of another type all come back as null, so callers need a
// single is_string() test.
Json goalsTextOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? *it : Json();
}

Json goalsNumberOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_number() ? *it : Json();
}

// The fallback stands in for a missing or non-text member only; a stored "" is returned as "".
std::string goalsText(const Json& record, const char* member, const char* fallback) {
    const Json text = goalsTextOrNull(record, member);
    return text.is_string() ? text.get<std::string>() : fallback;
}

// The whole goal as the client reads it, every member present in the client's order.
Json goalWire(const std::string& userId, const Json& stored) {
    // at() throws when `id`, `version`, `created_at` or `updated_at` is missing, so a record must
    // hold these four. The other stored members fall back to a default or null.
    return Json{{"id", stored.at("id")},
                {"user_id", userId},
                {"title", goalsText(stored, "title", "")},
                {"description", goalsTextOrNull(stored, "description")},
                {"goal_type", goalsText(stored, "goal_type", "binary")},
                {"status", goalsText(stored, "status", "not_started")},
                {"current_value", goalsNumberOrNull(stored, "current_value")},
                {"target_value", goalsNumberOrNull(stored, "target_value")},
                {"unit", goalsTextOrNull(stored, "unit")},
                {"target_date", goalsTextOrNull(stored, "target_date")},
                {"start_date", goalsTextOrNull(stored, "start_date")},
                {"parent_goal_id", goalsTextOrNull(stored, "parent_goal_id")},
                {"color", goalsTextOrNull(stored, "color")},
                {"icon", goalsTextOrNull(stored, "icon")},
                {"cover_image_url", goalsTextOrNull(stored, "cover_image_url")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"completed_at", goalsTextOrNull(stored, "completed_at")},
                {"archived_at", goalsTextOrNull(stored, "archived_at")},
                {"version", stored.at("version")},
                {"created_at", stored.at("created_at")},
                {"updated_at", stored.at("updated_at")}};
}

// Returns the error for the caller to throw. With "value" and "a number" the text reads "value
// must be a number", and the detail names the member so the client can point at it.
HttpError goalMemberError(const std::string& member, const char* what) {
    return HttpError(400, member + " must be " + what, Json{{"member", member}});
}

bool goalsOneOf(const std::string& text, const char* const (&allowed)[5]) {
    return std::any_of(std::begin(allowed), std::end(allowed), [&](const char* one) { return text == one; });
}

// Empty text counts as blank too, since the search finds nothing in it. Only space, tab, carriage
// return and line feed are looked at.
bool goalsIsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The members whose shape the generic check leaves open, checked so every stored goal reads back in its wire
// form; instants are rewritten in UTC with "Z".
void checkGoalValues(Json& body) {
    for (auto& [member, value] : body.items()) {
        // Null means the member is left alone or cleared, so it has no value to check.
        if (value.is_null())
            continue;
        if (member == "title") {
            if (goalsIsBlank(value.get<std::string>()))
                throw goalMemberError(member, "a text that is not blank");
        } else if (member == "goal_type") {
            if (!goalsOneOf(value.get<std::string>(), kGoalTypes))
                throw goalMemberError(member, "binary, currency, numeric, percentage, deadline or null");
        } else if (member == "status") {
            if (!goalsOneOf(value.get<std::string>(), kGoalStatuses))
                throw goalMemberError(member, "not_started, active, on_hold, abandoned, completed or null");
        } else if (member == "current_value" || member == "target_value") {
            if (!value.is_number())
                throw goalMemberError(member, "a number or null");
        } else if (member == "sort_order") {
            // Stricter than the two value members above: 3 passes, while 2.5 is refused.
            if (!value.is_number_integer())
                throw goalMemberError(member, "a whole number or null");
        } else if (std::any_of(std::begin(kGoalInstants), std::end(kGoalInstants),
                               [&member = member](const char* instant) { return member == instant; })) {
            // A value that is not text becomes nullopt as well, so it gets the same 400 as text
            // that does not parse.
            const auto at = value.is_string() ? parseIsoInstant(value.get<std::string>()) : std::nullopt;
            if (!at)
                throw goalMemberError(member, "an ISO 8601 time or null");
            // `value` refers into the body, so this replaces the client's text in what will be
            // stored.
            value = isoTimestamp(*at);
        }
    }
}

} // namespace

// The kinds are held as references, so both must be registered and outlive the service, as must
// the context.
GoalService::GoalService(ServerContext& context)
    : m_ctx(context)
    , m_goals(*findEntityKind("goals"))
    , m_tasks(*findEntityKind("tasks"))
    , m_gamification(context) {}

// "all" is a filter word only; checkGoalValues refuses it as a goal's own status.
bool GoalService::isListedStatus(const std::string& status) {
    return status == "all" || goalsOneOf(status, kGoalStatuses);
}

Json GoalService::load(const std::string& userId, const std::string& id) {
    // Another user's goal answers the same as none at all.
    if (!EntityStore::isValidId(id))
        throw HttpError(404, "Goal not found");
    auto record = m_ctx.entities.find(userId, m_goals, id);
    if (!record)
        throw HttpError(404, "Goal not found");
    // Moves the record out of the local optional instead of copying the whole JSON value.
    return std::move(*record);
}

// Callers open their transaction first, so the parent chain walked here is the one the write then
// changes. `goalId` is empty for a new goal sent without an id.
Json GoalService::storedMembers(const std::string& userId, const std::string& goalId, Json body,
                                std::set<std::string>& clears) {
    for (const char* member : kGoalClearedByEmpty)
        if (const auto it = body.find(member); it != body.end() && it->is_string() && it->get<std::string>().empty()) {
            *it = nullptr;
            // The name has to be recorded as well, or the store would take the null for a member
            // to leave alone.
            clears.insert(member);
        }
    EntityStore::checkClientMembers(m_goals, body);
    checkGoalValues(body);
    // Names returned here join the emptied ones, so the store removes those members as well.
    const auto cleared = m_ctx.entities.resolveReferences(userId, m_goals, body);
    clears.insert(cleared.begin(), cleared.end());
    // A goal under itself or under one of its own sub-goals would leave the tree.
    const Json parent = goalsTextOrNull(body, "parent_goal_id");
    if (parent.is_string()) {
        // Ends the walk if the stored chain already loops without meeting this goal: with X under
        // Y and Y under X, the second visit to X fails to insert and the loop stops.
        std::set<std::string> seen;
        for (std::string at = parent.get<std::string>(); !at.empty() && seen.insert(at).second;) {
            // With B under A and C under B, moving A under C walks C, B, A and is refused at A.
            // Testing before the lookup also catches a goal named as its own parent, even a new
            // one that is not stored yet.
            if (at == goalId)
                throw goalMemberError("parent_goal_id", "a goal that is not this goal or one under it");
            // A parent that cannot be found ends the chain just as a top-level goal does.
            const auto above = m_ctx.entities.find(userId, m_goals, at);
            at = above ? goalsText(*above, "parent_goal_id", "") : std::string();
        }
    }
    return body;
}

Json GoalService::listGoals(const std::string& userId, const ListQuery& query) {
    auto goals = m_ctx.entities.list(userId, m_goals);
    // The store lists by creation; the list goes by position, creation breaking ties.
    std::stable_sort(goals.begin(), goals.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    Json list = Json::array();
    for (const auto& goal : goals) {
        // The limit counts goals accepted, not goals looked at: with a limit of 2 and the first
        // goal archived, the second and third are still listed. The signed comparison makes a zero
        // or negative limit give an empty list.
        if (static_cast<std::int64_t>(list.size()) >= query.limit)
            break;
        if (!query.includeArchived && goalsTextOrNull(goal, "archived_at").is_string())
            continue;
        Json wire = goalWire(userId, goal);
        // Compares the wire status, so a goal stored without one matches "not_started". A status
        // that no goal holds gives an empty list, not an error.
        if (query.status != "all" && wire["status"] != query.status)
            continue;
        list.push_back(std::move(wire));
    }
    return Json{{"goals", std::move(list)}};
}

Json GoalService::getGoal(const std::string& userId, const std::string& id) {
    return goalWire(userId, load(userId, id));
}

Json GoalService::createGoal(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Only creation demands a title; an update may omit it. Blank text is refused later, in
    // checkGoalValues.
    const auto title = body.find("title");
    if (title == body.end() || !title->is_string())
        throw goalMemberError("title", "a text that is not blank");
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    // The client's id is needed before the goal exists, so that it cannot name itself as its
    // parent.
    const Json id = goalsTextOrNull(body, "id");
    Json record =
        storedMembers(userId, id.is_string() ? id.get<std::string>() : std::string(), std::move(body), clears);
    // A completion date sent with "completed" is kept, which lets a goal be created as reached in
    // the past; without one the current time is used.
    if (goalsTextOrNull(record, "status") == "completed") {
        if (!goalsTextOrNull(record, "completed_at").is_string())
            record["completed_at"] = isoTimestamp(m_ctx.clock.nowMillis());
    } else {
        // Any other status, or none, drops a completion date the client sent.
        record["completed_at"] = nullptr;
    }
    // `clears` is not passed on, as a new goal has no stored values to remove.
    Json created = m_ctx.entities.create(userId, m_goals, std::move(record));
    tx.commit();
    return goalWire(userId, created);
}

Json GoalService::updateGoal(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Has to happen before the body is moved into storedMembers. Without an expected version the
    // update goes ahead unchecked.
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // If the client names version 3 and the store holds 4, nothing is written and the answer
    // carries the goal at version 4.
    if (expected && *expected != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read", Json{{"current", goalWire(userId, current)}});
    std::set<std::string> clears;
    Json patch = storedMembers(userId, id, std::move(body), clears);
    // A status picked for a goal keeps its completion in step, so a reopened goal counts as open everywhere.
    if (const Json status = goalsTextOrNull(patch, "status"); status.is_string()) {
        if (status != "completed") {
            // Overrides a completion date sent in the same body. The null and the entry in
            // `clears` are both needed for the stored date to go.
            patch["completed_at"] = nullptr;
            clears.insert("completed_at");
        } else if (!goalsTextOrNull(current, "completed_at").is_string() &&
                   !goalsTextOrNull(patch, "completed_at").is_string()) {
            // Reached only when neither the stored goal nor the patch has a date, so saving a
            // completed goal again does not move its completion day.
            patch["completed_at"] = isoTimestamp(m_ctx.clock.nowMillis());
        }
    }
    Json updated = m_ctx.entities.update(userId, m_goals, id, std::move(patch), clears);
    tx.commit();
    return goalWire(userId, updated);
}

void GoalService::removeGoal(const std::string& userId, const std::string& id,
                             std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // Compared before anything is unlinked, so a stale request changes no task or sub-goal.
    if (expectedVersion && *expectedVersion != current.at("version").get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read", Json{{"current", goalWire(userId, current)}});
    // Tasks stay, without the goal; a null clears there.
    for (const auto& task : m_ctx.entities.list(userId, m_tasks))
        if (goalsTextOrNull(task, "goal_id") == id)
            m_ctx.entities.update(userId, m_tasks, task.at("id").get<std::string>(), Json{{"goal_id", nullptr}});
    // Only direct sub-goals change: with B under A and C under B, removing A makes B top-level and
    // leaves C under B.
    for (const auto& goal : m_ctx.entities.list(userId, m_goals))
        if (goalsTextOrNull(goal, "parent_goal_id") == id)
            m_ctx.entities.update(userId, m_goals, goal.at("id").get<std::string>(), Json{{"parent_goal_id", nullptr}},
                                  {"parent_goal_id"});
    m_ctx.db.prepare("DELETE FROM goal_progress WHERE user_id = ? AND goal_id = ?").bind(1, userId).bind(2, id).run();
    m_ctx.entities.remove(userId, m_goals, id, std::nullopt);
    tx.commit();
}

Json GoalService::recordProgress(const std::string& userId, const std::string& id, const Json& body) {
    const auto value = body.find("value");
    // find() on a body that is not an object gives end(), so such a body is answered 400 here and
    // never reaches value(), which would throw a type error.
    if (value == body.end() || !value->is_number())
        throw goalMemberError("value", "a number");
    // A missing note and a null note are treated alike, and both are stored as null.
    const Json note = body.value("note", Json());
    if (!note.is_null() && !note.is_string())
        throw goalMemberError("note", "text or null");
    Transaction tx(m_ctx.db);
    // Called for its 404 alone, so no progress entry is written for a goal the user does not have.
    load(userId, id);
    const auto now = m_ctx.clock.nowMillis();
    m_ctx.db.prepare("INSERT INTO goal_progress (id, user_id, goal_id, body, recorded_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, uuidV4())
        .bind(2, userId)
        .bind(3, id)
        .bind(4, Json{{"value", *value}, {"note", note}}.dump())
        .bind(5, now)
        .run();
    // Shares the transaction with the insert, so the newest entry and `current_value` change
    // together. Setting `current_value` through updateGoal adds no entry.
    Json updated = m_ctx.entities.update(userId, m_goals, id, Json{{"current_value", *value}});
    tx.commit();
    return goalWire(userId, updated);
}

Json GoalService::progressEntries(const std::string& userId, const std::string& id) {
    // Held over both the existence check and the query, so the two read the same state.
    auto guard = m_ctx.db.lock();
    load(userId, id);
    // rowid settles entries recorded in the same millisecond.
    auto st = m_ctx.db.prepare(
        "SELECT id, body, recorded_at FROM goal_progress WHERE user_id = ? AND goal_id = ? ORDER BY recorded_at, "
        "rowid");
    st.bind(1, userId).bind(2, id);
    Json list = Json::array();
    while (st.step()) {
        // An entry whose stored body cannot be read is left out instead of failing the whole list.
        const auto body = readStoredJson(st.text(1));
        if (!body || !body->is_object())
            continue;
        // Result columns count from 0, while bind() counts from 1. An entry without a numeric
        // value is answered as 0.0.
        list.push_back(Json{{"id", st.text(0)},
                            {"goal_id", id},
                            {"user_id", userId},
                            {"value", goalsNumberOrNull(*body, "value").is_number() ? (*body)["value"] : Json(0.0)},
                            {"note", goalsTextOrNull(*body, "note")},
                            {"recorded_at", isoTimestamp(st.integer(2))}});
    }
    return list;
}

Json GoalService::completeGoal(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // Completing a completed goal keeps the day it was reached.
    const Json stamped = goalsTextOrNull(current, "completed_at");
    // Taken from the record before the update, because afterwards the goal always has a date. It
    // goes to the award as `applied`: true on the first completion, false on a repeat.
    const bool reached = !stamped.is_string();
    Json patch{{"status", "completed"},
               {"completed_at", stamped.is_string() ? stamped : Json(isoTimestamp(m_ctx.clock.nowMillis()))}};
    Json updated = m_ctx.entities.update(userId, m_goals, id, std::move(patch));
    tx.commit();
    Json answer = goalWire(userId, updated);
    // The lambda runs after the commit, as awardGoalCompletion requires, and a failure inside it
    // is answered as no award.
    answer["gamification"] =
        m_gamification.awardOrNull([&] { return m_gamification.awardGoalCompletion(userId, id, reached); });
    return answer;
}

Json GoalService::uncompleteGoal(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    load(userId, id);
    // The goal becomes "active" whatever status it had before, since the earlier one is not
    // remembered. Points already earned are not touched.
    Json updated = m_ctx.entities.update(userId, m_goals, id, Json{{"status", "active"}, {"completed_at", nullptr}},
                                         {"completed_at"});
    tx.commit();
    return goalWire(userId, updated);
}

Json GoalService::reorderGoals(const std::string& userId, const Json& body) {
    Transaction tx(m_ctx.db);
    const std::vector<std::string> placed = m_ctx.entities.liveIdsToReorder(userId, m_goals, body, "goal_ids", "goals");
    Json applied = Json::array();
    // The index in `placed` is the new position, so an id passed over leaves no gap. Goals not
    // named keep their positions and may tie with moved ones; listGoals then falls back to
    // creation order.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i);
        // Read to skip needless writes: a goal already in place is left alone, unless it has no
        // stored `sort_order`, in which case the position is written out.
        const Json current = load(userId, placed[i]);
        // The client keeps the versions it holds (the answer carries no goals to adopt), so its next edit of a
        // moved goal still names a version the server agrees with.
        if (EntityStore::sortOrderOf(current) != position || !current.contains("sort_order"))
            m_ctx.entities.update(userId, m_goals, placed[i], Json{{"sort_order", position}}, {},
                                  EntityStore::Version::kept);
        // Added even when nothing was written, so the answer gives the full order and not just the
        // goals that moved.
        applied.push_back(placed[i]);
    }
    tx.commit();
    return Json{{"goal_ids", std::move(applied)}};
}

Json GoalService::goalTasks(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    load(userId, id);
    std::vector<Json> linked;
    for (auto& task : m_ctx.entities.list(userId, m_tasks))
        if (goalsTextOrNull(task, "goal_id") == id)
            linked.push_back(std::move(task));
    std::stable_sort(linked.begin(), linked.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
    Json tasks = Json::array();
    std::int64_t completed = 0;
    for (const auto& task : linked) {
        const Json completedAt = goalsTextOrNull(task, "completed_at");
        // A task counts as done when it has a completion date; no status is consulted.
        completed += completedAt.is_string() ? 1 : 0;
        tasks.push_back(Json{{"id", task.at("id")},
                             {"title", goalsText(task, "title", "")},
                             {"completed_at", completedAt},
                             {"priority", goalsText(task, "priority", "none")},
                             {"due_date", goalsTextOrNull(task, "due_date")},
                             {"sort_order", EntityStore::sortOrderOf(task)}});
    }
    // Must be taken before `tasks` is moved into the answer below. Five linked tasks, two of them
    // dated, give completed 2 and total 5.
    const auto total = static_cast<std::int64_t>(tasks.size());
    return Json{{"tasks", std::move(tasks)}, {"progress", Json{{"completed", completed}, {"total", total}}}};
}

} // namespace korvella::server
