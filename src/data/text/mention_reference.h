#pragma once

#include "core/json/json.h"
#include "data/models/search_result.h"

#include <QString>

namespace korvella {

// What an "@" picker stores of a chosen hit: the shown name is the matched alias when there is one.
struct MentionReference {
    QString id;
    QString type;
    QString name;

    static MentionReference fromResult(const SearchResult& result);
    // {"type", "id", "name", "triggerType": "at"}, in that order: the editor's inline mention embed.
    Json toJson() const;
    friend bool operator==(const MentionReference&, const MentionReference&) = default;
};

} // namespace korvella
