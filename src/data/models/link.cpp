/*
 * Reads link answers more strictly than the generated record code does. A reader first checks the
 * JSON's shape, then lets fromJson fill the record, then tests the state and verdict texts, so a
 * record it returns holds known values only. readLinksPage runs readLinkedEntity on each row and
 * adds the row's position to an error. Failures leave as exceptions, with no partial result.
 */
#include "data/models/link.h"

#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/record_codec.h"

#include <initializer_list>
#include <string>

namespace korvella {

KORVELLA_RECORD_DEFINE(LinkedEntity, KORVELLA_LINKED_ENTITY_FIELDS);
KORVELLA_RECORD_DEFINE(LinksPage, KORVELLA_LINKS_PAGE_FIELDS);
KORVELLA_RECORD_DEFINE(Backlink, KORVELLA_BACKLINK_FIELDS);
KORVELLA_RECORD_DEFINE(EntityLink, KORVELLA_ENTITY_LINK_FIELDS);
KORVELLA_RECORD_DEFINE(CreateLinkRequest, KORVELLA_CREATE_LINK_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(RelationshipFeedbackResult, KORVELLA_RELATIONSHIP_FEEDBACK_RESULT_FIELDS);
KORVELLA_RECORD_DEFINE(RankedEdge, KORVELLA_RANKED_EDGE_FIELDS);

QString relationshipVerdictName(RelationshipVerdict verdict) {
    const std::string_view wire = toWire(verdict);
    // A string_view need not end in a null character, so the length is passed along.
    return QString::fromLatin1(wire.data(), static_cast<qsizetype>(wire.size()));
}

namespace {

// Runs before any key lookup, so an array or a text is reported as the wrong type and not as an
// object with missing keys.
void requireLinkObject(const Json& json) {
    if (!json.is_object())
        throw TypeError("expected object");
}

// A key present with null counts as present.
void requireLinkKeys(const Json& json, std::initializer_list<const char*> keys) {
    requireLinkObject(json);
    // Collects the absent keys before throwing: an empty object given to readLinkedEntity yields
    // "missing keys: relationship_state, feedback_verdict".
    std::string missing;
    for (const char* key : keys) {
        if (!json.contains(key)) {
            if (!missing.empty())
                missing += ", ";
            missing += key;
        }
    }
    if (!missing.empty())
        throw TypeError("missing keys: " + missing);
}

void checkRelationshipState(const QString& state) {
    if (state != QLatin1String("established") && state != QLatin1String("inferred"))
        throw FormatError("Unknown relationship state: " + state.toStdString(), state.toStdString());
}

// A null verdict passes. "neutral" fails even with rejectedAllowed, although it can be sent as a
// judgement.
void checkVerdict(const std::optional<QString>& verdict, bool rejectedAllowed) {
    if (!verdict || *verdict == QLatin1String("confirmed") ||
        (rejectedAllowed && *verdict == QLatin1String("rejected")))
        return;
    throw FormatError("Unknown feedback verdict: " + verdict->toStdString(), verdict->toStdString());
}

} // namespace

LinkedEntity readLinkedEntity(const Json& json) {
    // feedback_verdict is Nullable in the field list, so its presence has to be demanded here.
    requireLinkKeys(json, {"relationship_state", "feedback_verdict"});
    LinkedEntity entity = LinkedEntity::fromJson(json);
    checkRelationshipState(entity.relationshipState());
    checkVerdict(entity.feedbackVerdict(), false);
    return entity;
}

LinksPage readLinksPage(const Json& json) {
    requireLinkObject(json);
    // has_more is tested before links, so a page wrong in both reports has_more.
    const auto hasMore = json.find("has_more");
    if (hasMore == json.end() || !hasMore->is_boolean()) {
        TypeError error("expected boolean");
        error.prependKey("has_more");
        throw error;
    }
    const auto links = json.find("links");
    if (links == json.end() || !links->is_array()) {
        TypeError error("expected array");
        error.prependKey("links");
        throw error;
    }
    QList<LinkedEntity> rows;
    rows.reserve(static_cast<qsizetype>(links->size()));
    std::size_t index = 0;
    for (const Json& element : *links) {
        try {
            rows.append(readLinkedEntity(element));
        } catch (ReadError& error) {
            // The path grows from the inside out, so the index goes in before "links": an error in
            // the third row gets index 2, then the key in front of it. The bare throw passes on
            // the same exception with its type intact.
            error.prependIndex(index);
            error.prependKey("links");
            throw;
        }
        ++index;
    }
    return LinksPage({.links = std::move(rows), .hasMore = hasMore->get<bool>()});
}

Backlink readBacklink(const Json& json) {
    requireLinkKeys(json, {"canonical_id", "stack_count", "relationship_state", "feedback_verdict"});
    Backlink backlink = Backlink::fromJson(json);
    checkRelationshipState(backlink.relationshipState());
    checkVerdict(backlink.feedbackVerdict(), false);
    return backlink;
}

RelationshipFeedbackResult readRelationshipFeedbackResult(const Json& json) {
    requireLinkObject(json);
    RelationshipFeedbackResult result = RelationshipFeedbackResult::fromJson(json);
    // State and verdict may both be null here, so {"applied": true} is accepted; a state that is
    // present must still be a known one.
    if (result.relationshipState())
        checkRelationshipState(*result.relationshipState());
    checkVerdict(result.verdict(), true);
    return result;
}

} // namespace korvella
