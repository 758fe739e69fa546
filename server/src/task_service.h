#pragma once

#include "entity_store.h"
#include "gamification.h"
#include "http_util.h"
#include "time_zone.h"
#include "version_history.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// The task operations behind the task routes: every read and write scoped to one user, each write one
// transaction that also feeds the change log (and so the realtime streams) and the task's version history.
class TaskService {
public:
    explicit TaskService(ServerContext& context);

    struct ListQuery {
        std::string status = "all"; // active, completed, all
        std::string sort;           // empty: sort_order for open tasks, completed_at for completed ones
        std::string order;          // asc, desc; empty: the sort's natural order
        std::int64_t offset = 0;
        std::int64_t limit = 10000;
        std::optional<std::int64_t> completedBefore;
        std::optional<std::string> projectId;
        std::optional<std::string> parentId;
        std::optional<std::string> areaId;
        std::optional<std::string> sectionId;
    };

    // {"tasks", "total" (every match), "has_more"}.
    Json list(const std::string& userId, const ListQuery& query);
    // The same answer as JSON text, written one task at a time, so no tree of the whole page is held at once.
    std::string listText(const std::string& userId, const ListQuery& query);
    // {"completed", "total"} of the user's tasks, narrowed by project and/or parent.
    Json count(const std::string& userId, const std::optional<std::string>& projectId,
               const std::optional<std::string>& parentId);
    Json get(const std::string& userId, const std::string& id);
    Json create(const std::string& userId, Json body);
    // `expected_version` in the body guards against a stale editor (409 with the current task).
    Json update(const std::string& userId, const std::string& id, Json body);
    // Open subtasks of a deleted task become top-level tasks.
    void remove(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    Json duplicate(const std::string& userId, const std::string& id, Json body);

    // The completion answer: {"task", "completed_instance", "gamification", "has_incomplete_subtasks",
    // "transitioned"}. A recurring task advances to its next occurrence; `expectedDue` names the occurrence the
    // caller saw, and another one is answered 409 with the current task (so one tap never advances twice).
    Json complete(const std::string& userId, const std::string& id, const std::optional<std::int64_t>& expectedDue);
    // A completed task opens again; the series' last done occurrence instead takes its series back to it (the
    // occurrence is deleted and the series answered, as un-advance does).
    Json uncomplete(const std::string& userId, const std::string& id);
    Json skip(const std::string& userId, const std::string& id);
    // Back to the occurrence before the last completion or skip; that completion's instance is deleted.
    Json unAdvance(const std::string& userId, const std::string& id);
    Json setRecurrence(const std::string& userId, const std::string& id, const Json& body);
    Json clearRecurrence(const std::string& userId, const std::string& id);
    // Positions become sort orders 0, 1, 2 ...; with `project_id` (null: the Inbox) the tasks move there,
    // out of their area, and out of their section when the project changes. Ids not the user's are skipped.
    Json reorder(const std::string& userId, const Json& body);

    Json versions(const std::string& userId, const std::string& id);
    Json version(const std::string& userId, const std::string& id, const std::string& versionId);
    Json restoreVersion(const std::string& userId, const std::string& id, const std::string& versionId);

    // The task's tag ids as stored, in order; 404 for a task that is not the user's.
    Json tags(const std::string& userId, const std::string& id);
    // Replaces the task's tag set; ids that are not the user's tags are left out. Answers the stored set.
    Json setTags(const std::string& userId, const std::string& id, const Json& body);

private:
    // One page of a list: the stored records in list order, with what the answer says around them.
    struct ListPage {
        std::vector<Json> records;
        std::int64_t total = 0;
        bool hasMore = false;
        std::map<std::string, Json> tags;
        // The record's tag ids, an empty list when it has none.
        const Json& tagsOf(const Json& record) const;
    };
    ListPage listPage(const std::string& userId, const ListQuery& query);
    Json load(const std::string& userId, const std::string& id);
    // The id of the series whose last step completed this occurrence, if it is one.
    std::optional<std::string> seriesDoneAt(const std::string& userId, const Json& instance);
    Json wire(const std::string& userId, const Json& stored);
    Json tagsOf(const std::string& userId, const std::string& id);
    // The user's live tasks whose parent is the task, in the store's order (creation, then id).
    std::vector<Json> subtasksOf(const std::string& userId, const std::string& id);
    std::map<std::string, Json> allTags(const std::string& userId);
    // Applies a checked patch with the project/area/section rules and, unless told not to, notes a version
    // when content changed.
    Json apply(const std::string& userId, const Json& current, Json patch, bool noteContent = true,
               EntityStore::Version version = EntityStore::Version::next);
    Json insert(const std::string& userId, Json body);
    void noteVersion(const std::string& userId, const Json& stored);
    void placeConsistently(const std::string& userId, const Json& current, Json& patch);
    Json advance(const std::string& userId, const Json& task, const char* kind);
    const TimeZone& zoneOf(const std::string& userId);
    // The UTC midnight of the calendar day an all-day date or a deadline names.
    std::int64_t dayOf(const std::string& userId, std::int64_t instant);

    ServerContext& m_ctx;
    const EntityKind& m_kind;
    VersionHistory m_history;
    Gamification m_gamification;
    std::mutex m_zonesMutex;
    std::map<std::string, TimeZone> m_zones;
};

} // namespace korvella::server
