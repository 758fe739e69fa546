#pragma once

#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// What a saved-filter request carries: shared by the create and update requests.
#define KORVELLA_PINNED_FILTER_REQUEST_FIELDS(F)                                                                       \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(FilterCriteria, criteria, "criteria", Required, )

#define KORVELLA_DATE_RANGE_FIELDS(F)                                                                                  \
    F(DateTime, start, "start", Required, )                                                                            \
    F(DateTime, end, "end", Required, )

// The due-date span of a saved filter (a type of its own, never equal to another period record).
KORVELLA_RECORD(DateRange, KORVELLA_DATE_RANGE_FIELDS);

// The lists hold texts as the filter editor sets them; the record does not interpret them.
#define KORVELLA_FILTER_CRITERIA_FIELDS(F)                                                                             \
    F(QList<QString>, entityTypes, "entity_types", Defaulted, )                                                        \
    F(QList<QString>, areaIds, "area_ids", Defaulted, )                                                                \
    F(QList<QString>, projectIds, "project_ids", Defaulted, )                                                          \
    F(QList<QString>, tagIds, "tag_ids", Defaulted, )                                                                  \
    F(QList<QString>, priorities, "priorities", Defaulted, )                                                           \
    F(std::optional<DueDatePreset>, dueDatePreset, "due_date_preset", Nullable, )                                      \
    F(std::optional<DateRange>, dueDateRange, "due_date_range", Nullable, )                                            \
    F(CompletionStatus, completionStatus, "completion_status", Defaulted, = CompletionStatus::active)                  \
    F(std::optional<QString>, titleContains, "title_contains", Nullable, )

// What a saved filter matches.
KORVELLA_RECORD(FilterCriteria, KORVELLA_FILTER_CRITERIA_FIELDS);

// True when the criteria narrow nothing: no list entries, no preset or range, status active and
// no title text (an empty title text still counts as set).
bool isEmpty(const FilterCriteria& criteria);

#define KORVELLA_PINNED_FILTER_FIELDS(F)                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, name, "name", Required, )                                                                               \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(bool, isDefault, "is_default", Defaulted, = false)                                                               \
    F(FilterCriteria, criteria, "criteria", Required, )                                                                \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// A saved filter.
KORVELLA_RECORD(PinnedFilter, KORVELLA_PINNED_FILTER_FIELDS);

// icon is set by no caller and always goes out as null.
#define KORVELLA_CREATE_PINNED_FILTER_REQUEST_FIELDS(F) KORVELLA_PINNED_FILTER_REQUEST_FIELDS(F)

// The body that saves a new filter; the server gives it its id.
KORVELLA_RECORD(CreatePinnedFilterRequest, KORVELLA_CREATE_PINNED_FILTER_REQUEST_FIELDS);

// icon and sortOrder are set by no caller and always go out as null.
#define KORVELLA_UPDATE_PINNED_FILTER_REQUEST_FIELDS(F)                                                                \
    KORVELLA_PINNED_FILTER_REQUEST_FIELDS(F)                                                                           \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )

// The body that changes a saved filter.
KORVELLA_RECORD(UpdatePinnedFilterRequest, KORVELLA_UPDATE_PINNED_FILTER_REQUEST_FIELDS);

} // namespace korvella
