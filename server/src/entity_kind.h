#pragma once

#include <set>
#include <string>
#include <vector>

namespace korvella::server {

// What an explicit JSON null in an update means for one kind of entity.
enum class NullMeans { Clear, Unchanged };

// How a declared member is checked when a client writes it.
enum class MemberType {
    Text,      // a one-line text (or null), held to the short-text limit
    LongText,  // a text (or null) of any length the body allows
    Reference, // the id of a record of `refersTo` owned by the same user (or null)
    Value,     // any JSON value; the body reader already bounds its depth and size
};

struct MemberSpec {
    std::string name;
    MemberType type = MemberType::Value;
    std::string refersTo; // the kind a Reference names
    // For a Reference whose kind travels beside it (a favorite's `entity_type`): the member holding the
    // singular kind name. Names of no stored kind (a date, a saved filter) are not checked.
    std::string kindMember;
};

// One entity kind of the generic store. `name` is the plural wire name used in the change feed, the realtime
// invalidations and (for the generic routes) the path.
struct EntityKind {
    std::string name;
    NullMeans nullMeans = NullMeans::Clear;
    // Members whose null does the opposite of `nullMeans`.
    std::set<std::string> nullExceptions;
    // Every member a client may write; any other is refused, except the store's own (id, version, time
    // stamps, expected_version) and "_" bookkeeping, which clients never set.
    std::vector<MemberSpec> members;

    bool nullClears(const std::string& member) const {
        const bool exception = nullExceptions.count(member) > 0;
        return (nullMeans == NullMeans::Clear) != exception;
    }
    const MemberSpec* member(const std::string& memberName) const {
        for (const auto& spec : members)
            if (spec.name == memberName)
                return &spec;
        return nullptr;
    }
};

} // namespace korvella::server
