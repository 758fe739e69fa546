#include "features/filters/filter_evaluation.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <type_traits>

namespace korvella {
namespace {

template <class T, class Keep> void keepWhere(QList<T>& items, Keep keep) {
    items.removeIf([&keep](const T& item) { return !keep(item); });
}

bool listHolds(const QList<QString>& values, const std::optional<QString>& value) {
    return value && values.contains(*value);
}

// The tag ids of an entity: the cache's entry when there is one (it follows local edits), else what the record
// itself brought from its list, when records carry them.
template <class Record>
const QStringList* filterTagIdsOf(const Record& record, const QString& kind, const EntityTagMap* tags,
                                  QStringList& scratch) {
    if (tags) {
        const auto it = tags->constFind(entityTagKey(kind, record.id()));
        if (it != tags->constEnd())
            return &*it;
    }
    if constexpr (requires { record.tagIds(); }) {
        using Ids = std::decay_t<decltype(record.tagIds())>;
        if constexpr (requires(const Ids& ids) { ids.has_value(); }) {
            if (!record.tagIds())
                return nullptr;
            scratch = QStringList(record.tagIds()->begin(), record.tagIds()->end());
        } else {
            scratch = QStringList(record.tagIds().begin(), record.tagIds().end());
        }
        return &scratch;
    }
    (void)scratch;
    return nullptr;
}

template <class Record>
void keepTagged(QList<Record>& items, const QString& kind, const QList<QString>& wanted, const EntityTagMap* tags) {
    QStringList scratch;
    keepWhere(items, [&](const Record& record) {
        const QStringList* ids = filterTagIdsOf(record, kind, tags, scratch);
        if (!ids)
            return false;
        return std::any_of(ids->begin(), ids->end(), [&wanted](const QString& id) { return wanted.contains(id); });
    });
}

QString plural(qsizetype count, const char* noun) {
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(noun);
    if (count >= 2)
        text += QLatin1Char('s');
    return text;
}

QDateTime startOfDayIn(const QDate& day, const QTimeZone& zone) {
    return day.startOfDay(zone);
}

} // namespace

FilterDayWindow FilterDayWindow::at(const DateTime& now, const QTimeZone& zone) {
    FilterDayWindow w;
    w.today = QDateTime::fromMSecsSinceEpoch(now.millisecondsSinceEpoch(), zone).date();
    w.tomorrow = w.today.addDays(1);
    w.weekEnd = w.today.addDays(7 - w.today.dayOfWeek());
    w.nextStart = w.weekEnd.addDays(1);
    w.nextEnd = w.nextStart.addDays(6);
    return w;
}

QDate filterDueDay(const DateTime& due) {
    const Date day = due.date();
    return QDate(static_cast<int>(day.year()), day.month(), day.day());
}

bool filterTextContains(QStringView text, QStringView needle) {
    return !text.isEmpty() && text.contains(needle, Qt::CaseInsensitive);
}

QList<Task> filterTasks(QList<Task> tasks, const FilterCriteria& criteria, const FilterEvaluationInputs& inputs) {
    switch (criteria.completionStatus()) {
    case CompletionStatus::active:
        keepWhere(tasks, [](const Task& t) { return !t.completedAt(); });
        break;
    case CompletionStatus::completed:
        keepWhere(tasks, [](const Task& t) { return t.completedAt().has_value(); });
        break;
    case CompletionStatus::all:
        break;
    }
    if (const auto& areas = criteria.areaIds(); !areas.isEmpty())
        keepWhere(tasks, [&areas](const Task& t) { return listHolds(areas, t.areaId()); });
    if (const auto& projects = criteria.projectIds(); !projects.isEmpty())
        keepWhere(tasks, [&projects](const Task& t) { return listHolds(projects, t.projectId()); });
    if (const auto& tagIds = criteria.tagIds(); !tagIds.isEmpty())
        keepTagged(tasks, QStringLiteral("task"), tagIds, inputs.tags);
    if (const auto& priorities = criteria.priorities(); !priorities.isEmpty()) {
        keepWhere(tasks, [&priorities](const Task& t) {
            const auto name = EnumTraits<TaskPriority>::names[static_cast<std::size_t>(t.priority())];
            return priorities.contains(QLatin1String(name.data(), static_cast<qsizetype>(name.size())));
        });
    }
    if (const auto preset = criteria.dueDatePreset()) {
        const FilterDayWindow& w = inputs.days;
        if (*preset == DueDatePreset::noDate) {
            keepWhere(tasks, [](const Task& t) { return !t.dueDate(); });
        } else {
            keepWhere(tasks, [&w, preset](const Task& t) {
                if (!t.dueDate())
                    return false;
                const QDate d = filterDueDay(*t.dueDate());
                switch (*preset) {
                case DueDatePreset::today:
                    return d == w.today;
                case DueDatePreset::tomorrow:
                    return d == w.tomorrow;
                case DueDatePreset::thisWeek:
                    return d >= w.today && d <= w.weekEnd;
                case DueDatePreset::nextWeek:
                    return d >= w.nextStart && d <= w.nextEnd;
                case DueDatePreset::overdue:
                    return d < w.today;
                case DueDatePreset::noDate:
                    break;
                }
                return false;
            });
        }
    }
    if (const auto& range = criteria.dueDateRange()) {
        const qint64 start = range->start().millisecondsSinceEpoch();
        const qint64 end = range->end().millisecondsSinceEpoch();
        keepWhere(tasks, [&](const Task& t) {
            if (!t.dueDate())
                return false;
            const qint64 day = startOfDayIn(filterDueDay(*t.dueDate()), inputs.zone).toMSecsSinceEpoch();
            return day >= start && day <= end;
        });
    }
    if (const auto& text = criteria.titleContains()) {
        const QStringView needle = QStringView(*text).trimmed();
        if (!needle.isEmpty())
            keepWhere(tasks, [needle](const Task& t) { return filterTextContains(t.title(), needle); });
    }
    return tasks;
}

QList<Note> filterNotes(QList<Note> notes, const FilterCriteria& criteria, const QSet<QString>& archivedProjectIds,
                        const EntityTagMap* tags) {
    keepWhere(notes, [&archivedProjectIds](const Note& n) {
        return !n.archivedAt() && !n.isDailyNote() && !n.isScratchPad() &&
               !(n.projectId() && archivedProjectIds.contains(*n.projectId()));
    });
    if (const auto& areas = criteria.areaIds(); !areas.isEmpty())
        keepWhere(notes, [&areas](const Note& n) { return listHolds(areas, n.areaId()); });
    if (const auto& projects = criteria.projectIds(); !projects.isEmpty())
        keepWhere(notes, [&projects](const Note& n) { return listHolds(projects, n.projectId()); });
    if (const auto& tagIds = criteria.tagIds(); !tagIds.isEmpty())
        keepTagged(notes, QStringLiteral("note"), tagIds, tags);
    if (const auto& text = criteria.titleContains()) {
        const QStringView needle = QStringView(*text).trimmed();
        if (!needle.isEmpty()) {
            keepWhere(notes, [needle](const Note& n) {
                return filterTextContains(n.title(), needle) ||
                       (n.content() && filterTextContains(*n.content(), needle));
            });
        }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.updatedAt().isAfter(b.updatedAt()); });
    return notes;
}

QString dueDatePresetLabel(DueDatePreset preset) {
    switch (preset) {
    case DueDatePreset::today:
        return QStringLiteral("Today");
    case DueDatePreset::tomorrow:
        return QStringLiteral("Tomorrow");
    case DueDatePreset::thisWeek:
        return QStringLiteral("This Week");
    case DueDatePreset::nextWeek:
        return QStringLiteral("Next Week");
    case DueDatePreset::overdue:
        return QStringLiteral("Overdue");
    case DueDatePreset::noDate:
        return QStringLiteral("No Due Date");
    }
    return {};
}

QString completionStatusLabel(CompletionStatus status) {
    switch (status) {
    case CompletionStatus::active:
        return QStringLiteral("Active");
    case CompletionStatus::completed:
        return QStringLiteral("Completed");
    case CompletionStatus::all:
        return QStringLiteral("All");
    }
    return {};
}

QString filterEntityTypeLabel(const QString& type) {
    if (type == QLatin1String("note"))
        return QStringLiteral("Notes");
    if (type == QLatin1String("person"))
        return QStringLiteral("People");
    if (type == QLatin1String("organization"))
        return QStringLiteral("Organizations");
    return QStringLiteral("Tasks");
}

QString describeFilterCriteria(const FilterCriteria& criteria) {
    QStringList parts;
    if (!criteria.entityTypes().isEmpty()) {
        QStringList labels;
        for (const QString& type : criteria.entityTypes())
            labels << filterEntityTypeLabel(type);
        parts << labels.join(QStringLiteral(", "));
    }
    if (!criteria.areaIds().isEmpty())
        parts << plural(criteria.areaIds().size(), "area");
    if (!criteria.projectIds().isEmpty())
        parts << plural(criteria.projectIds().size(), "project");
    if (!criteria.tagIds().isEmpty())
        parts << plural(criteria.tagIds().size(), "tag");
    if (!criteria.priorities().isEmpty())
        parts << QStringList(criteria.priorities()).join(QStringLiteral(", ")) + QStringLiteral(" priority");
    if (criteria.dueDatePreset())
        parts << dueDatePresetLabel(*criteria.dueDatePreset());
    if (criteria.dueDateRange())
        parts << QStringLiteral("custom date range");
    if (criteria.completionStatus() != CompletionStatus::active)
        parts << completionStatusLabel(criteria.completionStatus());
    if (criteria.titleContains() && !criteria.titleContains()->isEmpty())
        parts << QLatin1Char('"') + *criteria.titleContains() + QLatin1Char('"');
    return parts.isEmpty() ? QStringLiteral("No filters") : parts.join(QStringLiteral(", "));
}

} // namespace korvella
