#pragma once

#include "core/json/json_fwd.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace korvella {

// A judgement on a relationship, sent by its name; neutral withdraws an earlier one.
enum class RelationshipVerdict { confirmed, rejected, neutral };
template <> struct EnumTraits<RelationshipVerdict> {
    static constexpr std::string_view typeName = "RelationshipVerdict";
    static constexpr std::array<std::string_view, 3> names{"confirmed", "rejected", "neutral"};
    static constexpr std::array<std::string_view, 3> wire{"confirmed", "rejected", "neutral"};
};

// "confirmed", "rejected" or "neutral".
QString relationshipVerdictName(RelationshipVerdict verdict);

// Read only through readLinkedEntity, which first demands the keys `relationship_state` and
// `feedback_verdict` (a null counts as present) and then checks their values.
#define KORVELLA_LINKED_ENTITY_FIELDS(F)                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, entityId, "entity_id", Required, )                                                                      \
    F(std::optional<QString>, canonicalId, "canonical_id", Nullable, )                                                 \
    F(qint64, stackCount, "stack_count", Defaulted, = 1)                                                               \
    F(QString, title, "title", Required, )                                                                             \
    F(QString, linkType, "link_type", Defaulted, = QStringLiteral("related"))                                          \
    F(std::optional<QString>, contextSnippet, "context_snippet", Nullable, )                                           \
    F(bool, isCompleted, "is_completed", Defaulted, = false)                                                           \
    F(QString, sourceKind, "source_kind", Defaulted, = QStringLiteral("manual"))                                       \
    F(std::optional<QString>, relationType, "relation_type", Nullable, )                                               \
    F(double, weight, "weight", Defaulted, = 0.0)                                                                      \
    F(QString, relationshipState, "relationship_state", Required, )                                                    \
    F(std::optional<QString>, feedbackVerdict, "feedback_verdict", Nullable, )                                         \
    F(std::optional<QString>, explanation, "explanation", Nullable, )

// One item linked to (or suggested for) the item being viewed. `id` is the link's id, for a suggestion the
// relationship's.
KORVELLA_RECORD(LinkedEntity, KORVELLA_LINKED_ENTITY_FIELDS);

#define KORVELLA_LINKS_PAGE_FIELDS(F)                                                                                  \
    F(QList<LinkedEntity>, links, "links", Required, )                                                                 \
    F(bool, hasMore, "has_more", Required, = false)

// The answer of an item's link list; `hasMore`: the server holds more links than the page carries.
KORVELLA_RECORD(LinksPage, KORVELLA_LINKS_PAGE_FIELDS);

// Read only through readBacklink: `canonical_id` and `stack_count` must be present too.
#define KORVELLA_BACKLINK_FIELDS(F)                                                                                    \
    F(QString, linkId, "link_id", Required, )                                                                          \
    F(QString, sourceType, "source_type", Required, )                                                                  \
    F(QString, sourceId, "source_id", Required, )                                                                      \
    F(QString, canonicalId, "canonical_id", Required, )                                                                \
    F(qint64, stackCount, "stack_count", Required, = 1)                                                                \
    F(QString, title, "title", Required, )                                                                             \
    F(QString, linkType, "link_type", Defaulted, = QStringLiteral("related"))                                          \
    F(std::optional<QString>, snippet, "snippet", Nullable, )                                                          \
    F(std::optional<QString>, relationType, "relation_type", Nullable, )                                               \
    F(QString, sourceKind, "source_kind", Defaulted, = QStringLiteral("system"))                                       \
    F(QString, relationshipState, "relationship_state", Required, )                                                    \
    F(std::optional<QString>, feedbackVerdict, "feedback_verdict", Nullable, )                                         \
    F(DateTime, linkCreatedAt, "link_created_at", Required, )                                                          \
    F(std::optional<QString>, explanation, "explanation", Nullable, )

// One item that links to the item being viewed.
KORVELLA_RECORD(Backlink, KORVELLA_BACKLINK_FIELDS);

#define KORVELLA_ENTITY_LINK_FIELDS(F)                                                                                 \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, sourceType, "source_type", Required, )                                                                  \
    F(QString, sourceId, "source_id", Required, )                                                                      \
    F(QString, targetType, "target_type", Required, )                                                                  \
    F(QString, targetId, "target_id", Required, )                                                                      \
    F(QString, linkType, "link_type", Defaulted, = QStringLiteral("related"))                                          \
    F(DateTime, createdAt, "created_at", Required, )

// A stored link as the server answers its creation.
KORVELLA_RECORD(EntityLink, KORVELLA_ENTITY_LINK_FIELDS);

#define KORVELLA_CREATE_LINK_REQUEST_FIELDS(F)                                                                         \
    F(QString, sourceType, "source_type", Required, )                                                                  \
    F(QString, sourceId, "source_id", Required, )                                                                      \
    F(QString, targetType, "target_type", Required, )                                                                  \
    F(QString, targetId, "target_id", Required, )                                                                      \
    F(QString, linkType, "link_type", Defaulted, = QStringLiteral("related"))                                          \
    F(std::optional<QString>, relationType, "relation_type", Nullable, )

// The body of POST /links: every key written, a missing relation as null.
KORVELLA_RECORD(CreateLinkRequest, KORVELLA_CREATE_LINK_REQUEST_FIELDS);

// Read only through readRelationshipFeedbackResult; here a "rejected" verdict is accepted.
#define KORVELLA_RELATIONSHIP_FEEDBACK_RESULT_FIELDS(F)                                                                \
    F(std::optional<QString>, relationshipState, "relationship_state", Nullable, )                                     \
    F(std::optional<QString>, verdict, "verdict", Nullable, )                                                          \
    F(bool, applied, "applied", Required, = false)

// The answer of a feedback call; it only proves the answer was well formed.
KORVELLA_RECORD(RelationshipFeedbackResult, KORVELLA_RELATIONSHIP_FEEDBACK_RESULT_FIELDS);

// One edge of GET /graph/edges as its raw wire texts; the graph turns the kinds into its enumerations.
#define KORVELLA_RANKED_EDGE_FIELDS(F)                                                                                 \
    F(std::optional<QString>, linkId, "link_id", Nullable, )                                                           \
    F(QString, sourceType, "source_type", Required, )                                                                  \
    F(QString, sourceId, "source_id", Required, )                                                                      \
    F(QString, targetType, "target_type", Required, )                                                                  \
    F(QString, targetId, "target_id", Required, )                                                                      \
    F(QString, linkType, "link_type", Required, )                                                                      \
    F(QString, relationType, "relation_type", Required, )                                                              \
    F(QString, sourceKindRaw, "source_kind", Required, )                                                               \
    F(double, relevance, "relevance", Required, = 0.0)                                                                 \
    F(QString, tierRaw, "tier", Required, )                                                                            \
    F(QString, relationshipStateRaw, "relationship_state", Required, )                                                 \
    F(std::optional<QString>, feedbackVerdictRaw, "feedback_verdict", Nullable, )                                      \
    F(QString, explanation, "explanation", Required, )

KORVELLA_RECORD(RankedEdge, KORVELLA_RANKED_EDGE_FIELDS);

// The relationship a judgement is about. For a link shown on A leading to B the source is A and the target B;
// for a backlink shown on A coming from C the source is C and the target A. `title` is the other item's.
struct FeedbackTarget {
    QString linkId;
    QString sourceType;
    QString sourceId;
    QString targetType;
    QString targetId;
    QString title;
    friend bool operator==(const FeedbackTarget&, const FeedbackTarget&) = default;
};

// The strict readers. Each first demands its keys (a TypeError "missing keys: …" naming every absent one),
// then reads the fields, then tests the state ("Unknown relationship state: <value>") and the verdict
// ("Unknown feedback verdict: <value>") as FormatErrors. Links and backlinks take a null or "confirmed"
// verdict only; the feedback answer also "rejected".
LinkedEntity readLinkedEntity(const Json& json);
LinksPage readLinksPage(const Json& json);
Backlink readBacklink(const Json& json);
RelationshipFeedbackResult readRelationshipFeedbackResult(const Json& json);

} // namespace korvella
