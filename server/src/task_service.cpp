/*
 * Carries out the operations on a user's tasks: creating, changing, completing, skipping, undoing,
 * ordering and tagging, with a history of content changes. A typical change opens a transaction,
 * loads the stored record, builds a patch and hands it to apply, which settles placement and
 * dates, stores the patch and notes a version. advance moves a recurring task on and pushes a step
 * describing the state it left; unAdvance pops that step. Stored records carry bookkeeping
 * members, so answers go through wire or toWire. The zone cache is shared between calls and has
 * its own mutex.
 */
#include "task_service.h"

#include "calendar.h"
#include "crypto.h"
#include "entity_kinds.h"
#include "server_context.h"
#include "task_record.h"
#include "task_recurrence.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace korvella::server {
namespace {

// Members whose change makes a new entry in the task's history.
const char* const kVersioned[] = {"title",        "description", "description_delta", "due_date",
                                  "has_due_time", "priority",    "deadline"};
// Completions and skips remembered for going back, per task.
constexpr std::size_t kAdvancesKept = 50;

// Both are kept inside the task body; the leading underscore holds them back from the wire record.
// The first is text written by anchorText and read by anchorOf, the second a list of steps, oldest
// first, that advance appends to and unAdvance takes from the end.
const char* const kAnchor = "_recurrence_anchor";
const char* const kAdvances = "_advances";

bool isNull(const Json& task, const char* member) {
    const auto it = task.find(member);
    return it == task.end() || it->is_null();
}

std::optional<std::string> textOf(const Json& task, const char* member) {
    const auto it = task.find(member);
    if (it == task.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool isCompleted(const Json& task) {
    return !isNull(task, "completed_at");
}

bool boolOf(const Json& task, const char* member) {
    const auto it = task.find(member);
    return it != task.end() && it->is_boolean() && it->get<bool>();
}

std::optional<Occurrence> occurrenceOf(const Json& task) {
    const auto due = task_record::instantOf(task.value("due_date", Json()));
    if (!due)
        return std::nullopt;
    return Occurrence{*due, boolOf(task, "has_due_time")};
}

// A four-digit year gives ten characters, the length by which anchorOf tells a day alone from a
// day with a time.
std::string dayText(const CivilDate& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buffer;
}

// The anchor is kept as the local day, followed for a timed series by its local wall-clock time.
std::string anchorText(const SeriesAnchor& anchor) {
    if (!anchor.wallSeconds)
        return dayText(anchor.day);
    // 9000 seconds become T02:30:00. No offset is written: this is a clock reading, and anchorOf
    // takes the day and the seconds back from it without a zone conversion.
    const std::int64_t wall = *anchor.wallSeconds;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d", static_cast<int>(wall / 3600),
                  static_cast<int>(wall / 60 % 60), static_cast<int>(wall % 60));
    return dayText(anchor.day) + buffer;
}

std::optional<SeriesAnchor> anchorOf(const Json& task) {
    const auto text = textOf(task, kAnchor);
    if (!text)
        return std::nullopt;
    const auto instant = parseIsoInstant(*text);
    if (!instant)
        return std::nullopt;
    const std::int64_t day = dayOfMillis(*instant);
    // Anchors written before they carried a time are a day alone.
    if (text->size() <= 10)
        return SeriesAnchor(civilFromDays(day));
    return SeriesAnchor(civilFromDays(day), (*instant - day * kMillisPerDay) / 1000);
}

// The anchor as the present due date gives it, or null when there is none, in which case advance
// lays it at the first step. Passing no anchor to seriesWallTime makes it return the due date's
// own clock time.
Json anchorFor(const Json& task, const TimeZone& zone) {
    const auto occurrence = occurrenceOf(task);
    if (!occurrence)
        return nullptr;
    SeriesAnchor anchor(occurrenceDay(*occurrence, zone));
    if (occurrence->hasTime)
        anchor.wallSeconds = seriesWallTime(*occurrence, zone, std::nullopt);
    return anchorText(anchor);
}

std::int64_t integerOf(const Json& task, const char* member) {
    const auto it = task.find(member);
    return it != task.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The same occurrence: the same day for all-day dates, the same second for timed ones.
bool sameOccurrence(const Occurrence& occurrence, std::int64_t expected) {
    // Timed instants are compared by second, so a client that drops the milliseconds still names
    // the same occurrence.
    if (!occurrence.hasTime)
        return task_record::utcMidnight(occurrence.dueMillis) == task_record::utcMidnight(expected);
    return occurrence.dueMillis / 1000 == expected / 1000;
}

// A list member of ids, 400 naming it when it is anything else.
const Json& idList(const Json& body, const char* member, std::size_t most) {
    const auto it = body.find(member);
    // The size is tested before the ids, so an overlong list is refused without reading it
    // through. The reference returned points into body, which must outlive it.
    const bool ok = it != body.end() && it->is_array() && it->size() <= most &&
                    std::all_of(it->begin(), it->end(), [](const Json& id) {
                        return id.is_string() && EntityStore::isValidId(id.get<std::string>());
                    });
    if (!ok)
        throw HttpError(400, std::string(member) + " must be a list of at most " + std::to_string(most) +
                                 " ids of letters, digits, '-' or '_'");
    return *it;
}

int compareValues(const Json& a, const Json& b) {
    // Nulls sort after every value in either direction; the caller flips only real comparisons.
    if (a == b)
        return 0;
    if (a.is_number() && b.is_number())
        return a.get<double>() < b.get<double>() ? -1 : 1;
    if (a.is_string() && b.is_string())
        return a.get<std::string>() < b.get<std::string>() ? -1 : 1;
    return a < b ? -1 : 1;
}

} // namespace

TaskService::TaskService(ServerContext& context)
    : m_ctx(context)
    , m_kind(*findEntityKind("tasks"))
    , m_history(context.db, "task_versions", "task_id")
    , m_gamification(context) {}

// Zones are cached by name, so users in one zone share an entry and a changed setting takes effect
// on the next call. An unknown user gets UTC. The reference returned outlives the lock: entries
// must stay in m_zones at a fixed address, and erasing one would leave callers with a dangling
// zone.
const TimeZone& TaskService::zoneOf(const std::string& userId) {
    const auto user = m_ctx.users.findById(userId);
    const std::string name = user ? user->timezone : "UTC";
    std::lock_guard lock(m_zonesMutex);
    auto it = m_zones.find(name);
    if (it == m_zones.end())
        it = m_zones.emplace(name, TimeZone::load(name)).first;
    return it->second;
}

Json TaskService::load(const std::string& userId, const std::string& id) {
    if (!EntityStore::isValidId(id))
        throw HttpError(404, "Task not found");
    auto record = m_ctx.entities.find(userId, m_kind, id);
    if (!record)
        throw HttpError(404, "Task not found");
    return std::move(*record);
}

// INDEXED BY makes the prepare fail when the index is missing, rather than fall back on a slow
// read. The CASE keeps a row whose body is not JSON from failing json_extract.
std::vector<Json> TaskService::subtasksOf(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    // The expression and the conditions are the index's own; without statistics SQLite would pick the
    // (user, kind) index and read every task.
    auto st = m_ctx.db.prepare(
        "SELECT id FROM entities INDEXED BY entities_task_parent WHERE user_id = ? AND kind = 'tasks' AND deleted = 0 "
        "AND (CASE WHEN json_valid(body) THEN json_extract(body, '$.parent_id') END) = ? ORDER BY created_at, id");
    st.bind(1, userId).bind(2, id);
    std::vector<Json> subtasks;
    while (st.step())
        if (auto task = m_ctx.entities.find(userId, m_kind, st.text(0)))
            subtasks.push_back(std::move(*task));
    return subtasks;
}

Json TaskService::tagsOf(const std::string& userId, const std::string& id) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT tag_ids FROM task_tags WHERE user_id = ? AND task_id = ?");
    st.bind(1, userId).bind(2, id);
    return st.step() ? Json::parse(st.text(0)) : Json::array();
}

// One read for all of a user's tasks, where tagsOf in a loop would query once per listed task.
std::map<std::string, Json> TaskService::allTags(const std::string& userId) {
    auto guard = m_ctx.db.lock();
    auto st = m_ctx.db.prepare("SELECT task_id, tag_ids FROM task_tags WHERE user_id = ?");
    st.bind(1, userId);
    std::map<std::string, Json> tags;
    while (st.step())
        tags.emplace(st.text(0), Json::parse(st.text(1)));
    return tags;
}

Json TaskService::wire(const std::string& userId, const Json& stored) {
    return task_record::toWire(stored, tagsOf(userId, textOf(stored, "id").value_or("")));
}

void TaskService::noteVersion(const std::string& userId, const Json& stored) {
    // Missing members are filled from the defaults, so a snapshot says what each versioned member
    // was even when the stored body lacks it. The version number is the stored record's own, so
    // this has to run after the write.
    Json snapshot = Json::object();
    for (const char* member : kVersioned)
        snapshot[member] = stored.value(member, task_record::defaults()[member]);
    m_history.record(userId, stored["id"], stored["version"].get<std::int64_t>(), snapshot, m_ctx.clock.nowMillis());
}

// Edits the patch in place before it is stored. The rules look at the value the task will have:
// the patch's where it writes the member, otherwise the current one. Their order matters, since
// the section rules depend on the project settled by the rules above them.
void TaskService::placeConsistently(const std::string& userId, const Json& current, Json& patch) {
    // Taken before the patch is edited, because the first rule adds project_id itself and the
    // later ones must see what the client wrote. When both are written, the two are left as sent.
    const bool projectWritten = patch.contains("project_id");
    const bool areaWritten = patch.contains("area_id");
    // A task sits in a project or in an area; writing one empties the other.
    if (areaWritten && !patch["area_id"].is_null() && !projectWritten) {
        patch["project_id"] = nullptr;
        if (!patch.contains("section_id"))
            patch["section_id"] = nullptr;
    }
    if (projectWritten && !patch["project_id"].is_null() && !areaWritten)
        patch["area_id"] = nullptr;
    // A section belongs to one project: moving elsewhere leaves it.
    if (projectWritten && !patch.contains("section_id") && patch["project_id"] != current.value("project_id", Json()))
        patch["section_id"] = nullptr;
    // A section of another project (a stale preset) is dropped rather than kept pointing elsewhere.
    const Json section = patch.contains("section_id") ? patch["section_id"] : current.value("section_id", Json());
    // A section that names no project, or that the store does not find, is left as it is.
    if (section.is_string()) {
        const Json project = patch.contains("project_id") ? patch["project_id"] : current.value("project_id", Json());
        if (const auto stored = m_ctx.entities.find(userId, *findEntityKind("sections"), section.get<std::string>())) {
            const Json owner = stored->value("project_id", Json());
            if (owner.is_string() && owner != project)
                patch["section_id"] = nullptr;
        }
    }
    // An all-day date is a UTC midnight; no date has no time.
    const Json due = patch.contains("due_date") ? patch["due_date"] : current.value("due_date", Json());
    const bool hasTime =
        patch.contains("has_due_time") ? boolOf(patch, "has_due_time") : boolOf(current, "has_due_time");
    if (due.is_null() && hasTime)
        patch["has_due_time"] = false;
    // Clearing the flag alone also brings the task here, as the stored instant still has a time.
    // In a zone two hours ahead, 22:30 UTC on 1 June is 00:30 on 2 June, so the date becomes
    // midnight UTC of 2 June.
    if (!hasTime && (patch.contains("due_date") || patch.contains("has_due_time")))
        if (const auto instant = task_record::instantOf(due))
            patch["due_date"] = isoTimestamp(dayOf(userId, *instant));
    if (const auto deadline = task_record::instantOf(patch.value("deadline", Json())))
        patch["deadline"] = isoTimestamp(dayOf(userId, *deadline));
    // No task may hang below itself, however far up.
    if (const auto it = patch.find("parent_id"); it != patch.end() && it->is_string()) {
        const std::string self = textOf(current, "id").value_or("");
        std::string parent = it->get<std::string>();
        // Take putting A under B when B sits under A: the walk starts at B, steps up to A and
        // finds the task itself. The bound ends the walk where stored parents already form a loop
        // that leaves this task out.
        for (int depth = 0; depth < 64; ++depth) {
            if (parent == self)
                throw HttpError(400, "parent_id would make the task its own ancestor");
            const auto above = m_ctx.entities.find(userId, m_kind, parent);
            if (!above || !above->value("parent_id", Json()).is_string())
                break;
            parent = (*above)["parent_id"].get<std::string>();
        }
    }
}

std::int64_t TaskService::dayOf(const std::string& userId, std::int64_t instant) {
    if (task_record::utcMidnight(instant) == instant)
        return instant;
    // Any other instant is a day's midnight in the user's zone (as a client east of UTC may send it): that
    // day is meant, not the UTC day before it.
    const Occurrence local{instant, true};
    // In a zone two hours ahead, 22:00 UTC on 31 May is local midnight of 1 June and becomes 00:00
    // UTC on 1 June.
    return daysFromCivil(occurrenceDay(local, zoneOf(userId))) * kMillisPerDay;
}

Json TaskService::apply(const std::string& userId, const Json& current, Json patch, bool noteContent,
                        EntityStore::Version version) {
    // Runs before the store sees the patch, so what is compared and recorded below is the settled
    // state. `current` must be the record as it was before the change, read in the same
    // transaction.
    placeConsistently(userId, current, patch);
    const std::string id = current["id"];
    Json updated = m_ctx.entities.update(userId, m_kind, id, std::move(patch), {}, version);
    // Stored values are compared, with a missing member equal to null, so writing the same value
    // again or only moving the task between projects adds no history entry.
    const bool contentChanged = std::any_of(std::begin(kVersioned), std::end(kVersioned), [&](const char* member) {
        return current.value(member, Json()) != updated.value(member, Json());
    });
    if (noteContent && contentChanged)
        noteVersion(userId, updated);
    return updated;
}

Json TaskService::insert(const std::string& userId, Json body) {
    Json rule = Json();
    if (const auto it = body.find("recurrence"); it != body.end()) {
        rule = *it;
        body.erase(it);
    }
    // The steps from here on depend on each other: placement looks up the section and the parent
    // by the ids in the body, and the anchor is read from the due date that placement has settled.
    m_ctx.entities.resolveReferences(userId, m_kind, body);
    placeConsistently(userId, Json{{"id", body.value("id", Json())}}, body);
    if (!rule.is_null()) {
        const Json members = RecurrenceRule::fromBody(rule).taskMembers();
        for (const auto& [key, value] : members.items())
            body[key] = value;
        body[kAnchor] = anchorFor(body, zoneOf(userId));
    }
    Json created = m_ctx.entities.create(userId, m_kind, std::move(body));
    // The first entry holds the state at creation, so the first edit has something to go back to.
    noteVersion(userId, created);
    return created;
}

// Reads all of the user's tasks, then filters, sorts and cuts in memory. The total therefore
// counts the matches before paging, and the cost follows the number of tasks rather than the page
// size.
TaskService::ListPage TaskService::listPage(const std::string& userId, const ListQuery& query) {
    auto records = m_ctx.entities.list(userId, m_kind);
    const auto matches = [&](const Json& task) {
        const bool completed = isCompleted(task);
        if (query.status == "active" && completed)
            return false;
        if (query.status == "completed" && !completed)
            return false;
        // The bound is inclusive, and a task without a completion time is left out.
        if (query.completedBefore) {
            const auto at = task_record::instantOf(task.value("completed_at", Json()));
            if (!at || *at > *query.completedBefore)
                return false;
        }
        const auto same = [&task](const char* member, const std::optional<std::string>& wanted) {
            return !wanted || textOf(task, member) == wanted;
        };
        return same("project_id", query.projectId) && same("parent_id", query.parentId) &&
               same("area_id", query.areaId) && same("section_id", query.sectionId);
    };
    records.erase(std::remove_if(records.begin(), records.end(), [&](const Json& t) { return !matches(t); }),
                  records.end());

    const std::string sort =
        !query.sort.empty() ? query.sort : (query.status == "completed" ? "completed_at" : "sort_order");
    const bool descending = query.order.empty() ? sort == "completed_at" : query.order == "desc";
    std::stable_sort(records.begin(), records.end(), [&](const Json& a, const Json& b) {
        const Json va = a.value(sort, Json());
        const Json vb = b.value(sort, Json());
        // Settled before the direction is applied, so tasks without the value come last in both.
        if (va.is_null() != vb.is_null())
            return vb.is_null();
        const int order = compareValues(va, vb);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        // Equal values are ordered by creation time and then id, ascending in both directions.
        // That gives a fixed order, so pages read one after another neither repeat nor miss a task
        // while the data stays the same.
        const int created = compareValues(a.value("created_at", Json()), b.value("created_at", Json()));
        if (created != 0)
            return created < 0;
        return textOf(a, "id") < textOf(b, "id");
    });

    ListPage page;
    page.total = static_cast<std::int64_t>(records.size());
    // An offset past the end gives an empty page. With 45 matches, offset 20 and limit 10, first
    // is 20, last is 30 and more follow. Both inputs must be non-negative, as they become iterator
    // positions.
    const std::int64_t first = std::min(query.offset, page.total);
    const std::int64_t last = std::min(page.total, first + query.limit);
    // The tail goes first: erasing the head would shift the positions that `last` counts in.
    records.erase(records.begin() + last, records.end());
    records.erase(records.begin(), records.begin() + first);
    page.hasMore = last < page.total;
    page.records = std::move(records);
    page.tags = allTags(userId);
    return page;
}

Json TaskService::list(const std::string& userId, const ListQuery& query) {
    ListPage page = listPage(userId, query);
    Json tasks = Json::array();
    for (const Json& record : page.records)
        tasks.push_back(task_record::toWire(record, page.tagsOf(record)));
    return Json{{"tasks", std::move(tasks)}, {"total", page.total}, {"has_more", page.hasMore}};
}

// Builds the same members as list, but as text and record by record. The replace handler writes a
// substitute character for invalid UTF-8, where dump would otherwise throw and lose the whole
// answer.
std::string TaskService::listText(const std::string& userId, const ListQuery& query) {
    ListPage page = listPage(userId, query);
    std::string text = "{\"tasks\":[";
    for (Json& record : page.records) {
        if (&record != &page.records.front())
            text += ',';
        text += task_record::toWire(record, page.tagsOf(record)).dump(-1, ' ', false, Json::error_handler_t::replace);
        // Each record goes as soon as it is written, so the page is never held twice.
        record = Json();
    }
    text += "],\"total\":" + std::to_string(page.total) + ",\"has_more\":" + (page.hasMore ? "true" : "false") + "}";
    return text;
}

// Returns a reference into the page or to the shared empty list, so the result must not outlive
// the page.
const Json& TaskService::ListPage::tagsOf(const Json& record) const {
    static const Json none = Json::array();
    const auto id = record.find("id");
    const auto tag = id != record.end() && id->is_string() ? tags.find(id->get<std::string>()) : tags.end();
    return tag == tags.end() ? none : tag->second;
}

Json TaskService::count(const std::string& userId, const std::optional<std::string>& projectId,
                        const std::optional<std::string>& parentId) {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    for (const auto& task : m_ctx.entities.list(userId, m_kind)) {
        if (projectId && textOf(task, "project_id") != projectId)
            continue;
        if (parentId && textOf(task, "parent_id") != parentId)
            continue;
        ++total;
        if (isCompleted(task))
            ++completed;
    }
    return Json{{"completed", completed}, {"total", total}};
}

Json TaskService::get(const std::string& userId, const std::string& id) {
    return wire(userId, load(userId, id));
}

Json TaskService::create(const std::string& userId, Json body) {
    Json checked = task_record::checkCreate(std::move(body));
    Transaction tx(m_ctx.db);
    Json created = insert(userId, std::move(checked));
    tx.commit();
    return wire(userId, created);
}

Json TaskService::update(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Taken first because checkPatch drops the version along with the store's other members. When
    // the client sends no version, the update goes ahead over whatever state is stored.
    const auto expected = EntityStore::takeExpectedVersion(body);
    Json patch = task_record::checkPatch(std::move(body));
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    // Compared inside the transaction that also writes. The 409 carries the present record, so the
    // client can merge without another read.
    if (expected && *expected != current["version"].get<std::int64_t>())
        throw HttpError(409, "This task has changed since it was read", Json{{"current", wire(userId, current)}});
    m_ctx.entities.resolveReferences(userId, m_kind, patch);
    Json updated = apply(userId, current, std::move(patch));
    tx.commit();
    return wire(userId, updated);
}

void TaskService::remove(const std::string& userId, const std::string& id,
                         std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, id);
    if (expectedVersion && *expectedVersion != current["version"].get<std::int64_t>())
        throw HttpError(409, "This task has changed since it was read", Json{{"current", wire(userId, current)}});
    // Subtasks survive their parent and become top-level tasks. They are detached before the
    // parent goes, so they are not left pointing at a removed task.
    for (const Json& task : subtasksOf(userId, id))
        m_ctx.entities.update(userId, m_kind, task["id"], Json{{"parent_id", nullptr}});
    m_ctx.entities.remove(userId, m_kind, id, std::nullopt);
    tx.commit();
}

Json TaskService::duplicate(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    Transaction tx(m_ctx.db);
    const Json source = load(userId, id);
    // A copy is a new open top-level task without repeat, like a copy made by hand.
    Json copy = Json::object();
    if (body.contains("id"))
        copy["id"] = body["id"];
    copy["title"] = body.contains("title") ? body["title"] : Json(textOf(source, "title").value_or("") + " (copy)");
    // Completion, the repeat members and the parent are not in the list. The copy runs through
    // checkCreate like a client's body, so values from an older row are checked and normalised
    // again.
    for (const char* member :
         {"description", "description_delta", "due_date", "has_due_time", "duration_minutes", "start_date", "priority",
          "area_id", "project_id", "section_id", "reminder_offsets", "deadline", "goal_id"})
        if (source.contains(member))
            copy[member] = source[member];
    Json created = insert(userId, task_record::checkCreate(std::move(copy)));
    tx.commit();
    return wire(userId, created);
}

// Moves the series one occurrence on, for complete and for skip. The caller must hold a
// transaction and have made sure that the task is still open and has a rule, which is dereferenced
// here. The result holds stored records, not wire ones.
Json TaskService::advance(const std::string& userId, const Json& task, const char* kind) {
    const auto rule = RecurrenceRule::ofTask(task);
    const TimeZone& zone = zoneOf(userId);
    const auto now = m_ctx.clock.nowMillis();
    const bool completing = std::string(kind) == "complete";
    const auto current = occurrenceOf(task);
    const auto anchor = anchorOf(task);
    const auto next = nextOccurrence(*rule, current, zone, now, anchor);
    // Counts the occurrence being handled as well: with an end count of 10, 7 completed and 2
    // skipped give 10, so this one is the last.
    const std::int64_t done =
        integerOf(task, "recurrence_completed_count") + integerOf(task, "recurrence_skipped_count") + 1;
    // A deadline keeps its distance from the due day; one that would pass the last writable day ends the series.
    std::optional<std::int64_t> nextDeadline;
    if (const auto deadline = task_record::instantOf(task.value("deadline", Json())); deadline && current && next) {
        // The shift is in whole days, so a daylight-saving change does not disturb it. A due day
        // going from 10 to 17 June takes a deadline of 12 June to 19 June.
        const std::int64_t shift = dayOfMillis(next->dueMillis) - dayOfMillis(current->dueMillis);
        nextDeadline = task_record::utcMidnight(*deadline) + shift * kMillisPerDay;
    }
    const bool ends =
        !next || (rule->endCount && done >= *rule->endCount) || (nextDeadline && *nextDeadline > kLastMillis);

    Json patch = Json::object();
    // What unAdvance needs to put things back, taken from the task before the patch changes it.
    // instance_id is filled in below once the instance exists.
    Json step = {{"kind", kind},
                 {"due_date", task.value("due_date", Json())},
                 {"deadline", task.value("deadline", Json())},
                 {"has_due_time", boolOf(task, "has_due_time")},
                 {"instance_id", nullptr},
                 {"ended", ends}};
    const char* counter = completing ? "recurrence_completed_count" : "recurrence_skipped_count";
    patch[counter] = integerOf(task, counter) + 1;
    // A series that started without a date is anchored on the day it was first done, as its step was.
    if (!anchor) {
        const Json first = anchorFor(task, zone);
        patch[kAnchor] = first.is_null() ? Json(dayText(occurrenceDay(Occurrence{now, true}, zone))) : first;
    } else if (current && current->hasTime) {
        // A time changed by hand (or an anchor from before anchors had one) becomes the series' time.
        const std::int64_t wall = seriesWallTime(*current, zone, anchor);
        // An anchor without a time is unequal to any wall time, so it gains one here. The day
        // stays as first laid, which keeps month ends from drifting.
        if (anchor->wallSeconds != wall)
            patch[kAnchor] = anchorText(SeriesAnchor(anchor->day, wall));
    }

    Json instance = Json();
    if (ends) {
        // The last occurrence: the series is over and the task itself is done.
        patch["completed_at"] = isoTimestamp(now);
    } else {
        patch["due_date"] = isoTimestamp(next->dueMillis);
        patch["has_due_time"] = next->hasTime;
        if (nextDeadline)
            patch["deadline"] = isoTimestamp(*nextDeadline);
        // A completed occurrence leaves a finished copy behind; a skipped one, or the last of a
        // series, does not. The copy lacks the rule, so it does not repeat.
        if (completing) {
            Json record = Json::object();
            for (const char* member : {"title", "description", "description_delta", "due_date", "has_due_time",
                                       "duration_minutes", "start_date", "priority", "area_id", "project_id",
                                       "section_id", "reminder_offsets", "deadline", "parent_id", "goal_id"})
                if (task.contains(member))
                    record[member] = task[member];
            record["completed_at"] = isoTimestamp(now);
            record["original_due_date"] = task.value("due_date", Json());
            record["recurring_parent_id"] = task["id"];
            instance = m_ctx.entities.create(userId, m_kind, std::move(record));
            step["instance_id"] = instance["id"];
        }
    }
    // After clearRecurrence the member is null rather than missing; push_back turns a null into a
    // list.
    Json advances = task.value(kAdvances, Json::array());
    advances.push_back(std::move(step));
    while (advances.size() > kAdvancesKept)
        advances.erase(advances.begin());
    patch[kAdvances] = std::move(advances);
    // Moving along the series is not an edit worth a place in the history.
    Json updated = apply(userId, task, std::move(patch), false);
    return Json{{"task", updated}, {"instance", instance}};
}

Json TaskService::complete(const std::string& userId, const std::string& id,
                           const std::optional<std::int64_t>& expectedDue) {
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    Json answerTask = task;
    Json instance = Json();
    bool transitioned = false;
    // Points go to the occurrence completed: a recurring task's each occurrence once, any other task once.
    Gamification::TaskCompletion rewarded{id, std::nullopt, false, m_ctx.clock.nowMillis()};
    // Read before advance moves the due date on, so the award concerns the occurrence being
    // completed.
    if (const auto occurrence = occurrenceOf(task)) {
        rewarded.dueMillis = occurrence->dueMillis;
        rewarded.dueHasTime = occurrence->hasTime;
    }
    // A task t1 repeating without a date, with 2 completions and 1 skip, gets the key t1#3; a
    // dated one gets t1@ and its due instant. Completing, undoing and completing again thus comes
    // back to the same key.
    if (RecurrenceRule::ofTask(task))
        rewarded.awardKey += rewarded.dueMillis ? "@" + isoTimestamp(*rewarded.dueMillis)
                                                : "#" + std::to_string(integerOf(task, "recurrence_completed_count") +
                                                                       integerOf(task, "recurrence_skipped_count"));
    if (!isCompleted(task)) {
        if (RecurrenceRule::ofTask(task)) {
            const auto current = occurrenceOf(task);
            // Without expectedDue a repeated request would complete the next occurrence too. With
            // it, a due date that has moved on is answered with 409 before anything is written.
            if (expectedDue && (!current || !sameOccurrence(*current, *expectedDue)))
                throw HttpError(409, "This occurrence was already completed; the task has moved on",
                                Json{{"current", wire(userId, task)}});
            Json advanced = advance(userId, task, "complete");
            answerTask = std::move(advanced["task"]);
            instance = std::move(advanced["instance"]);
        } else {
            answerTask = apply(userId, task, Json{{"completed_at", isoTimestamp(m_ctx.clock.nowMillis())}});
        }
        transitioned = true;
    }
    bool openSubtasks = false;
    for (const Json& subtask : subtasksOf(userId, id))
        if (!isCompleted(subtask))
            openSubtasks = true;
    tx.commit();
    // Awarded after the commit, so the completion stands whatever comes of the award.
    // `transitioned` tells it whether this call did the completing.
    Json gamification =
        m_gamification.awardOrNull([&] { return m_gamification.awardTaskCompletion(userId, rewarded, transitioned); });
    return Json{{"task", wire(userId, answerTask)},
                {"completed_instance", instance.is_null() ? Json() : wire(userId, instance)},
                {"gamification", std::move(gamification)},
                {"has_incomplete_subtasks", openSubtasks},
                {"transitioned", transitioned}};
}

Json TaskService::uncomplete(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    Json task = load(userId, id);
    if (isCompleted(task)) {
        // The series' last done occurrence goes back into the series, as the Undo of that completion does,
        // instead of opening beside the series' next occurrence as a second task.
        if (const auto series = seriesDoneAt(userId, task)) {
            // The answer is then the series' task, not the one asked for, which unAdvance removes.
            // unAdvance opens a transaction inside this one, so Transaction has to allow nesting.
            Json answer = unAdvance(userId, *series);
            tx.commit();
            return answer;
        }
        task = apply(userId, task, Json{{"completed_at", nullptr}});
    }
    tx.commit();
    return wire(userId, task);
}

std::optional<std::string> TaskService::seriesDoneAt(const std::string& userId, const Json& instance) {
    const auto seriesId = textOf(instance, "recurring_parent_id");
    const auto id = textOf(instance, "id");
    if (!seriesId || !id)
        return std::nullopt;
    const auto series = m_ctx.entities.find(userId, m_kind, *seriesId);
    if (!series)
        return std::nullopt;
    const Json advances = series->value(kAdvances, Json::array());
    if (!advances.is_array() || advances.empty())
        return std::nullopt;
    // Only the newest step can be taken back. If Monday's and then Tuesday's occurrence were
    // completed, undoing Monday's copy finds Tuesday's step last and gives none, so Monday's copy
    // reopens as a task of its own.
    const Json& last = advances.back();
    if (textOf(last, "kind") != std::optional<std::string>("complete") || textOf(last, "instance_id") != id)
        return std::nullopt;
    return seriesId;
}

Json TaskService::skip(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    if (!RecurrenceRule::ofTask(task))
        throw HttpError(400, "Only a recurring task has occurrences to skip");
    // advance expects an open task, and a finished series has no occurrence left to step from.
    // Skipping the last occurrence ends the series and completes the task.
    if (isCompleted(task))
        throw HttpError(409, "This series is over", Json{{"current", wire(userId, task)}});
    Json advanced = advance(userId, task, "skip");
    tx.commit();
    return wire(userId, advanced["task"]);
}

Json TaskService::unAdvance(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    Json advances = task.value(kAdvances, Json::array());
    if (!advances.is_array() || advances.empty())
        throw HttpError(409, "There is no earlier occurrence to go back to", Json{{"current", wire(userId, task)}});
    // A step is used up by going back, so repeated calls walk back through the series one by one
    // until the list is empty and the answer is 409.
    const Json step = advances.back();
    advances.erase(advances.end() - 1);
    const bool completing = textOf(step, "kind") == "complete";
    const char* counter = completing ? "recurrence_completed_count" : "recurrence_skipped_count";
    // The values come from the step, not from counting back with the rule, so a rule edited in the
    // meantime does not matter here. The counter stops at 0.
    Json patch = {{"due_date", step.value("due_date", Json())},
                  {"has_due_time", boolOf(step, "has_due_time")},
                  {"deadline", step.value("deadline", Json())},
                  {counter, std::max<std::int64_t>(0, integerOf(task, counter) - 1)},
                  {kAdvances, advances}};
    // A step that did not end the series did not set completed_at, so the member is then left
    // alone.
    if (boolOf(step, "ended"))
        patch["completed_at"] = nullptr;
    if (const auto instanceId = textOf(step, "instance_id"))
        if (m_ctx.entities.find(userId, m_kind, *instanceId))
            m_ctx.entities.remove(userId, m_kind, *instanceId, std::nullopt);
    Json updated = apply(userId, task, std::move(patch), false);
    tx.commit();
    return wire(userId, updated);
}

Json TaskService::setRecurrence(const std::string& userId, const std::string& id, const Json& body) {
    Json ruleBody = body;
    EntityStore::takeExpectedVersion(ruleBody);
    const RecurrenceRule rule = RecurrenceRule::fromBody(ruleBody);
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    Json patch = rule.taskMembers();
    // The anchor is laid afresh from the present due date, so the new rule does not follow the
    // month day or the clock time of an old one. Without a due date it is null until the first
    // step.
    patch[kAnchor] = anchorFor(task, zoneOf(userId));
    Json updated = apply(userId, task, std::move(patch));
    tx.commit();
    return wire(userId, updated);
}

Json TaskService::clearRecurrence(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    Json patch = RecurrenceRule::clearedMembers();
    // With the steps gone, unAdvance answers 409 and seriesDoneAt finds nothing, so copies of
    // earlier occurrences reopen as plain tasks.
    patch[kAnchor] = nullptr;
    patch[kAdvances] = nullptr;
    Json updated = apply(userId, task, std::move(patch));
    tx.commit();
    return wire(userId, updated);
}

Json TaskService::reorder(const std::string& userId, const Json& body) {
    const Json& ids = idList(body, "task_ids", 10000);
    // Presence is the signal: null moves the tasks out of their project, while an absent member
    // leaves them where they are.
    const bool moving = body.contains("project_id");
    if (moving && !body["project_id"].is_null() &&
        (!body["project_id"].is_string() || !EntityStore::isValidId(body["project_id"].get<std::string>())))
        throw HttpError(400, "project_id must be a project id or null");
    Transaction tx(m_ctx.db);
    Json target = Json{{"project_id", moving ? body["project_id"] : Json()}};
    m_ctx.entities.resolveReferences(userId, m_kind, target);
    std::set<std::string> seen;
    std::int64_t position = 0;
    Json applied = Json::array();
    for (const auto& idValue : ids) {
        const std::string id = idValue;
        // Repeated and unknown ids are passed over without using a position: a, x, a, b with x
        // unknown puts a at 0 and b at 1, and the answer lists a and b.
        if (!seen.insert(id).second)
            continue;
        const auto task = m_ctx.entities.find(userId, m_kind, id);
        if (!task)
            continue;
        Json patch = Json::object();
        if (task->value("sort_order", Json(0)) != Json(position))
            patch["sort_order"] = position;
        if (moving) {
            if (task->value("project_id", Json()) != target["project_id"])
                patch["project_id"] = target["project_id"];
            // Emptied here as well, since placement does it for a written project id that is not
            // null, but not for a move to no project.
            if (!task->value("area_id", Json()).is_null())
                patch["area_id"] = nullptr;
        }
        ++position;
        applied.push_back(id);
        // The answer carries no records, so the client keeps the versions it holds: the reorder keeps them.
        if (!patch.empty())
            apply(userId, *task, std::move(patch), true, EntityStore::Version::kept);
    }
    tx.commit();
    return Json{{"task_ids", applied}};
}

Json TaskService::versions(const std::string& userId, const std::string& id) {
    // Called for its 404 alone, so the history of a task the user does not have is not listed.
    load(userId, id);
    auto guard = m_ctx.db.lock();
    Json list = Json::array();
    for (const VersionHistory::Entry& entry : m_history.list(userId, id)) {
        const Json& body = entry.body;
        list.push_back(Json{{"id", entry.id},
                            {"version", entry.version},
                            {"title", body.value("title", Json("")).is_string() ? body["title"] : Json("")},
                            {"change_source", entry.changeSource},
                            {"created_at", isoTimestamp(entry.createdAtMillis)}});
    }
    return list;
}

Json TaskService::version(const std::string& userId, const std::string& id, const std::string& versionId) {
    load(userId, id);
    auto guard = m_ctx.db.lock();
    const auto entry = m_history.find(userId, id, versionId);
    if (!entry)
        throw HttpError(404, "Version not found");
    const Json& body = entry->body;
    return Json{{"id", versionId},
                {"version", entry->version},
                {"title", body.value("title", Json("")).is_string() ? body["title"] : Json("")},
                {"description_delta", body.value("description_delta", Json())},
                {"priority", body.value("priority", Json())},
                {"due_date", body.value("due_date", Json())},
                {"deadline", body.value("deadline", Json())},
                {"change_source", entry->changeSource},
                {"created_at", isoTimestamp(entry->createdAtMillis)}};
}

Json TaskService::restoreVersion(const std::string& userId, const std::string& id, const std::string& versionId) {
    Transaction tx(m_ctx.db);
    const Json task = load(userId, id);
    const auto entry = m_history.find(userId, id, versionId);
    if (!entry)
        throw HttpError(404, "Version not found");
    // The snapshot goes through the same checks as a client's patch. It holds the versioned
    // members alone, so the project, the completion and the rule stay as they are now.
    Json patch = task_record::checkPatch(entry->body);
    // The state before the restore is already the newest entry, so the history keeps it.
    Json updated = apply(userId, task, std::move(patch));
    tx.commit();
    return wire(userId, updated);
}

Json TaskService::tags(const std::string& userId, const std::string& id) {
    load(userId, id);
    return tagsOf(userId, id);
}

Json TaskService::setTags(const std::string& userId, const std::string& id, const Json& body) {
    const Json& ids = idList(body, "tag_ids", 1000);
    Transaction tx(m_ctx.db);
    load(userId, id);
    const EntityKind& tags = *findEntityKind("tags");
    Json kept = Json::array();
    std::set<std::string> seen;
    for (const auto& tag : ids) {
        const std::string tagId = tag;
        // The list sent replaces the old one. Repeats and tags the user does not have are dropped
        // without an error, and the order sent is kept.
        if (seen.insert(tagId).second && m_ctx.entities.find(userId, tags, tagId))
            kept.push_back(tagId);
    }
    m_ctx.db
        .prepare("INSERT INTO task_tags (user_id, task_id, tag_ids) VALUES (?, ?, ?) ON CONFLICT (user_id, task_id) "
                 "DO UPDATE SET tag_ids = excluded.tag_ids")
        .bind(1, userId)
        .bind(2, id)
        .bind(3, kept.dump())
        .run();
    // Tags sit outside the task record, so no entity update reports this change: without the entry
    // here the change log would not show it. The task's version stays the same.
    m_ctx.changes.append(userId, m_kind.name, id, ChangeLog::Op::Upsert, m_ctx.clock.nowMillis());
    tx.commit();
    return Json{{"task_id", id}, {"tag_ids", kept}};
}

} // namespace korvella::server
