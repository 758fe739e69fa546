#pragma once

#include "entity_kind.h"
#include "http_util.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvella::server {

class ChangeLog;
class Database;
class ServerClock;

// The one store of every entity kind: a JSON body per (kind, id) owned by one user, with a version that
// grows by one per change, timestamps and a deleted flag. Every call is scoped to the user it is given.
class EntityStore {
public:
    EntityStore(Database& db, ChangeLog& changes, const ServerClock& clock)
        : m_db(db)
        , m_changes(changes)
        , m_clock(clock) {}

    // `body` may carry a client-made `id`; an id in use (by anyone) is refused with 409.
    Json create(const std::string& userId, const EntityKind& kind, Json body);
    // Null when absent, deleted, or another user's.
    std::optional<Json> find(const std::string& userId, const EntityKind& kind, const std::string& id);
    std::vector<Json> list(const std::string& userId, const EntityKind& kind);
    // Merges `patch` into the body by the kind's null rule. A stale `expected_version` is answered 409 with
    // the current record. A write whose answer gives the client no record (a reorder) keeps the version, so
    // the client's next keyed update still names the version it holds.
    enum class Version { next, kept };
    Json update(const std::string& userId, const EntityKind& kind, const std::string& id, Json patch,
                const std::set<std::string>& clears = {}, Version version = Version::next);
    void remove(const std::string& userId, const EntityKind& kind, const std::string& id,
                std::optional<std::int64_t> expectedVersion);

    // Holds a client's body to the kind's declared members: 400 naming an unknown member or a member of the
    // wrong shape; "_" bookkeeping members are dropped, the store's own members are left for create/update.
    static void checkClientMembers(const EntityKind& kind, Json& body);
    // Every reference member must name a record of the user: 400 naming the member otherwise. A reference to
    // a record the user deleted is cleared, so a write queued before the delete still lands.
    // Returns the members it cleared: they are cleared even where the kind's null means "unchanged".
    std::set<std::string> resolveReferences(const std::string& userId, const EntityKind& kind, Json& body);

    // The ids of a reorder body's `member` list (400 naming it when it is not a list of ids), each once, in order:
    // an id of no record of the user is a 400 ("ids of your <plural>"), one the user deleted since is passed over
    // (a reorder queued offline). Run inside the reorder's transaction.
    std::vector<std::string> liveIdsToReorder(const std::string& userId, const EntityKind& kind, const Json& body,
                                              const std::string& member, const std::string& plural);

    static bool isValidId(const std::string& id);
    // A record's `sort_order`, 0 when absent or not a whole number.
    static std::int64_t sortOrderOf(const Json& record);
    // Reads `expected_version` out of a body (removing it); 400 when it is not an integer.
    static std::optional<std::int64_t> takeExpectedVersion(Json& body);

private:
    struct Row {
        Json body;
        std::int64_t version = 0;
        std::int64_t createdAt = 0;
        std::int64_t updatedAt = 0;
    };
    std::optional<Row> load(const std::string& userId, const std::string& kind, const std::string& id);
    static Json toRecord(const std::string& id, const Row& row);
    static Json toRecord(const std::string& id, Row&& row);
    static void stripServerMembers(Json& body);

    Database& m_db;
    ChangeLog& m_changes;
    const ServerClock& m_clock;
};

} // namespace korvella::server
