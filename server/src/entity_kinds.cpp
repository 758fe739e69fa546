#include "entity_kinds.h"

namespace korvella::server {

const std::vector<EntityKind>& entityKinds() {
    // Tasks and notes send only changed members, so a null there clears. The other editors send every member
    // on each update, absent values as null, so a null there must leave the member alone.
    static const std::vector<EntityKind> kinds = {
        {"tasks", NullMeans::Clear, {}},
        {"notes", NullMeans::Clear, {}},
        {"people", NullMeans::Unchanged, {}},
        {"organizations", NullMeans::Unchanged, {}},
        {"projects", NullMeans::Unchanged, {}},
        {"areas", NullMeans::Unchanged, {}},
        {"tags", NullMeans::Unchanged, {}},
        {"sections", NullMeans::Unchanged, {}},
        {"favorites", NullMeans::Unchanged, {}},
        {"goals", NullMeans::Unchanged, {}},
        {"habits", NullMeans::Unchanged, {}},
        {"habit_checkins", NullMeans::Unchanged, {}},
        {"links", NullMeans::Unchanged, {}},
    };
    return kinds;
}

const EntityKind* findEntityKind(const std::string& name) {
    for (const auto& kind : entityKinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

}  // namespace korvella::server
