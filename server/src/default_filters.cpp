/*
 * Builds the saved filters an account starts with, and answers whether an account ever had them
 * and which it still holds. The bodies are plain JSON marked `is_default`, and the checks go by
 * that mark. The filters kind does not declare the mark, so EntityStore::checkClientMembers
 * refuses it in a client's body.
 */
#include "default_filters.h"

#include "entity_kinds.h"
#include "server_context.h"

namespace korvella::server {
namespace {

// A list key missing from `lists` becomes an empty array and a null `preset` becomes JSON null, so
// High Priority carries priorities ["high"] and a null due_date_preset.
Json defaultFilterCriteria(Json lists, const char* preset, const char* status) {
    Json criteria = Json::object();
    for (const char* key : {"entity_types", "area_ids", "project_ids", "tag_ids", "priorities"})
        criteria[key] = lists.contains(key) ? lists[key] : Json::array();
    criteria["due_date_preset"] = preset ? Json(preset) : Json(nullptr);
    criteria["due_date_range"] = nullptr;
    criteria["completion_status"] = status;
    criteria["title_contains"] = nullptr;
    return criteria;
}

} // namespace

std::vector<Json> defaultFilterBodies() {
    const auto make = [](const char* name, const char* color, std::int64_t order, Json criteria) {
        return Json{{"name", name},        {"icon", nullptr},   {"color", color}, {"criteria", std::move(criteria)},
                    {"sort_order", order}, {"is_default", true}};
    };
    return {
        make("Due Today", "#3B82F6", 0, defaultFilterCriteria(Json{{"entity_types", {"task"}}}, "today", "active")),
        make("Overdue", "#EF4444", 1, defaultFilterCriteria(Json{{"entity_types", {"task"}}}, "overdue", "active")),
        make("High Priority", "#F59E0B", 2,
             defaultFilterCriteria(Json{{"entity_types", {"task"}}, {"priorities", {"high"}}}, nullptr, "active")),
    };
}

bool defaultFiltersMade(ServerContext& ctx, const std::string& userId) {
    // The query has no condition on `deleted`: EntityStore::remove keeps the row and its body, so
    // a deleted default still counts as made.
    auto made = ctx.db.prepare("SELECT 1 FROM entities WHERE user_id = ? AND kind = 'filters' AND "
                               "json_extract(servable_json(body), '$.is_default') = 1 LIMIT 1");
    made.bind(1, userId);
    return made.step();
}

bool isDefaultFilter(const Json& body) {
    const auto it = body.find("is_default");
    // The type test must come before get<bool>(), which throws on a value that is not a boolean.
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::set<std::string> heldDefaultFilterNames(ServerContext& ctx, const std::string& userId) {
    std::set<std::string> names;
    for (const Json& filter : ctx.entities.list(userId, *findEntityKind("filters")))
        if (const auto name = filter.find("name"); isDefaultFilter(filter) && name != filter.end() && name->is_string())
            names.insert(name->get<std::string>());
    return names;
}

} // namespace korvella::server
