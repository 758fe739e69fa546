#pragma once

#include "core/time/date_time.h"
#include "data/models/note.h"
#include "data/models/pinned_filter.h"
#include "data/models/task.h"
#include "features/tags/entity_tags_cache.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

namespace korvella {

// The calendar days a due-date preset is measured from: today in the user's zone and the days around it,
// stepped as calendar days so a day that is 23 or 25 hours long moves nothing.
struct FilterDayWindow {
    QDate today;
    QDate tomorrow;
    QDate weekEnd;   // the coming Sunday, today itself on a Sunday
    QDate nextStart; // the Monday after weekEnd
    QDate nextEnd;   // the Sunday after nextStart

    static FilterDayWindow at(const DateTime& now, const QTimeZone& zone);
};

// What one evaluation reads besides the list: the tag map (only when the criteria name tags), the day window
// (only when they name a preset), the zone a date range is read in.
struct FilterEvaluationInputs {
    const EntityTagMap* tags = nullptr;
    FilterDayWindow days;
    QTimeZone zone = QTimeZone::utc();
};

// The day a due date is written for: its calendar date as held, with no move between zones.
QDate filterDueDay(const DateTime& due);

// The tasks the criteria keep, in list order. Each criterion is one pass over what the one before left;
// the completion status is decided by `completedAt` alone.
QList<Task> filterTasks(QList<Task> tasks, const FilterCriteria& criteria, const FilterEvaluationInputs& inputs);

// The notes the criteria keep, newest change first; archived notes, daily notes, the scratch pad and notes of
// archived projects never appear. Only the areas, projects, tags and text apply to notes.
QList<Note> filterNotes(QList<Note> notes, const FilterCriteria& criteria, const QSet<QString>& archivedProjectIds,
                        const EntityTagMap* tags);

// Case-insensitive containment of `needle` (trimmed by the caller, not empty) in `text`, read in place.
bool filterTextContains(QStringView text, QStringView needle);

// The one-line summary of the criteria ("2 areas, All, "standup""); "No filters" when they narrow nothing.
QString describeFilterCriteria(const FilterCriteria& criteria);

// Labels of the editor's chips and the summary.
QString dueDatePresetLabel(DueDatePreset preset);
QString completionStatusLabel(CompletionStatus status);
QString filterEntityTypeLabel(const QString& type);

} // namespace korvella
