#pragma once

#include "entity_store.h"
#include "http_util.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// Areas, projects and sections behind their routes. Every answer that reads one is the whole record, every
// member present in one order; updates read a JSON null as "leave unchanged" (the client sends every member
// of its update, absent ones as null) and an empty `color` as "no colour". Each write is one transaction
// whose changed rows, cascades included, go to the change log under their own kind.
class ProjectService {
public:
    explicit ProjectService(ServerContext& context);

    // The sidebar tree: unarchived areas, each with its unarchived top-level projects, each of those with its
    // unarchived sub-projects as whole records (a sub-project sits under its parent whatever its area).
    Json areasWithProjects(const std::string& userId);
    Json listAreas(const std::string& userId);
    Json getArea(const std::string& userId, const std::string& id);
    Json createArea(const std::string& userId, Json body);
    Json updateArea(const std::string& userId, const std::string& id, Json body);
    // Takes the area's projects with everything they hold; its notes and the tasks filed in it directly go to
    // the Inbox.
    void removeArea(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    // {"area_ids": the whole order applied}.
    Json reorderAreas(const std::string& userId, const Json& body);

    Json listProjects(const std::string& userId, bool includeArchived);
    Json getProject(const std::string& userId, const std::string& id);
    Json createProject(const std::string& userId, Json body);
    // A stale `expected_version` is answered 409 with the current project.
    Json updateProject(const std::string& userId, const std::string& id, Json body);
    // Takes the project's sub-projects, sections and tasks; its notes go to the Inbox.
    void removeProject(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    // {"project_ids": the whole order applied, group by group}.
    Json reorderProjects(const std::string& userId, const Json& body);

    // Every section of the user, or of one project.
    Json listSections(const std::string& userId, const std::optional<std::string>& projectId);
    Json getSection(const std::string& userId, const std::string& id);
    Json createSection(const std::string& userId, Json body);
    Json updateSection(const std::string& userId, const std::string& id, Json body);
    // Its tasks stay in the project without a section.
    void removeSection(const std::string& userId, const std::string& id, std::optional<std::int64_t> expectedVersion);
    // {"section_ids": the whole order applied}.
    Json reorderSections(const std::string& userId, const Json& body);

private:
    Json load(const std::string& userId, const EntityKind& kind, const std::string& id, const char* label);
    // The client's members turned into a store patch over `current`: nulls dropped, "" colour and `archived`
    // turned into their stored form, references checked, members that would not change left out.
    Json patchFrom(const std::string& userId, const EntityKind& kind, const Json& current, Json body,
                   std::set<std::string>& clears);
    Json write(const std::string& userId, const EntityKind& kind, const Json& current, Json patch,
               const std::set<std::string>& clears);
    void checkVersion(const Json& current, std::optional<std::int64_t> expected, const EntityKind& kind);
    void checkNoCycle(const std::string& userId, const std::string& id, const Json& parent);
    std::int64_t nextPosition(const std::vector<Json>& siblings);
    // Gives `listed` positions 0, 1, 2 … in their order, then the rest of `group` after them in its current
    // order. The versions stay: the answer carries no records for the client to adopt.
    void renumber(const std::string& userId, const EntityKind& kind, const std::vector<Json>& group,
                  const std::vector<std::string>& listed, Json& applied);
    // Removes the projects and their sections and tasks; notes in them (and, with `areaGone`, the notes and
    // tasks of that area) go to the Inbox; surviving rows that named a removed one let go of it.
    void removeProjects(const std::string& userId, const std::set<std::string>& doomed,
                        const std::optional<std::string>& areaGone);

    ServerContext& m_ctx;
    const EntityKind& m_areas;
    const EntityKind& m_projects;
    const EntityKind& m_sections;
    const EntityKind& m_tasks;
    const EntityKind& m_notes;
};

} // namespace korvella::server
