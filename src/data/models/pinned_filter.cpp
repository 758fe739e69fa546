#include "data/models/pinned_filter.h"

namespace korvella {

bool isEmpty(const FilterCriteria& criteria) {
    return criteria.entityTypes().isEmpty() && criteria.areaIds().isEmpty() && criteria.projectIds().isEmpty() &&
           criteria.tagIds().isEmpty() && criteria.priorities().isEmpty() && !criteria.dueDatePreset() &&
           !criteria.dueDateRange() && criteria.completionStatus() == CompletionStatus::active &&
           !criteria.titleContains();
}

} // namespace korvella
