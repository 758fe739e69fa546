/*
 * Holds the table that drives the generic store: for each kind its wire name, its null rule and
 * the members a client may write. EntityStore reads it to check bodies, resolve references and
 * merge updates, so a new member or kind is accepted once it stands here. The table is built on
 * the first call and never changes afterwards, and the lookups return pointers into it.
 */
#include "entity_kinds.h"

namespace korvella::server {
namespace {

// The helpers fill MemberSpec by position: name, type, refersTo, kindMember. A change to the order
// of its fields must be followed here.
MemberSpec text(const char* name) {
    return {name, MemberType::Text, {}, {}};
}
MemberSpec longText(const char* name) {
    return {name, MemberType::LongText, {}, {}};
}
// Checked only for being declared: checkClientMembers lets a number, list or object through as it
// is, so readers must test the type themselves, as EntityStore::sortOrderOf does.
MemberSpec value(const char* name) {
    return {name, MemberType::Value, {}, {}};
}
// `kind` must be the plural name of an entry in the table, since resolveReferences binds it
// straight into its query on entities.kind.
MemberSpec ref(const char* name, const char* kind) {
    return {name, MemberType::Reference, kind, {}};
}
// refersTo stays empty and the target kind is read from the body at write time: a favorite with
// entity_type "task" has its entity_id looked up among "tasks".
MemberSpec refByKind(const char* name, const char* kindMember) {
    return {name, MemberType::Reference, {}, kindMember};
}

} // namespace

// A kind's entry is its name, its null rule, the exceptions to that rule and its members. The
// exceptions are empty throughout, so the null rule holds for a kind's members alike unless an
// update passes `clears`.
const std::vector<EntityKind>& entityKinds() {
    // Tasks and notes send only changed members, so a null there clears. The other editors send every member
    // on each update, absent values as null, so a null there must leave the member alone.
    // The members are those the client's records and requests of each kind carry.
    static const std::vector<EntityKind> kinds = {
        {"tasks",
         NullMeans::Clear,
         {},
         {text("title"), longText("description"), value("description_delta"), value("due_date"), value("has_due_time"),
          value("duration_minutes"), value("start_date"), value("priority"), ref("area_id", "areas"),
          ref("project_id", "projects"), ref("section_id", "sections"), value("sort_order"), value("reminder_offsets"),
          value("deadline"), ref("parent_id", "tasks"), ref("goal_id", "goals")}},
        {"notes",
         NullMeans::Clear,
         {},
         {text("title"), longText("content"), value("content_delta"), ref("area_id", "areas"),
          ref("project_id", "projects"), value("is_pinned"), value("sort_order"), value("archived_at"),
          value("is_daily_note"), value("daily_note_date"), value("is_scratch_pad"), text("google_event_id")}},
        {"people",
         NullMeans::Unchanged,
         {},
         {text("name"), text("email"), text("phone"), longText("avatar_url"), ref("organization_id", "organizations"),
          text("role"), longText("notes"), value("archived_at")}},
        {"organizations",
         NullMeans::Unchanged,
         {},
         {text("name"), text("domain"), longText("logo_url"), text("color"), text("icon"), longText("notes"),
          ref("parent_organization_id", "organizations"), value("clear_parent_organization"), value("archived_at")}},
        {"projects",
         NullMeans::Unchanged,
         {},
         {text("name"), text("color"), text("icon"), ref("area_id", "areas"), ref("parent_project_id", "projects"),
          text("view_mode"), value("sort_order"), text("default_tab"), value("archived"), value("archived_at")}},
        {"areas",
         NullMeans::Unchanged,
         {},
         {text("name"), text("color"), text("icon"), value("sort_order"), text("default_tab"), value("archived"),
          value("archived_at")}},
        {"tags", NullMeans::Unchanged, {}, {text("name"), text("color"), text("icon"), value("sort_order")}},
        {"sections",
         NullMeans::Unchanged,
         {},
         {ref("project_id", "projects"), text("name"), value("sort_order"), value("is_collapsed"), value("archived"),
          value("archived_at")}},
        {"favorites",
         NullMeans::Unchanged,
         {},
         {refByKind("entity_id", "entity_type"), text("entity_type"), value("sort_order")}},
        {"goals",
         NullMeans::Unchanged,
         {},
         {text("title"), longText("description"), text("goal_type"), text("status"), value("current_value"),
          value("target_value"), text("unit"), value("target_date"), value("start_date"),
          ref("parent_goal_id", "goals"), text("color"), text("icon"), longText("cover_image_url"), value("sort_order"),
          value("completed_at"), value("archived_at")}},
        {"habits",
         NullMeans::Unchanged,
         {},
         {text("title"), longText("description"), text("habit_kind"), text("schedule_type"), value("schedule_interval"),
          value("scheduled_weekdays"), text("period"), value("period_target"), text("goal_direction"),
          value("allow_multiple_per_day"), text("unit"), text("week_start"), text("color"), text("icon"),
          value("sort_order"), value("archived_at"), value("reminders")}},
        {"habit_checkins",
         NullMeans::Unchanged,
         {},
         {ref("habit_id", "habits"), value("value"), longText("note"), value("skipped"), value("local_date"),
          value("checked_at"), value("date")}},
        {"habit_reminders", NullMeans::Unchanged, {}, {ref("habit_id", "habits"), value("remind_at")}},
        // Saved filters: the server keeps their criteria whole and never evaluates them.
        {"filters",
         NullMeans::Unchanged,
         {},
         {text("name"), text("icon"), text("color"), value("criteria"), value("sort_order")}},
    };
    // The vector is static and const, so a pointer to one of its elements stays valid for the rest
    // of the run and callers may keep it.
    return kinds;
}

// Goes in two steps, from the singular word to the plural name and from there to the table entry.
// The match is exact and case-sensitive, so "Task" finds nothing.
const EntityKind* findEntityKindBySingular(const std::string& singular) {
    // Favorites, filters, habit check-ins and habit reminders have no singular word here, so a
    // favorite whose entity_type is "filter" gets null and its entity_id is stored without a
    // lookup.
    static const std::pair<const char*, const char*> names[] = {
        {"task", "tasks"},       {"note", "notes"},  {"person", "people"}, {"organization", "organizations"},
        {"project", "projects"}, {"area", "areas"},  {"tag", "tags"},      {"section", "sections"},
        {"goal", "goals"},       {"habit", "habits"}};
    for (const auto& [one, many] : names)
        if (singular == one)
            return findEntityKind(many);
    return nullptr;
}

// A linear search is enough for a table this short. The result is null for an unknown name, so a
// caller may dereference it unchecked only for a name known to be in the table, as
// heldDefaultFilterNames does with "filters".
const EntityKind* findEntityKind(const std::string& name) {
    for (const auto& kind : entityKinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace korvella::server
