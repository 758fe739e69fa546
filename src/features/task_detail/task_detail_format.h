#pragma once

#include "data/models/area.h"
#include "data/models/enumerations.h"
#include "data/models/project.h"
#include "data/models/task.h"
#include "shared/utils/date_labels.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

class TimezoneService;

// The colours of the task detail's values that carry a meaning, the same in both themes.
inline const QColor kDetailOverdueRed{0xB0, 0x43, 0x2A};
inline const QColor kDetailDeadlineAmber{0xD9, 0x9C, 0x3B};
inline const QColor kDetailTodayGreen{0x7A, 0x85, 0x60};
inline const QColor kDetailCoral{0xE2, 0x72, 0x5B};

// 9am, 12pm, 9:05pm.
QString formatCompactClock(int hour, int minute);
// Daily, Weekly, Monthly, Yearly for an interval of 1 (or none); otherwise "Every 2w", "Every 3mo" ...
QString formatRecurrenceShort(RecurrenceFrequency frequency, std::optional<qint64> interval);
// The full screen's schedule value: the day with its time span ("Today 9am–10:30am", "Today, 9am"), then the
// short repeat rule, joined by " • "; "Schedule" when the task has neither.
QString formatScheduleSummary(const Task& task, const DayLabelContext& context);
// Whether the task's due day falls strictly after its deadline's day; false unless both are set.
bool dueAfterDeadline(const Task& task, const TimezoneService& zone);

// The lines of a recurring task's summary; an empty text is a line not shown.
struct RecurrenceInfoLines {
    QString rule;   // the repeat rule in words
    QString next;   // "Next: Tomorrow, 9 AM"
    QString end;    // "Ends Mar 5", "1 occurrence remaining", "All occurrences complete"
    QString counts; // "3 completed · 1 skipped"
    friend bool operator==(const RecurrenceInfoLines&, const RecurrenceInfoLines&) = default;
};
RecurrenceInfoLines recurrenceInfoLines(const Task& task, const DayLabelContext& context);

// Where a task lives, as the detail's rows and tiles resolve it: its project when it names one, else its area,
// else the Inbox; a named project or area that is not loaded is "missing".
struct TaskLocationLookup {
    enum class Kind { inbox, project, area, missingProject, missingArea };
    Kind kind = Kind::inbox;
    QString name;
    std::optional<QColor> color; // from the record's colour text, when readable
    bool archived = false;
};
TaskLocationLookup lookUpTaskLocation(const Task& task, const QList<Project>& projects,
                                      const QList<AreaWithProjects>& areas);

// "Created Today", from a timed stamp without its time; "Completed …" likewise.
QString createdLine(const Task& task, const DayLabelContext& context);
// "" for an open task.
QString completedLine(const Task& task, const DayLabelContext& context);

} // namespace korvella
