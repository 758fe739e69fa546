// The test hook that writes a history at once: records with the creation, edit and completion times a test or a
// benchmark gives, which the ordinary routes stamp with the clock's now.
#include "calendar.h"
#include "change_log.h"
#include "crypto.h"
#include "database.h"
#include "entity_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "test_hook_user.h"

#include <set>

namespace korvella::server {
namespace {

struct SeedKind {
    const char* member; // the list of the hook's body
    const char* kind;   // the store's kind
    std::set<std::string> members;
};

const std::vector<SeedKind>& seedKinds() {
    // Areas and projects first, so the tasks and notes after them may name them.
    static const std::vector<SeedKind> kinds = {
        {"areas", "areas", {"name", "color", "icon", "sort_order", "archived", "archived_at"}},
        {"projects", "projects", {"name", "color", "icon", "area_id", "sort_order", "archived", "archived_at"}},
        {"tasks",
         "tasks",
         {"title", "description", "description_delta", "completed_at", "due_date", "has_due_time", "priority",
          "area_id", "project_id", "parent_id", "goal_id", "recurring_parent_id", "original_due_date", "sort_order"}},
        {"notes", "notes", {"title", "content", "area_id", "project_id", "is_pinned", "is_daily_note"}},
        {"goals", "goals", {"title", "goal_type", "status", "completed_at", "target_value", "current_value", "unit"}},
    };
    return kinds;
}

std::int64_t seedInstant(const Json& record, const char* member, std::int64_t fallback) {
    const auto it = record.find(member);
    if (it == record.end() || it->is_null())
        return fallback;
    const auto instant = it->is_string() ? parseIsoInstant(it->get<std::string>()) : std::nullopt;
    if (!instant)
        throw HttpError(400, std::string(member) + " must be an ISO 8601 time");
    return *instant;
}

} // namespace

void registerAnalyticsTestHooks(Router& router) {
    ServerContext& ctx = router.context();
    // {"user_id" | "email", "areas", "projects", "tasks", "notes", "goals"}: lists of records, each with its
    // "created_at" (required), "updated_at" (else the later of its creation and completion) and the kind's
    // members; an "id" is kept, else one is made. Answers the ids written per list.
    router.hook(Method::Post, "/__test/analytics/seed", [&ctx](const httplib::Request& req, httplib::Response& res) {
        const Json body = parseJsonObject(req);
        const std::string userId = testHookUser(ctx, body);
        Json written = Json::object();
        Transaction tx(ctx.db);
        auto insert = ctx.db.prepare("INSERT INTO entities (kind, id, user_id, version, body, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, ?, ?, ?)");
        for (const SeedKind& seed : seedKinds()) {
            const auto list = body.find(seed.member);
            if (list == body.end())
                continue;
            if (!list->is_array())
                throw HttpError(400, std::string(seed.member) + " must be a list of records");
            Json ids = Json::array();
            for (const Json& record : *list) {
                if (!record.is_object())
                    throw HttpError(400, std::string(seed.member) + " must be a list of records");
                const auto created = seedInstant(record, "created_at", kNoInstant);
                if (created == kNoInstant)
                    throw HttpError(400, "every seeded record needs created_at");
                const auto completed = seedInstant(record, "completed_at", created);
                const auto updated = seedInstant(record, "updated_at", std::max(created, completed));
                const Json given = record.value("id", Json());
                const std::string id = given.is_string() ? given.get<std::string>() : uuidV4();
                if (!given.is_null() && (!given.is_string() || !EntityStore::isValidId(id)))
                    throw HttpError(400, "id must be text of letters, digits, '-' or '_' (at most 64)");
                Json stored = Json::object();
                for (const auto& [key, value] : record.items()) {
                    if (key == "id" || key == "created_at" || key == "updated_at")
                        continue;
                    if (!seed.members.count(key))
                        throw HttpError(400, std::string(seed.member) + " records take no member " + key);
                    stored[key] = value;
                }
                auto taken = ctx.db.prepare("SELECT 1 FROM entities WHERE kind = ? AND id = ?");
                taken.bind(1, seed.kind).bind(2, id);
                if (taken.step())
                    throw HttpError(409, "An entity with this id already exists");
                insert.reset()
                    .bind(1, seed.kind)
                    .bind(2, id)
                    .bind(3, userId)
                    .bind(4, stored.dump())
                    .bind(5, created)
                    .bind(6, updated)
                    .run();
                ctx.changes.append(userId, seed.kind, id, ChangeLog::Op::Upsert, ctx.clock.nowMillis());
                ids.push_back(id);
            }
            written[seed.member] = std::move(ids);
        }
        tx.commit();
        sendJson(res, 201, written);
    });
}

} // namespace korvella::server
