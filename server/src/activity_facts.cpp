/*
 * Gathers a user's areas, projects, tasks, notes and goals into one snapshot, with times placed in
 * the user's zone, and caches it for the statistics. factsOf compares the cached entry with the
 * newest change-log cursor and the zone name, and calls load when either differs. load reads areas
 * before projects and projects before tasks and notes, since later records point at earlier ones
 * by index. m_mutex guards the entries and the zones; where the database lock is needed too, it is
 * taken first.
 */
#include "activity_facts.h"

#include "body_reader.h"
#include "calendar.h"
#include "database.h"
#include "flat_json_scan.h"
#include "user_store.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace korvella::server {
namespace {

constexpr std::int64_t kFactSecondsPerDay = 86'400;

// Text that is no readable time becomes kNoInstant, so one bad value counts as absent instead of
// failing the whole load.
std::int64_t factInstantOf(std::string_view text) {
    const auto parsed = parseIsoInstant(text);
    return parsed ? *parsed : kNoInstant;
}

std::int64_t factInstantColumn(const Statement& st, int column) {
    return st.isNull(column) ? kNoInstant : factInstantOf(st.text(column));
}

// JSON true reads as 1 through json_extract.
bool factTruthColumn(const Statement& st, int column) {
    return !st.isNull(column) && st.integer(column) != 0;
}

std::optional<std::string> factTextColumn(const Statement& st, int column) {
    return st.optionalText(column);
}

using IdIndex = std::map<std::string, int, std::less<>>;

// Position of a record in its facts list, or -1 when there is no id or it names a record that was
// not loaded, such as a deleted project.
int factIndexOf(const IdIndex& ids, const std::optional<std::string>& id) {
    if (!id)
        return -1;
    const auto it = ids.find(*id);
    return it == ids.end() ? -1 : it->second;
}

// The transparent comparator of IdIndex lets this look up a view without building a string for
// each task.
int factIndexOf(const IdIndex& ids, std::string_view id) {
    if (id.empty())
        return -1;
    const auto it = ids.find(id);
    return it == ids.end() ? -1 : it->second;
}

// The members of a stored task the statistics read. Texts are the raw characters between the quotes: the scan
// takes only texts without escapes (ids, times and priorities never have any) and leaves any other body to the
// full reader.
struct ScannedTask {
    // These views point into the scanned body or into readTaskBody's storage, so they are valid
    // only while that text lives unchanged.
    std::string_view completedAt, dueDate, projectId, areaId, priority, recurringParentId;
    bool hasDueTime = false;
};

// Reads the members a figure needs from the top level of a stored body. False for anything it does not read.
bool scanTaskBody(std::string_view text, ScannedTask& task) {
    // Returning false from the callback gives the body up, and load then turns to the full reader.
    return scanFlatJsonObject(text, [&task](const ScannedMember& member) {
        const std::string_view key = member.key;
        if (member.kind == ScannedMember::Kind::text) {
            std::string_view* target = key == "completed_at"          ? &task.completedAt
                                       : key == "due_date"            ? &task.dueDate
                                       : key == "project_id"          ? &task.projectId
                                       : key == "area_id"             ? &task.areaId
                                       : key == "priority"            ? &task.priority
                                       : key == "recurring_parent_id" ? &task.recurringParentId
                                                                      : nullptr;
            // An escape matters only in a member that is kept; a title with an escaped quote does
            // not force the slower reader.
            if (target) {
                if (member.escaped)
                    return false;
                *target = member.value;
            }
        } else if (member.kind != ScannedMember::Kind::nested) {
            if (key == "has_due_time")
                task.hasDueTime = member.value == "true";
            // A member written as null is as good as absent.
            else if (member.value == "null" && key == "recurring_parent_id")
                task.recurringParentId = {};
        }
        return true;
    });
}

// The same members read by the full reader, for a body the scan does not take; the texts live in `storage`.
bool readTaskBody(const nlohmann::ordered_json& body, std::array<std::string, 6>& storage, ScannedTask& task) {
    // A stored value that is not an object has no members to read, and load leaves such a row out.
    if (!body.is_object())
        return false;
    // Both arrays go by position: entry m of one belongs to entry m of the other and to
    // storage[m], so all three keep the same order and length.
    const char* const members[] = {"completed_at", "due_date", "project_id",
                                   "area_id",      "priority", "recurring_parent_id"};
    std::string_view* const targets[] = {&task.completedAt, &task.dueDate,  &task.projectId,
                                         &task.areaId,      &task.priority, &task.recurringParentId};
    for (std::size_t m = 0; m < storage.size(); ++m) {
        const auto it = body.find(members[m]);
        // A missing member or one that is no string becomes empty text, which load treats as
        // absent. The view is set after this assignment because the assignment may move the
        // characters.
        storage[m] = it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
        *targets[m] = storage[m];
    }
    const auto timed = body.find("has_due_time");
    task.hasDueTime = timed != body.end() && timed->is_boolean() && timed->get<bool>();
    return true;
}

} // namespace

// Splits an instant into the user's local day, hour and weekday. kNoInstant gives a default
// LocalInstant.
LocalInstant ActivityFacts::local(std::int64_t millis) const {
    LocalInstant out;
    if (millis == kNoInstant)
        return out;
    out.millis = millis;
    // Rounds down, not towards zero, so times before 1970 land on the right day: in UTC, -1 ms is
    // second -1, day -1, hour 23.
    const std::int64_t localSeconds = zone.toLocal(floorDiv(millis, 1000));
    out.day = floorDiv(localSeconds, kFactSecondsPerDay);
    out.hour = static_cast<int>((localSeconds - out.day * kFactSecondsPerDay) / 3600);
    // Shifts weekdayOf's numbering by one place, so that its 6 becomes 0.
    out.weekday = (weekdayOf(out.day) + 1) % 7;
    return out;
}

// The way back from a local day number to UTC milliseconds: two hours ahead of UTC, day 1 starts
// at second 79200, which gives 79200000.
std::int64_t ActivityFacts::midnightOf(std::int64_t day) const {
    return zone.toUtc(day * kFactSecondsPerDay) * 1000;
}

// The user is looked up before m_mutex is taken, which keeps database work outside it. The zone is
// returned by value because the cached one may be touched only under the mutex.
TimeZone ActivityFactsCache::zoneOf(const std::string& userId) {
    const auto user = m_users.findById(userId);
    std::lock_guard lock(m_mutex);
    return zoneNamed(user ? user->timezone : "UTC");
}

// The caller must hold m_mutex. The zone is loaded before the insertion, so a load that throws
// stores nothing.
const TimeZone& ActivityFactsCache::zoneNamed(const std::string& name) {
    auto it = m_zones.find(name);
    if (it == m_zones.end())
        it = m_zones.emplace(name, TimeZone::load(name)).first;
    return it->second;
}

// Snapshots already handed out stay valid through their shared pointers, and the loaded zones are
// kept, as they do not depend on user data.
void ActivityFactsCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::shared_ptr<const ActivityFacts> ActivityFactsCache::factsOf(const std::string& userId) {
    // Held to the end, so that the head and the rows read after it belong together.
    auto guard = m_db.lock();
    const auto user = m_users.findById(userId);
    const std::string zoneName = user ? user->timezone : "UTC";
    // A user without log rows gets head 0, which is cached like any other.
    auto last = m_db.prepare("SELECT COALESCE(MAX(cursor), 0) FROM change_log WHERE user_id = ?");
    last.bind(1, userId);
    const std::int64_t head = last.step() ? last.integer(0) : 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(userId);
        // The zone name is compared as well, since a new zone moves instants to other days. An
        // entry with head 41 no longer matches once a write has logged cursor 42.
        if (it != m_entries.end() && it->second.head == head && it->second.facts->zoneName == zoneName)
            return it->second.facts;
    }
    // The block above has released m_mutex, which load takes itself.
    auto facts = load(userId, zoneName);
    // Rows of a transaction still open may yet be rolled back, and the log's head with them: such facts are kept
    // only once it commits. A later write of the same transaction moves the head, so they are then read again.
    if (m_db.inTransaction()) {
        // The head is captured with the facts, so the entry is filed under the state it was read
        // from, not the one found at commit.
        m_db.afterCommit([this, userId, head, facts] {
            std::lock_guard lock(m_mutex);
            m_entries[userId] = Entry{head, facts};
        });
        return facts;
    }
    std::lock_guard lock(m_mutex);
    m_entries[userId] = Entry{head, facts};
    return facts;
}

// Runs under the database lock that factsOf holds, and with m_mutex free.
std::shared_ptr<const ActivityFacts> ActivityFactsCache::load(const std::string& userId, const std::string& zoneName) {
    auto facts = std::make_shared<ActivityFacts>();
    facts->zoneName = zoneName;
    {
        std::lock_guard lock(m_mutex);
        facts->zone = zoneNamed(zoneName);
    }
    // Days with a write, each as often as written; sorted and made unique at the end.
    std::vector<std::int64_t> written;
    written.reserve(65536);
    // For times that may also be the user's first record: marks the day as active and keeps the
    // earliest instant.
    const auto note = [&](const LocalInstant& at) {
        if (at.present()) {
            written.push_back(at.day);
            facts->firstRecordMillis =
                facts->firstRecordMillis == kNoInstant ? at.millis : std::min(facts->firstRecordMillis, at.millis);
        }
    };
    // Marks the day as active but leaves firstRecordMillis alone.
    const auto noteWrite = [&](const LocalInstant& at) {
        if (at.present())
            written.push_back(at.day);
    };

    IdIndex areaIds;
    // Rows whose body servable_json refuses are left out. The id breaks ties between equal
    // creation times, so the order, and with it each index, is settled.
    auto areas = m_db.prepare(
        "SELECT id, created_at, updated_at, json_extract(servable_json(body), '$.name'), "
        "json_extract(servable_json(body), '$.color'), json_extract(servable_json(body), '$.icon'), "
        "json_extract(servable_json(body), '$.archived'), json_extract(servable_json(body), '$.archived_at') "
        "FROM entities WHERE user_id = ? AND kind = 'areas' AND deleted = 0 AND servable_json(body) IS NOT NULL "
        "ORDER BY created_at, id");
    areas.bind(1, userId);
    while (areas.step()) {
        AreaFact area;
        area.id = areas.text(0);
        area.created = facts->local(areas.integer(1));
        area.updated = facts->local(areas.integer(2));
        area.name = areas.text(3);
        area.color = factTextColumn(areas, 4);
        area.icon = factTextColumn(areas, 5);
        // Either mark is enough: a true flag, or any archived_at that is not null.
        area.archived = factTruthColumn(areas, 6) || !areas.isNull(7);
        noteWrite(area.created);
        noteWrite(area.updated);
        // The size before the push is the position the area is about to take: 0 for the first.
        areaIds.emplace(area.id, static_cast<int>(facts->areas.size()));
        facts->areas.push_back(std::move(area));
    }

    IdIndex projectIds;
    auto projects = m_db.prepare(
        "SELECT id, created_at, updated_at, json_extract(servable_json(body), '$.name'), "
        "json_extract(servable_json(body), '$.area_id'), json_extract(servable_json(body), '$.archived'), "
        "json_extract(servable_json(body), '$.archived_at') FROM entities WHERE user_id = ? AND kind = 'projects' "
        "AND deleted = 0 AND servable_json(body) IS NOT NULL ORDER BY created_at, id");
    projects.bind(1, userId);
    while (projects.step()) {
        ProjectFact project;
        project.id = projects.text(0);
        project.created = facts->local(projects.integer(1));
        project.updated = facts->local(projects.integer(2));
        project.name = projects.text(3);
        // A project whose area is deleted or was not loaded gets -1, the same as one without an
        // area.
        project.area = factIndexOf(areaIds, factTextColumn(projects, 4));
        project.archived = factTruthColumn(projects, 5) || !projects.isNull(6);
        noteWrite(project.created);
        noteWrite(project.updated);
        projectIds.emplace(project.id, static_cast<int>(facts->projects.size()));
        facts->projects.push_back(std::move(project));
    }
    // A record's own area wins; otherwise it takes its project's. A task without an area, in a
    // project whose area is 1, counts under area 1, and one with neither gets -1.
    const auto areaOf = [&](int ownArea, int project) {
        if (ownArea >= 0)
            return ownArea;
        return project >= 0 ? facts->projects[static_cast<std::size_t>(project)].area : -1;
    };

    // The body is fetched whole and scanned here, instead of through json_extract as for the other
    // kinds.
    auto tasks = m_db.prepare(
        "SELECT created_at, updated_at, body FROM entities WHERE user_id = ? AND kind = 'tasks' AND deleted = 0");
    tasks.bind(1, userId);
    std::array<std::string, 6> storage;
    facts->tasks.reserve(1024);
    while (tasks.step()) {
        // Must outlive `scanned`, whose views point into it.
        const std::string body = tasks.text(2);
        ScannedTask scanned;
        if (!scanTaskBody(body, scanned)) {
            // A record nested past the limit is not served (the start-up log names it).
            const auto parsed = readStoredJson(body);
            // `scanned` is reset first, because a scan that gave up halfway may already have
            // filled some members.
            if (!parsed || !readTaskBody(*parsed, storage, scanned = ScannedTask{}))
                continue;
        }
        TaskFact task;
        task.created = facts->local(tasks.integer(0));
        task.updated = facts->local(tasks.integer(1));
        task.completed = facts->local(scanned.completedAt.empty() ? kNoInstant : factInstantOf(scanned.completedAt));
        const std::int64_t due = scanned.dueDate.empty() ? kNoInstant : factInstantOf(scanned.dueDate);
        task.hasDue = due != kNoInstant;
        // onTime keeps its default for a task without a due date or not yet completed. An all-day
        // task due on 5 March and completed at 23:30 local time that day is on time, even where
        // UTC already shows 6 March.
        if (task.hasDue && task.completed.present()) {
            // An all-day date is the UTC midnight of its calendar day; it is due until that day ends locally.
            task.onTime = scanned.hasDueTime ? task.completed.millis <= due : task.completed.day <= dayOfMillis(due);
        }
        task.project = factIndexOf(projectIds, scanned.projectId);
        // The project has to be resolved before this line, as it supplies the area when the task
        // has none.
        task.area = areaOf(factIndexOf(areaIds, scanned.areaId), task.project);
        task.highPriority = scanned.priority == "high";
        task.instance = !scanned.recurringParentId.empty();
        // Creation and completion can both set the first record; an update marks just its day.
        note(task.created);
        noteWrite(task.updated);
        note(task.completed);
        if (task.completed.present())
            ++facts->completionsByDay[task.completed.day];
        facts->tasks.push_back(task);
    }

    auto notes = m_db.prepare(
        "SELECT created_at, updated_at, json_extract(servable_json(body), '$.project_id'), "
        "json_extract(servable_json(body), '$.area_id'), json_extract(servable_json(body), '$.is_scratch_pad') "
        "FROM entities WHERE user_id = ? AND kind = 'notes' AND deleted = 0 AND servable_json(body) IS NOT NULL");
    notes.bind(1, userId);
    while (notes.step()) {
        NoteFact noteFact;
        noteFact.created = facts->local(notes.integer(0));
        noteFact.updated = facts->local(notes.integer(1));
        // Comes before the scratch pad test, so writing in the scratch pad makes the day active
        // although the pad is not listed and its creation does not count.
        noteWrite(noteFact.updated);
        // The scratch pad is one standing note, not a note the user made.
        if (factTruthColumn(notes, 4))
            continue;
        noteFact.project = factIndexOf(projectIds, factTextColumn(notes, 2));
        noteFact.area = areaOf(factIndexOf(areaIds, factTextColumn(notes, 3)), noteFact.project);
        note(noteFact.created);
        facts->notes.push_back(noteFact);
    }

    auto goals = m_db.prepare("SELECT created_at, updated_at, json_extract(servable_json(body), '$.completed_at') "
                              "FROM entities WHERE user_id = ? AND kind = 'goals' AND deleted = 0 AND "
                              "servable_json(body) IS NOT NULL");
    goals.bind(1, userId);
    while (goals.step()) {
        GoalFact goal;
        goal.created = facts->local(goals.integer(0));
        goal.updated = facts->local(goals.integer(1));
        // The completion time is kept in the fact but does not itself mark a day as active; the
        // creation and update times do that.
        goal.completed = facts->local(factInstantColumn(goals, 2));
        noteWrite(goal.created);
        noteWrite(goal.updated);
        facts->goals.push_back(goal);
    }
    // std::unique drops only neighbouring repeats, so the sort must come first: 5, 3, 5 becomes 3,
    // 5.
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    facts->activeDays = std::move(written);
    return facts;
}

} // namespace korvella::server
