/*
 * Defines the four search records from the header's field lists and turns a hybrid answer into the
 * plain one, hit by hit in the same order.
 */
#include "data/models/search_result.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(SearchResult, KORVELLA_SEARCH_RESULT_FIELDS);
KORVELLA_RECORD_DEFINE(SearchResponse, KORVELLA_SEARCH_RESPONSE_FIELDS);
KORVELLA_RECORD_DEFINE(HybridSearchResult, KORVELLA_HYBRID_SEARCH_RESULT_FIELDS);
KORVELLA_RECORD_DEFINE(HybridSearchResponse, KORVELLA_HYBRID_SEARCH_RESPONSE_FIELDS);

SearchResponse toSearchResponse(const HybridSearchResponse& hybrid) {
    QList<SearchResult> results;
    results.reserve(hybrid.results().size());
    for (const HybridSearchResult& hit : hybrid.results()) {
        // Designators must follow the order of the field list. matchedAlias is left out and stays
        // empty, so displayNameOf falls back to the name, which here is the hit's title.
        results.append(SearchResult({.id = hit.id(),
                                     .entityType = hit.entityType(),
                                     .name = hit.title(),
                                     .subtitle = hit.subtitle(),
                                     .dueDate = hit.dueDate(),
                                     .hasDueTime = hit.hasDueTime(),
                                     .priority = hit.priority(),
                                     .completedAt = hit.completedAt(),
                                     .archived = hit.archived()}));
    }
    // With no hits the results are empty, but the query and degraded flag still carry over.
    return SearchResponse({.results = std::move(results), .query = hybrid.query(), .degraded = hybrid.degraded()});
}

} // namespace korvella
