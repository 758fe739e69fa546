/*
 * Defines the filter records from the header's field lists and tells whether a set of criteria
 * narrows anything beyond the default.
 */
#include "data/models/pinned_filter.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(DateRange, KORVELLA_DATE_RANGE_FIELDS);
KORVELLA_RECORD_DEFINE(FilterCriteria, KORVELLA_FILTER_CRITERIA_FIELDS);
KORVELLA_RECORD_DEFINE(PinnedFilter, KORVELLA_PINNED_FILTER_FIELDS);
KORVELLA_RECORD_DEFINE(CreatePinnedFilterRequest, KORVELLA_CREATE_PINNED_FILTER_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdatePinnedFilterRequest, KORVELLA_UPDATE_PINNED_FILTER_REQUEST_FIELDS);

// Active is the default status, so criteria holding only another status are not empty. A new
// criteria field must be added here by hand.
bool isEmpty(const FilterCriteria& criteria) {
    return criteria.entityTypes().isEmpty() && criteria.areaIds().isEmpty() && criteria.projectIds().isEmpty() &&
           criteria.tagIds().isEmpty() && criteria.priorities().isEmpty() && !criteria.dueDatePreset() &&
           !criteria.dueDateRange() && criteria.completionStatus() == CompletionStatus::active &&
           !criteria.titleContains();
}

} // namespace korvella
