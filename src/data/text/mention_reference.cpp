#include "data/text/mention_reference.h"

namespace korvella {

MentionReference MentionReference::fromResult(const SearchResult& result) {
    return {result.id(), result.entityType(), displayNameOf(result)};
}

Json MentionReference::toJson() const {
    Json json = Json::object();
    json["type"] = type.toStdString();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["triggerType"] = "at";
    return json;
}

} // namespace korvella
