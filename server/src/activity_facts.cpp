#include "activity_facts.h"

#include "calendar.h"
#include "database.h"
#include "user_store.h"

#include <algorithm>
#include <set>

namespace korvella::server {
namespace {

constexpr std::int64_t kFactSecondsPerDay = 86'400;

std::int64_t factInstantColumn(const Statement& st, int column) {
    if (st.isNull(column))
        return kNoInstant;
    const auto parsed = parseIsoInstant(st.text(column));
    return parsed ? *parsed : kNoInstant;
}

// JSON true reads as 1 through json_extract.
bool factTruthColumn(const Statement& st, int column) {
    return !st.isNull(column) && st.integer(column) != 0;
}

std::optional<std::string> factTextColumn(const Statement& st, int column) {
    return st.optionalText(column);
}

int factIndexOf(const std::unordered_map<std::string, int>& ids, const std::optional<std::string>& id) {
    if (!id)
        return -1;
    const auto it = ids.find(*id);
    return it == ids.end() ? -1 : it->second;
}

} // namespace

LocalInstant ActivityFacts::local(std::int64_t millis) const {
    LocalInstant out;
    if (millis == kNoInstant)
        return out;
    out.millis = millis;
    const std::int64_t localSeconds = zone.toLocal(floorDiv(millis, 1000));
    out.day = floorDiv(localSeconds, kFactSecondsPerDay);
    out.hour = static_cast<int>((localSeconds - out.day * kFactSecondsPerDay) / 3600);
    out.weekday = (weekdayOf(out.day) + 1) % 7;
    return out;
}

std::int64_t ActivityFacts::midnightOf(std::int64_t day) const {
    return zone.toUtc(day * kFactSecondsPerDay) * 1000;
}

TimeZone ActivityFactsCache::zoneOf(const std::string& userId) {
    const auto user = m_users.findById(userId);
    std::lock_guard lock(m_mutex);
    return zoneNamed(user ? user->timezone : "UTC");
}

const TimeZone& ActivityFactsCache::zoneNamed(const std::string& name) {
    auto it = m_zones.find(name);
    if (it == m_zones.end())
        it = m_zones.emplace(name, TimeZone::load(name)).first;
    return it->second;
}

void ActivityFactsCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::shared_ptr<const ActivityFacts> ActivityFactsCache::factsOf(const std::string& userId) {
    auto guard = m_db.lock();
    const auto user = m_users.findById(userId);
    const std::string zoneName = user ? user->timezone : "UTC";
    auto last = m_db.prepare("SELECT COALESCE(MAX(cursor), 0) FROM change_log WHERE user_id = ?");
    last.bind(1, userId);
    const std::int64_t head = last.step() ? last.integer(0) : 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(userId);
        if (it != m_entries.end() && it->second.head == head && it->second.facts->zoneName == zoneName)
            return it->second.facts;
    }
    auto facts = load(userId, zoneName);
    // Rows of a transaction still open may yet be rolled back, and the log's head with them.
    if (m_db.inTransaction())
        return facts;
    std::lock_guard lock(m_mutex);
    m_entries[userId] = Entry{head, facts};
    return facts;
}

std::shared_ptr<const ActivityFacts> ActivityFactsCache::load(const std::string& userId, const std::string& zoneName) {
    auto facts = std::make_shared<ActivityFacts>();
    facts->zoneName = zoneName;
    {
        std::lock_guard lock(m_mutex);
        facts->zone = zoneNamed(zoneName);
    }
    std::set<std::int64_t> written;
    const auto note = [&](const LocalInstant& at) {
        if (at.present()) {
            written.insert(at.day);
            facts->firstRecordMillis =
                facts->firstRecordMillis == kNoInstant ? at.millis : std::min(facts->firstRecordMillis, at.millis);
        }
    };
    const auto noteWrite = [&](const LocalInstant& at) {
        if (at.present())
            written.insert(at.day);
    };

    std::unordered_map<std::string, int> areaIds;
    auto areas = m_db.prepare(
        "SELECT id, created_at, updated_at, json_extract(body, '$.name'), json_extract(body, '$.color'), "
        "json_extract(body, '$.icon'), json_extract(body, '$.archived'), json_extract(body, '$.archived_at') "
        "FROM entities WHERE user_id = ? AND kind = 'areas' AND deleted = 0 ORDER BY created_at, id");
    areas.bind(1, userId);
    while (areas.step()) {
        AreaFact area;
        area.id = areas.text(0);
        area.created = facts->local(areas.integer(1));
        area.updated = facts->local(areas.integer(2));
        area.name = areas.text(3);
        area.color = factTextColumn(areas, 4);
        area.icon = factTextColumn(areas, 5);
        area.archived = factTruthColumn(areas, 6) || !areas.isNull(7);
        noteWrite(area.created);
        noteWrite(area.updated);
        areaIds.emplace(area.id, static_cast<int>(facts->areas.size()));
        facts->areas.push_back(std::move(area));
    }

    std::unordered_map<std::string, int> projectIds;
    auto projects = m_db.prepare(
        "SELECT id, created_at, updated_at, json_extract(body, '$.name'), json_extract(body, '$.area_id'), "
        "json_extract(body, '$.archived'), json_extract(body, '$.archived_at') "
        "FROM entities WHERE user_id = ? AND kind = 'projects' AND deleted = 0 ORDER BY created_at, id");
    projects.bind(1, userId);
    while (projects.step()) {
        ProjectFact project;
        project.id = projects.text(0);
        project.created = facts->local(projects.integer(1));
        project.updated = facts->local(projects.integer(2));
        project.name = projects.text(3);
        project.area = factIndexOf(areaIds, factTextColumn(projects, 4));
        project.archived = factTruthColumn(projects, 5) || !projects.isNull(6);
        noteWrite(project.created);
        noteWrite(project.updated);
        projectIds.emplace(project.id, static_cast<int>(facts->projects.size()));
        facts->projects.push_back(std::move(project));
    }
    const auto areaOf = [&](int ownArea, int project) {
        if (ownArea >= 0)
            return ownArea;
        return project >= 0 ? facts->projects[static_cast<std::size_t>(project)].area : -1;
    };

    auto tasks = m_db.prepare(
        "SELECT created_at, updated_at, json_extract(body, '$.completed_at'), json_extract(body, '$.due_date'), "
        "json_extract(body, '$.has_due_time'), json_extract(body, '$.project_id'), json_extract(body, '$.area_id'), "
        "json_extract(body, '$.priority'), json_extract(body, '$.recurring_parent_id') "
        "FROM entities WHERE user_id = ? AND kind = 'tasks' AND deleted = 0");
    tasks.bind(1, userId);
    while (tasks.step()) {
        TaskFact task;
        task.created = facts->local(tasks.integer(0));
        task.updated = facts->local(tasks.integer(1));
        task.completed = facts->local(factInstantColumn(tasks, 2));
        const std::int64_t due = factInstantColumn(tasks, 3);
        const bool timed = factTruthColumn(tasks, 4);
        task.hasDue = due != kNoInstant;
        if (task.hasDue && task.completed.present()) {
            // An all-day date is the UTC midnight of its calendar day; it is due until that day ends locally.
            task.onTime = timed ? task.completed.millis <= due : task.completed.day <= dayOfMillis(due);
        }
        task.project = factIndexOf(projectIds, factTextColumn(tasks, 5));
        task.area = areaOf(factIndexOf(areaIds, factTextColumn(tasks, 6)), task.project);
        task.highPriority = factTextColumn(tasks, 7) == std::optional<std::string>("high");
        task.instance = !tasks.isNull(8);
        note(task.created);
        noteWrite(task.updated);
        note(task.completed);
        if (task.completed.present())
            ++facts->completionsByDay[task.completed.day];
        facts->tasks.push_back(task);
    }

    auto notes = m_db.prepare(
        "SELECT created_at, updated_at, json_extract(body, '$.project_id'), json_extract(body, '$.area_id'), "
        "json_extract(body, '$.is_scratch_pad') FROM entities WHERE user_id = ? AND kind = 'notes' AND deleted = 0");
    notes.bind(1, userId);
    while (notes.step()) {
        NoteFact noteFact;
        noteFact.created = facts->local(notes.integer(0));
        noteFact.updated = facts->local(notes.integer(1));
        noteWrite(noteFact.updated);
        // The scratch pad is one standing note, not a note the user made.
        if (factTruthColumn(notes, 4))
            continue;
        noteFact.project = factIndexOf(projectIds, factTextColumn(notes, 2));
        noteFact.area = areaOf(factIndexOf(areaIds, factTextColumn(notes, 3)), noteFact.project);
        note(noteFact.created);
        facts->notes.push_back(noteFact);
    }

    auto goals = m_db.prepare("SELECT created_at, updated_at, json_extract(body, '$.completed_at') FROM entities "
                              "WHERE user_id = ? AND kind = 'goals' AND deleted = 0");
    goals.bind(1, userId);
    while (goals.step()) {
        GoalFact goal;
        goal.created = facts->local(goals.integer(0));
        goal.updated = facts->local(goals.integer(1));
        goal.completed = facts->local(factInstantColumn(goals, 2));
        noteWrite(goal.created);
        noteWrite(goal.updated);
        facts->goals.push_back(goal);
    }
    facts->activeDays.assign(written.begin(), written.end());
    return facts;
}

} // namespace korvella::server
