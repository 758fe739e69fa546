#pragma once

#include "http_util.h"

#include <set>
#include <string>

namespace korvella::server {

struct EntityKind;
struct ServerContext;

// People and organizations behind their routes. Every answer is the whole record, every member present in the
// client's order; people read one by one or in the list carry `organization_name` after `organization_id`.
// The client sends every member on each update, absent values as null, so a null leaves the member alone and ""
// clears an optional text member, `organization_id` or `parent_organization_id`. Names are never blank. An
// organization is never placed under itself or under one below it, archived ones included. Each write is one
// transaction whose rows go to the change log under "people" or "organizations".
class PeopleService {
public:
    explicit PeopleService(ServerContext& context);

    // {"organizations": [...]} by creation; archived ones only when asked.
    Json listOrganizations(const std::string& userId, bool includeArchived);
    Json getOrganization(const std::string& userId, const std::string& id);
    // The client's id is kept; 409 when it is in use.
    Json createOrganization(const std::string& userId, Json body);
    // A stale `expected_version` is answered 409 with the current organization.
    Json updateOrganization(const std::string& userId, const std::string& id, Json body);
    Json setOrganizationArchived(const std::string& userId, const std::string& id, bool archived);
    // Its sub-organizations become top-level and its people belong to none; those writes are logged too.
    void removeOrganization(const std::string& userId, const std::string& id);

    // {"people": [...]} by creation, each with its organization's name.
    Json listPeople(const std::string& userId, bool includeArchived);
    Json getPerson(const std::string& userId, const std::string& id);
    Json createPerson(const std::string& userId, Json body);
    Json updatePerson(const std::string& userId, const std::string& id, Json body);
    Json setPersonArchived(const std::string& userId, const std::string& id, bool archived);
    void removePerson(const std::string& userId, const std::string& id);

private:
    Json loadOrganization(const std::string& userId, const std::string& id);
    Json loadPerson(const std::string& userId, const std::string& id);
    Json personWithOrganization(const std::string& userId, const Json& stored);
    // The client's members checked and turned into what the store keeps; `clears` names what "" removed.
    Json storedMembers(const std::string& userId, const EntityKind& kind, Json body, bool creating,
                       std::set<std::string>& clears);
    // 422 when `parentId` is `id` itself or lies below it.
    void refuseParentLoop(const std::string& userId, const std::string& id, const std::string& parentId);

    ServerContext& m_ctx;
    const EntityKind& m_people;
    const EntityKind& m_organizations;
};

} // namespace korvella::server
