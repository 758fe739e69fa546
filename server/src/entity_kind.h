#pragma once

#include <set>
#include <string>

namespace korvella::server {

// What an explicit JSON null in an update means for one kind of entity.
enum class NullMeans { Clear, Unchanged };

// One entity kind of the generic store. `name` is the plural wire name used in the change feed, the realtime
// invalidations and (for the generic routes) the path.
struct EntityKind {
    std::string name;
    NullMeans nullMeans = NullMeans::Clear;
    // Members whose null does the opposite of `nullMeans`.
    std::set<std::string> nullExceptions;

    bool nullClears(const std::string& member) const {
        const bool exception = nullExceptions.count(member) > 0;
        return (nullMeans == NullMeans::Clear) != exception;
    }
};

}  // namespace korvella::server
