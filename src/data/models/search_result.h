#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// entityType is the kind word as the server sends it; words outside the known kinds pass through unchanged.
#define KORVELLA_SEARCH_RESULT_FIELDS(F)                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, subtitle, "subtitle", Nullable, )                                                        \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(bool, hasDueTime, "has_due_time", Defaulted, = false)                                                            \
    F(std::optional<QString>, priority, "priority", Nullable, )                                                        \
    F(std::optional<DateTime>, completedAt, "completed_at", Nullable, )                                                \
    F(bool, archived, "archived", Defaulted, = false)                                                                  \
    F(std::optional<QString>, matchedAlias, "matched_alias", Nullable, )

// One hit of the keyword or mention search.
KORVELLA_RECORD(SearchResult, KORVELLA_SEARCH_RESULT_FIELDS);

#define KORVELLA_SEARCH_RESPONSE_FIELDS(F)                                                                             \
    F(QList<SearchResult>, results, "results", Required, )                                                             \
    F(QString, query, "query", Required, )                                                                             \
    F(bool, degraded, "degraded", Defaulted, = false)

// The answer of the keyword and of the mention search, hits in the server's order.
KORVELLA_RECORD(SearchResponse, KORVELLA_SEARCH_RESPONSE_FIELDS);

// Hybrid hits carry the name as `title` and never an alias.
#define KORVELLA_HYBRID_SEARCH_RESULT_FIELDS(F)                                                                        \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, entityType, "entity_type", Required, )                                                                  \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, subtitle, "subtitle", Nullable, )                                                        \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(bool, hasDueTime, "has_due_time", Defaulted, = false)                                                            \
    F(std::optional<QString>, priority, "priority", Nullable, )                                                        \
    F(std::optional<DateTime>, completedAt, "completed_at", Nullable, )                                                \
    F(bool, archived, "archived", Defaulted, = false)

// One hit of the hybrid (keyword and meaning) search.
KORVELLA_RECORD(HybridSearchResult, KORVELLA_HYBRID_SEARCH_RESULT_FIELDS);

#define KORVELLA_HYBRID_SEARCH_RESPONSE_FIELDS(F)                                                                      \
    F(QList<HybridSearchResult>, results, "results", Required, )                                                       \
    F(QString, query, "query", Required, )                                                                             \
    F(QString, strategy, "strategy", Required, )                                                                       \
    F(qint64, totalKeywordMatches, "total_keyword_matches", Required, = 0)                                             \
    F(qint64, totalSemanticMatches, "total_semantic_matches", Required, = 0)                                           \
    F(bool, degraded, "degraded", Defaulted, = false)

// The answer of the hybrid search.
KORVELLA_RECORD(HybridSearchResponse, KORVELLA_HYBRID_SEARCH_RESPONSE_FIELDS);

// The hybrid answer in the one shape the palette shows: titles become names, the strategy and totals go.
SearchResponse toSearchResponse(const HybridSearchResponse& hybrid);

// What a pick shows and inserts: the alias that matched, else the name.
inline QString displayNameOf(const SearchResult& result) {
    return result.matchedAlias() ? *result.matchedAlias() : result.name();
}

} // namespace korvella
