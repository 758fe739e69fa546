/*
 * Holds what the assistant knows about a user, the proposed changes to it and short summaries, as
 * records exchanged in JSON. Each field list gives the type, member, JSON key, read mode and
 * initialiser of its fields. KORVELLA_RECORD declares a record from that list and the source file
 * passes the same list to KORVELLA_RECORD_DEFINE, so a field is changed in one place. Patches and
 * core facts refer to an entity by id and hold no copy of the record.
 */
#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace korvella {

// The user's answer to a proposed knowledge change, sent as "action" by its name.
enum class ReviewAction { approve, reject };
// Both arrays follow the enumerator order: reject has the value 1 and its texts sit at index 1. A
// new enumerator needs an entry at its own position in each array, and a larger array size.
template <> struct EnumTraits<ReviewAction> {
    static constexpr std::string_view typeName = "ReviewAction";
    static constexpr std::array<std::string_view, 2> names{"approve", "reject"};
    static constexpr std::array<std::string_view, 2> wire{"approve", "reject"};
};

// The label the screens show: "Personal", "Preferences", …
QString knowledgeCategoryLabel(KnowledgeCategory category);

// An initialiser on a Required field is only the starting value of the member; the key must still
// be in the JSON. A Defaulted field falls back to its initialiser: an entity sent without
// schema_version has version 1, and one without attributes holds an empty object, so lookups by
// key still work. is_pinned and pinned_at are read independently, so a pinned entity may have a
// null pinnedAt.
#define KORVELLA_KNOWLEDGE_ENTITY_FIELDS(F)                                                                            \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(KnowledgeCategory, category, "category", Required, = KnowledgeCategory::personal)                                \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, subject, "subject", Required, )                                                                         \
    F(QString, content, "content", Required, )                                                                         \
    F(Json, attributes, "attributes", Defaulted, = Json::object())                                                     \
    F(qint64, schemaVersion, "schema_version", Defaulted, = 1)                                                         \
    F(double, confidence, "confidence", Required, = 0.0)                                                               \
    F(qint64, mentionCount, "mention_count", Required, = 0)                                                            \
    F(bool, isActive, "is_active", Required, = true)                                                                   \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(DateTime, lastAccessedAt, "last_accessed_at", Required, )                                                        \
    F(bool, isPinned, "is_pinned", Defaulted, = false)                                                                 \
    F(std::optional<DateTime>, pinnedAt, "pinned_at", Nullable, )

// One thing the assistant learned about the user; a pinned one is a core fact, always passed to the AI.
KORVELLA_RECORD(KnowledgeEntity, KORVELLA_KNOWLEDGE_ENTITY_FIELDS);

// operation is plain text while status is an enumeration, so code that branches on the operation
// needs a case for unknown texts. entityId and reviewedAt may be null whatever the operation or
// status, as nothing in this list ties them together; test them before use. proposedContent has no
// fallback, unlike the attributes of an entity.
#define KORVELLA_KNOWLEDGE_PATCH_FIELDS(F)                                                                             \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(std::optional<QString>, entityId, "entity_id", Nullable, )                                                       \
    F(QString, operation, "operation", Required, )                                                                     \
    F(Json, proposedContent, "proposed_content", Required, )                                                           \
    F(QString, description, "description", Required, )                                                                 \
    F(double, confidence, "confidence", Required, = 0.0)                                                               \
    F(PatchStatus, status, "status", Required, = PatchStatus::pending)                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(std::optional<DateTime>, reviewedAt, "reviewed_at", Nullable, )

// A proposed change to the knowledge ("create", "update", "delete"; any other operation is kept as it came).
KORVELLA_RECORD(KnowledgePatch, KORVELLA_KNOWLEDGE_PATCH_FIELDS);

// category is text here but a KnowledgeCategory in the entity, so it cannot be passed to
// knowledgeCategoryLabel without a conversion.
#define KORVELLA_CORE_FACT_FIELDS(F)                                                                                   \
    F(QString, category, "category", Required, )                                                                       \
    F(QString, content, "content", Required, )                                                                         \
    F(QString, entityId, "entity_id", Required, )

// A pinned entry as the profile summary lists it; the category stays its wire text.
KORVELLA_RECORD(CoreFact, KORVELLA_CORE_FACT_FIELDS);

// An empty core_facts array is a valid answer, but the key itself must be present.
#define KORVELLA_PROFILE_SUMMARY_FIELDS(F)                                                                             \
    F(QString, summary, "summary", Required, )                                                                         \
    F(QList<CoreFact>, coreFacts, "core_facts", Required, )

// The profile as one text, together with the pinned entries.
KORVELLA_RECORD(ProfileSummaryResponse, KORVELLA_PROFILE_SUMMARY_FIELDS);

// The count is Required, so an answer without it is a read error and is not taken for zero waiting
// patches.
#define KORVELLA_PATCH_STATS_FIELDS(F) F(qint64, pendingCount, "pending_count", Required, = 0)

// How many patches wait for review.
KORVELLA_RECORD(PatchStatsResponse, KORVELLA_PATCH_STATS_FIELDS);

} // namespace korvella
