/*
 * Serves people and organizations by checking client JSON, storing it through the shared entity
 * store and shaping the stored records into answers. A write opens a transaction, loads the
 * current record where there is one, passes client members through storedMembers and commits last,
 * so an exception on the way leaves before the commit. The `clears` set travels beside the patch
 * and tells the store which nulls are meant to empty a member. People refer to organizations by
 * id, and organizations to a parent organization, so removing an organization first detaches what
 * points at it.
 */
#include "people_service.h"

#include "database.h"
#include "entity_kinds.h"
#include "entity_store.h"
#include "server_context.h"

#include <map>
#include <utility>

namespace korvella::server {
namespace {

// Members the user fills in and may empty again; "" is the client's way to say "remove".
const char* const kPeopleClearedByEmpty[] = {
    "email",    "phone", "avatar_url", "organization_id",       "role", "notes", "domain",
    "logo_url", "color", "icon",       "parent_organization_id"};

// A member that is missing, null or of another type comes out as null, which lets the answers
// carry every member whatever the stored record holds.
Json peopleTextOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? *it : Json();
}

// Flattens "no text" to an empty string, so ids can be compared or looked up without a null check
// first.
std::string peopleText(const Json& record, const char* member) {
    const Json text = peopleTextOrNull(record, member);
    return text.is_string() ? text.get<std::string>() : std::string();
}

// For "  Ann \n" the first kept index is 2 and the last is 4, so three characters are copied. A
// text of nothing but white space returns early, because substr would throw when started at npos.
std::string peopleTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The member name goes into the details as well as the message, so a client can tell which field
// was refused without parsing the sentence.
HttpError peopleMemberError(int status, const std::string& member, const char* what) {
    return HttpError(status, member + " must be " + what, Json{{"member", member}});
}

// The members read with at() must exist in the stored record, since at() throws when they don't;
// the others fall back to null or, for `name`, to "".
Json organizationWire(const Json& stored) {
    return Json{{"id", stored.at("id")},
                {"name", peopleText(stored, "name")},
                {"domain", peopleTextOrNull(stored, "domain")},
                {"logo_url", peopleTextOrNull(stored, "logo_url")},
                {"color", peopleTextOrNull(stored, "color")},
                {"icon", peopleTextOrNull(stored, "icon")},
                {"notes", peopleTextOrNull(stored, "notes")},
                {"parent_organization_id", peopleTextOrNull(stored, "parent_organization_id")},
                {"created_at", stored.at("created_at")},
                {"updated_at", stored.at("updated_at")},
                {"archived_at", peopleTextOrNull(stored, "archived_at")},
                {"version", stored.at("version")}};
}

// The person as writes answer it; `organizationName` (when given) follows `organization_id`, as reads answer it.
Json personWire(const Json& stored, const Json* organizationName = nullptr) {
    Json wire{{"id", stored.at("id")},
              {"name", peopleText(stored, "name")},
              {"email", peopleTextOrNull(stored, "email")},
              {"phone", peopleTextOrNull(stored, "phone")},
              {"avatar_url", peopleTextOrNull(stored, "avatar_url")},
              {"organization_id", peopleTextOrNull(stored, "organization_id")}};
    // A null pointer leaves the member out, while a pointer to a JSON null writes
    // `organization_name` as null. That keeps "not asked for" apart from "has no organization".
    if (organizationName)
        wire["organization_name"] = *organizationName;
    wire["role"] = peopleTextOrNull(stored, "role");
    wire["notes"] = peopleTextOrNull(stored, "notes");
    wire["created_at"] = stored.at("created_at");
    wire["updated_at"] = stored.at("updated_at");
    wire["archived_at"] = peopleTextOrNull(stored, "archived_at");
    wire["version"] = stored.at("version");
    return wire;
}

// The time stamp is the only archive mark: a string in `archived_at` means archived, anything else
// means active.
bool peopleIsArchived(const Json& stored) {
    return peopleTextOrNull(stored, "archived_at").is_string();
}

// Carries the current record in its answer form, so the client can compare it with its own copy
// without another read.
HttpError peopleStale(Json current) {
    return HttpError(409, "This record has changed since it was read", Json{{"current", std::move(current)}});
}

} // namespace

// Both kinds must be known to findEntityKind, because the results are dereferenced here and kept
// as references for the life of the service.
PeopleService::PeopleService(ServerContext& context)
    : m_ctx(context)
    , m_people(*findEntityKind("people"))
    , m_organizations(*findEntityKind("organizations")) {}

Json PeopleService::loadOrganization(const std::string& userId, const std::string& id) {
    // Another user's organization answers the same as none at all.
    auto record = EntityStore::isValidId(id) ? m_ctx.entities.find(userId, m_organizations, id) : std::nullopt;
    if (!record)
        throw HttpError(404, "Organization not found");
    return std::move(*record);
}

// An id that fails isValidId never reaches the store and ends in the same 404 as an unknown one.
Json PeopleService::loadPerson(const std::string& userId, const std::string& id) {
    auto record = EntityStore::isValidId(id) ? m_ctx.entities.find(userId, m_people, id) : std::nullopt;
    if (!record)
        throw HttpError(404, "Person not found");
    return std::move(*record);
}

// The name stays null when the person has no organization or when the id no longer finds one;
// neither case is an error for the reader.
Json PeopleService::personWithOrganization(const std::string& userId, const Json& stored) {
    Json name;
    if (const Json organizationId = peopleTextOrNull(stored, "organization_id"); organizationId.is_string())
        if (const auto organization = m_ctx.entities.find(userId, m_organizations, organizationId.get<std::string>()))
            name = peopleTextOrNull(*organization, "name");
    return personWire(stored, &name);
}

// Shared by creates and updates of both kinds. The steps build on each other: empty texts become
// null first, then the members are checked, the name is trimmed and the references are resolved
// last.
Json PeopleService::storedMembers(const std::string& userId, const EntityKind& kind, Json body, bool creating,
                                  std::set<std::string>& clears) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Archiving goes through its own routes, which stamp the server's time.
    if (body.contains("archived_at"))
        throw peopleMemberError(400, "archived_at", "left out: archive and unarchive set it");
    // One list serves both kinds, as members missing from the body are skipped. The null alone
    // would read as "leave it", so the name also goes into `clears`. `name` is not in the list, so
    // an empty one reaches the blank check below.
    for (const char* member : kPeopleClearedByEmpty)
        if (const auto it = body.find(member); it != body.end() && it->is_string() && it->get<std::string>().empty()) {
            *it = nullptr;
            clears.insert(member);
        }
    EntityStore::checkClientMembers(kind, body);
    const auto name = body.find("name");
    // A create must bring a name, while an update may leave it out or send null to keep the old
    // one.
    if (creating || (name != body.end() && !name->is_null())) {
        const std::string trimmed =
            name != body.end() && name->is_string() ? peopleTrimmed(name->get<std::string>()) : std::string();
        // A missing name gives an empty `trimmed` and throws here, so the assignment after it
        // never goes through an end iterator.
        if (trimmed.empty())
            throw peopleMemberError(400, "name", "a text that is not blank");
        *name = trimmed;
    }
    // An organization the user never had is refused like every unknown reference; one deleted since is dropped,
    // so a write queued before the delete still lands.
    const auto cleared = m_ctx.entities.resolveReferences(userId, kind, body);
    // A reference dropped by the store must be emptied like one the client cleared with "", so
    // both kinds of member end up in the same set.
    clears.insert(cleared.begin(), cleared.end());
    return body;
}

// Climbs from the proposed parent to the top and refuses if it meets `id`. With A under B and B
// under C, putting C under A visits A, B and then C, which is `id`, so the answer is 422.
void PeopleService::refuseParentLoop(const std::string& userId, const std::string& id, const std::string& parentId) {
    // Archived organizations count: unarchiving one must not close a loop that hides them all.
    std::set<std::string> seen;
    // `seen` ends the climb if the stored parents already form a circle that doesn't contain `id`;
    // without it the loop would not finish.
    for (std::string at = parentId; !at.empty() && seen.insert(at).second;) {
        if (at == id)
            throw peopleMemberError(422, "parent_organization_id", "an organization that is not this one or under it");
        // A parent that can't be found counts as the top, so the climb stops there without an
        // error.
        const auto above = m_ctx.entities.find(userId, m_organizations, at);
        at = above ? peopleText(*above, "parent_organization_id") : std::string();
    }
}

// The store lists archived organizations too, so the filter is applied here.
Json PeopleService::listOrganizations(const std::string& userId, bool includeArchived) {
    Json list = Json::array();
    for (const auto& organization : m_ctx.entities.list(userId, m_organizations))
        if (includeArchived || !peopleIsArchived(organization))
            list.push_back(organizationWire(organization));
    return Json{{"organizations", std::move(list)}};
}

Json PeopleService::getOrganization(const std::string& userId, const std::string& id) {
    return organizationWire(loadOrganization(userId, id));
}

Json PeopleService::createOrganization(const std::string& userId, Json body) {
    // storedMembers makes the same check, but a member is erased from the body before it runs, and
    // that needs an object.
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    body.erase("clear_parent_organization"); // a new organization has no parent to leave
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    // A new organization has nothing under it, so only itself can close a loop.
    if (const std::string id = peopleText(body, "id"); !id.empty() && peopleText(body, "parent_organization_id") == id)
        refuseParentLoop(userId, id, id);
    // References are resolved in the same transaction as the insert. The collected `clears` are
    // not needed after this, since a new record has no earlier values to empty.
    Json record = storedMembers(userId, m_organizations, std::move(body), true, clears);
    Json created = m_ctx.entities.create(userId, m_organizations, std::move(record));
    tx.commit();
    return organizationWire(created);
}

Json PeopleService::updateOrganization(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // `expected_version` and `clear_parent_organization` are instructions, not members of the
    // record, so both are taken out of the body before storedMembers checks it.
    const auto expected = EntityStore::takeExpectedVersion(body);
    bool clearParent = false;
    if (const auto it = body.find("clear_parent_organization"); it != body.end()) {
        if (!it->is_null() && !it->is_boolean())
            throw peopleMemberError(400, "clear_parent_organization", "true, false or null");
        // Null counts as false here, which suits a client that sends absent values as null.
        clearParent = it->is_boolean() && it->get<bool>();
        body.erase(it);
    }
    Transaction tx(m_ctx.db);
    const Json current = loadOrganization(userId, id);
    // Compared inside the transaction and before anything is changed. With 3 expected and 4 stored
    // the client gets 409 and the record at version 4; without an expected version the update goes
    // ahead.
    if (expected && *expected != current.at("version").get<std::int64_t>())
        throw peopleStale(organizationWire(current));
    std::set<std::string> clears;
    Json patch = storedMembers(userId, m_organizations, std::move(body), false, clears);
    // Read from the patch, not from the body, so "" has already become null and a parent that was
    // dropped as deleted is not checked for a loop. Hence "" together with
    // `clear_parent_organization` is accepted, while a parent id with it is refused below.
    const Json parent = peopleTextOrNull(patch, "parent_organization_id");
    if (clearParent) {
        if (parent.is_string())
            throw peopleMemberError(400, "parent_organization_id", "null when clear_parent_organization is true");
        // Both lines are needed: the null is the new value, and the entry in `clears` marks it as
        // a real removal.
        patch["parent_organization_id"] = nullptr;
        clears.insert("parent_organization_id");
    } else if (parent.is_string()) {
        // Only a new parent id can close a loop, so an update that leaves or clears the parent
        // skips the climb.
        refuseParentLoop(userId, id, parent.get<std::string>());
    }
    Json updated = m_ctx.entities.update(userId, m_organizations, id, std::move(patch), clears);
    tx.commit();
    return organizationWire(updated);
}

// Handles both directions. If the organization is already in the wanted state, the current record
// is answered and no update is made, so a repeated call changes nothing.
Json PeopleService::setOrganizationArchived(const std::string& userId, const std::string& id, bool archived) {
    Transaction tx(m_ctx.db);
    const Json current = loadOrganization(userId, id);
    // Archiving an archived organization keeps the day it was put away.
    if (peopleIsArchived(current) == archived)
        return organizationWire(current);
    // Unarchiving writes null, which is why `archived_at` is also named as a member to clear. The
    // patch goes straight to the store because storedMembers refuses this member from clients.
    const Json stamp = archived ? Json(isoTimestamp(m_ctx.clock.nowMillis())) : Json();
    Json updated = m_ctx.entities.update(userId, m_organizations, id, Json{{"archived_at", stamp}}, {"archived_at"});
    tx.commit();
    return organizationWire(updated);
}

void PeopleService::removeOrganization(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    // Called only for its 404; the record itself is not used.
    loadOrganization(userId, id);
    // Only direct children are detached. With B under A and C under B, removing A makes B
    // top-level and leaves C under B. Archived organizations are in the list as well, so they
    // don't keep a parent id that is gone.
    for (const auto& organization : m_ctx.entities.list(userId, m_organizations))
        if (peopleText(organization, "parent_organization_id") == id)
            m_ctx.entities.update(userId, m_organizations, organization.at("id").get<std::string>(),
                                  Json{{"parent_organization_id", nullptr}}, {"parent_organization_id"});
    // People are detached in the same transaction, before the organization goes, so no committed
    // state has a person pointing at the removed record.
    for (const auto& person : m_ctx.entities.list(userId, m_people))
        if (peopleText(person, "organization_id") == id)
            m_ctx.entities.update(userId, m_people, person.at("id").get<std::string>(),
                                  Json{{"organization_id", nullptr}}, {"organization_id"});
    m_ctx.entities.remove(userId, m_organizations, id, std::nullopt);
    tx.commit();
}

Json PeopleService::listPeople(const std::string& userId, bool includeArchived) {
    // Held over both listings, so the names and the people come from the same state of the
    // database.
    auto guard = m_ctx.db.lock();
    // Archived organizations keep their names on the people in them.
    std::map<std::string, Json> names;
    // The names are gathered once, which spares a store lookup for each person.
    for (const auto& organization : m_ctx.entities.list(userId, m_organizations))
        names[organization.at("id").get<std::string>()] = peopleTextOrNull(organization, "name");
    Json list = Json::array();
    for (const auto& person : m_ctx.entities.list(userId, m_people)) {
        if (!includeArchived && peopleIsArchived(person))
            continue;
        // A person without an organization is looked up with an empty id; when nothing is found
        // the name is answered as null.
        const auto named = names.find(peopleText(person, "organization_id"));
        const Json name = named != names.end() ? named->second : Json();
        list.push_back(personWire(person, &name));
    }
    return Json{{"people", std::move(list)}};
}

Json PeopleService::getPerson(const std::string& userId, const std::string& id) {
    // The person and the organization are two separate reads, and the lock keeps a write from
    // falling between them.
    auto guard = m_ctx.db.lock();
    return personWithOrganization(userId, loadPerson(userId, id));
}

// The object check is left to storedMembers, as nothing touches the body before it. The answer has
// no `organization_name`, which only reads and the 409 carry.
Json PeopleService::createPerson(const std::string& userId, Json body) {
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    Json record = storedMembers(userId, m_people, std::move(body), true, clears);
    Json created = m_ctx.entities.create(userId, m_people, std::move(record));
    tx.commit();
    return personWire(created);
}

Json PeopleService::updatePerson(const std::string& userId, const std::string& id, Json body) {
    // Needed before takeExpectedVersion, which takes a member out of the body.
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    const Json current = loadPerson(userId, id);
    // The stale answer is built like a read, organization name included, unlike the answer to a
    // successful update.
    if (expected && *expected != current.at("version").get<std::int64_t>())
        throw peopleStale(personWithOrganization(userId, current));
    std::set<std::string> clears;
    // The patch holds only what the client sent, with "" turned to null; `clears` must go to the
    // store with it, or those nulls would lose their meaning.
    Json patch = storedMembers(userId, m_people, std::move(body), false, clears);
    Json updated = m_ctx.entities.update(userId, m_people, id, std::move(patch), clears);
    tx.commit();
    return personWire(updated);
}

Json PeopleService::setPersonArchived(const std::string& userId, const std::string& id, bool archived) {
    Transaction tx(m_ctx.db);
    const Json current = loadPerson(userId, id);
    // Asking for the state the person is already in returns before any write, so an earlier
    // archive time is kept.
    if (peopleIsArchived(current) == archived)
        return personWire(current);
    const Json stamp = archived ? Json(isoTimestamp(m_ctx.clock.nowMillis())) : Json();
    Json updated = m_ctx.entities.update(userId, m_people, id, Json{{"archived_at", stamp}}, {"archived_at"});
    tx.commit();
    return personWire(updated);
}

void PeopleService::removePerson(const std::string& userId, const std::string& id) {
    Transaction tx(m_ctx.db);
    // Gives 404 for a person this user doesn't have, before the removal is tried.
    loadPerson(userId, id);
    m_ctx.entities.remove(userId, m_people, id, std::nullopt);
    tx.commit();
}

} // namespace korvella::server
