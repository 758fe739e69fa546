/*
 * Applies a filter's criteria to in-memory lists of tasks and notes, and turns the same criteria
 * into a short readable summary. filterTasks and filterNotes take their list by value and pass it
 * through one narrowing step for each criterion they support that is set, so a record must satisfy
 * all of these, while within a list of ids or priorities one match is enough. The steps share
 * keepWhere, which preserves the list's order. Preset day tests rely on a FilterDayWindow computed
 * beforehand from a moment and a zone. Only notes are sorted at the end.
 */
#include "features/filters/filter_evaluation.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace korvella {
namespace {

// Narrows the list to the items kept, in one pass that copies only what it keeps: the first pass runs over the
// provider's own list, which a removal in place would detach by copying every item. Each record's fields sit on the
// heap, so the field a pass reads (`field` gives its address) is fetched a few records ahead of the test.
template <class T, class Keep, class Field> void keepWhere(QList<T>& items, Keep keep, Field field) {
    constexpr qsizetype ahead = 8;
    const qsizetype count = items.size();
    // This pointer stays valid through the loop because items is not touched until the final move.
    const T* data = items.constData();
    QList<T> kept;
    bool dropped = false;
    for (qsizetype i = 0; i < count; ++i) {
        // The bound matters because field reads the record at i + ahead to find the address; the
        // last eight records simply go without a prefetch.
        if (i + ahead < count)
            __builtin_prefetch(field(data[i + ahead]));
        if (keep(data[i])) {
            if (dropped)
                kept.append(data[i]);
        } else if (!dropped) {
            // Nothing is copied until the first rejection. With five items whose third fails,
            // items 0 and 1 are copied here at i = 2, and 3 and 4 are appended later if they pass.
            dropped = true;
            kept.reserve(count - i);
            for (qsizetype k = 0; k < i; ++k)
                kept.append(data[k]);
        }
    }
    // When every item passed, the list is left as it came, still sharing its storage with the
    // provider's.
    if (dropped)
        items = std::move(kept);
}

// Gives keepWhere an address to prefetch, not a value to test, so the accessor has to return a
// reference into the record.
const void* completedAtOf(const Task& task) {
    return &task.completedAt();
}

const void* dueDateOf(const Task& task) {
    return &task.dueDate();
}

// A record without a value never matches, so once an area or project is chosen, records that have
// none drop out.
bool listHolds(const QList<QString>& values, const std::optional<QString>& value) {
    return value && values.contains(*value);
}

// The tag ids a record itself brought from its list, when records carry them.
template <class Record> const QList<QString>* recordTagIdsOf(const Record& record) {
    // Decided at compile time, so a record type without tagIds() still compiles and gives a null
    // pointer.
    if constexpr (requires { record.tagIds(); }) {
        using Ids = std::decay_t<decltype(record.tagIds())>;
        // Tag ids may be a plain list or an optional one; an optional without a value counts as
        // the record having brought no tags.
        if constexpr (requires(const Ids& ids) { ids.has_value(); })
            return record.tagIds() ? &*record.tagIds() : nullptr;
        else
            return &record.tagIds();
    }
    (void)record;
    return nullptr;
}

bool holdsAnyOf(const QList<QString>& ids, const QList<QString>& wanted) {
    return std::any_of(ids.begin(), ids.end(), [&wanted](const QString& id) { return wanted.contains(id); });
}

// An entity's tags are the cache's entry when there is one (it follows local edits), else what the record brought.
// The cache's entries of the kind are read once into sets by id, so a record costs one hash lookup rather than a
// key built and looked up in the ordered map.
template <class Record>
void keepTagged(QList<Record>& items, const QString& kind, const QList<QString>& wanted, const EntityTagMap* tags) {
    // Both sets hold views into the map's own keys, so the map must stay unchanged while the pass
    // below runs.
    QSet<QStringView> cached;
    QSet<QStringView> matching;
    if (tags) {
        // The colon is part of the prefix so that a kind whose name merely begins with this one is
        // not picked up. For "task" the key "task:42" gives the id "42".
        const QString prefix = kind + QLatin1Char(':');
        // Keys of one kind lie next to each other in the ordered map, so the scan starts at the
        // first possible key and stops at the first without the prefix.
        for (auto it = tags->lowerBound(prefix); it != tags->cend() && it.key().startsWith(prefix); ++it) {
            const QStringView id = QStringView(it.key()).mid(prefix.size());
            cached.insert(id);
            if (holdsAnyOf(*it, wanted))
                matching.insert(id);
        }
    }
    keepWhere(
        items,
        [&](const Record& record) {
            // A cache entry settles the matter even when its list is empty: a record whose tags
            // were all removed locally is dropped here, although the record itself may still list
            // a wanted tag.
            if (cached.contains(record.id()))
                return matching.contains(record.id());
            const QList<QString>* ids = recordTagIdsOf(record);
            return ids && holdsAnyOf(*ids, wanted);
        },
        [](const Record& record) { return &record.id(); });
}

QString plural(qsizetype count, const char* noun) {
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(noun);
    // One gives "1 area" and three give "3 areas"; the callers skip empty lists, so zero does not
    // arise.
    if (count >= 2)
        text += QLatin1Char('s');
    return text;
}

QDateTime startOfDayIn(const QDate& day, const QTimeZone& zone) {
    // Qt returns the first moment that exists on the day, which is later than midnight where a
    // clock change skips midnight.
    return day.startOfDay(zone);
}

} // namespace

FilterDayWindow FilterDayWindow::at(const DateTime& now, const QTimeZone& zone) {
    FilterDayWindow w;
    // The zone decides which calendar day the moment falls on, so the same moment can give
    // different windows in two zones.
    w.today = QDateTime::fromMSecsSinceEpoch(now.millisecondsSinceEpoch(), zone).date();
    w.tomorrow = w.today.addDays(1);
    // Qt numbers days from Monday = 1 to Sunday = 7, so weeks end on Sunday. On a Wednesday, 7 - 3
    // adds four days; on a Sunday nothing is added and the week ends today. Next week then runs
    // from Monday to Sunday.
    w.weekEnd = w.today.addDays(7 - w.today.dayOfWeek());
    w.nextStart = w.weekEnd.addDays(1);
    w.nextEnd = w.nextStart.addDays(6);
    return w;
}

QDate filterDueDay(const DateTime& due) {
    // Takes the calendar day as the due value itself gives it. No zone is applied here, unlike the
    // conversion of "now" in FilterDayWindow::at.
    const Date day = due.date();
    return QDate(static_cast<int>(day.year()), day.month(), day.day());
}

namespace {

char16_t filterFoldedUnit(char16_t c) {
    // ASCII capitals lie 32 below their small letters, so 'A' (65) becomes 'a' (97) without a
    // Unicode table lookup.
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

} // namespace

bool filterTextContains(QStringView text, QStringView needle) {
    // Empty text is tested before an empty needle, so it matches nothing, not even an empty
    // needle. Refusing a longer needle also keeps the last start position below from going
    // negative.
    if (text.isEmpty() || needle.size() > text.size())
        return false;
    if (needle.isEmpty())
        return true;
    // Unit by unit with an ASCII shortcut. A character outside the basic plane folds as a pair, which Qt's search
    // knows; the text's pairs fold to pairs and so never meet a needle without one.
    char16_t folded[64];
    const qsizetype length = needle.size();
    // Needles beyond the 64 units of the stack buffer go to Qt's search, which avoids a heap
    // allocation for ordinary short ones.
    if (length > qsizetype(std::size(folded)))
        return text.contains(needle, Qt::CaseInsensitive);
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = needle.utf16()[i];
        if (c >= 0xD800 && c <= 0xDFFF)
            return text.contains(needle, Qt::CaseInsensitive);
        folded[i] = filterFoldedUnit(c);
    }
    const char16_t* t = text.utf16();
    // The last start that still leaves room for the whole needle: 10 units of text and a needle of
    // 3 give 7, so t[i + k] never passes the end.
    const qsizetype last = text.size() - length;
    for (qsizetype i = 0; i <= last; ++i) {
        if (filterFoldedUnit(t[i]) != folded[0])
            continue;
        // The first unit has already matched, so the comparison goes on from the second.
        qsizetype k = 1;
        while (k < length && filterFoldedUnit(t[i + k]) == folded[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

QList<Task> filterTasks(QList<Task> tasks, const FilterCriteria& criteria, const FilterEvaluationInputs& inputs) {
    // Entity types are not consulted here; whether tasks are wanted at all is left to the caller.
    switch (criteria.completionStatus()) {
    case CompletionStatus::active:
        keepWhere(
            tasks, [](const Task& t) { return !t.completedAt(); }, completedAtOf);
        break;
    case CompletionStatus::completed:
        keepWhere(
            tasks, [](const Task& t) { return t.completedAt().has_value(); }, completedAtOf);
        break;
    case CompletionStatus::all:
        break;
    }
    if (const auto& areas = criteria.areaIds(); !areas.isEmpty())
        keepWhere(
            tasks, [&areas](const Task& t) { return listHolds(areas, t.areaId()); },
            [](const Task& t) { return &t.areaId(); });
    if (const auto& projects = criteria.projectIds(); !projects.isEmpty())
        keepWhere(
            tasks, [&projects](const Task& t) { return listHolds(projects, t.projectId()); },
            [](const Task& t) { return &t.projectId(); });
    if (const auto& tagIds = criteria.tagIds(); !tagIds.isEmpty())
        keepTagged(tasks, QStringLiteral("task"), tagIds, inputs.tags);
    if (const auto& priorities = criteria.priorities(); !priorities.isEmpty()) {
        keepWhere(
            tasks,
            [&priorities](const Task& t) {
                // The criteria store priorities as names, so the enum value indexes the table of
                // names, whose order must follow the enum. The Latin-1 view compares without
                // building a string for each task.
                const auto name = EnumTraits<TaskPriority>::names[static_cast<std::size_t>(t.priority())];
                return priorities.contains(QLatin1String(name.data(), static_cast<qsizetype>(name.size())));
            },
            [](const Task& t) { return &t.priority(); });
    }
    if (const auto preset = criteria.dueDatePreset()) {
        const FilterDayWindow& w = inputs.days;
        // Handled apart because the other presets reject a task without a due date before
        // comparing days.
        if (*preset == DueDatePreset::noDate) {
            keepWhere(
                tasks, [](const Task& t) { return !t.dueDate(); }, dueDateOf);
        } else {
            keepWhere(
                tasks,
                [&w, preset](const Task& t) {
                    if (!t.dueDate())
                        return false;
                    const QDate d = filterDueDay(*t.dueDate());
                    switch (*preset) {
                    case DueDatePreset::today:
                        return d == w.today;
                    case DueDatePreset::tomorrow:
                        return d == w.tomorrow;
                    case DueDatePreset::thisWeek:
                        // Starts from today rather than Monday: on a Wednesday it covers Wednesday
                        // to Sunday, and an earlier day of the same week counts as overdue.
                        return d >= w.today && d <= w.weekEnd;
                    case DueDatePreset::nextWeek:
                        return d >= w.nextStart && d <= w.nextEnd;
                    case DueDatePreset::overdue:
                        // Whole days are compared, so a task due today is not overdue, whatever
                        // its time of day.
                        return d < w.today;
                    case DueDatePreset::noDate:
                        break;
                    }
                    return false;
                },
                dueDateOf);
        }
    }
    // Applied on top of a preset when both are set, so a task must then satisfy the two together.
    if (const auto& range = criteria.dueDateRange()) {
        const qint64 start = range->start().millisecondsSinceEpoch();
        const qint64 end = range->end().millisecondsSinceEpoch();
        keepWhere(
            tasks,
            [&](const Task& t) {
                if (!t.dueDate())
                    return false;
                // The due day is reduced to its first moment in the given zone and compared with
                // both ends included. A range ending at midday therefore still takes in tasks due
                // that day.
                const qint64 day = startOfDayIn(filterDueDay(*t.dueDate()), inputs.zone).toMSecsSinceEpoch();
                return day >= start && day <= end;
            },
            dueDateOf);
    }
    if (const auto& text = criteria.titleContains()) {
        const QStringView needle = QStringView(*text).trimmed();
        // Text made only of spaces trims to nothing and leaves the list as it is. The needle is a
        // view into the criteria's string, so the criteria must outlive the pass.
        if (!needle.isEmpty())
            keepWhere(
                tasks, [needle](const Task& t) { return filterTextContains(t.title(), needle); },
                [](const Task& t) { return &t.title(); });
    }
    return tasks;
}

QList<Note> filterNotes(QList<Note> notes, const FilterCriteria& criteria, const QSet<QString>& archivedProjectIds,
                        const EntityTagMap* tags) {
    // These exclusions hold whatever the criteria say: archived notes, daily notes, scratch pads
    // and notes of an archived project never appear. A note without a project passes the last
    // test.
    keepWhere(
        notes,
        [&archivedProjectIds](const Note& n) {
            return !n.archivedAt() && !n.isDailyNote() && !n.isScratchPad() &&
                   !(n.projectId() && archivedProjectIds.contains(*n.projectId()));
        },
        [](const Note& n) { return &n.archivedAt(); });
    if (const auto& areas = criteria.areaIds(); !areas.isEmpty())
        keepWhere(
            notes, [&areas](const Note& n) { return listHolds(areas, n.areaId()); },
            [](const Note& n) { return &n.areaId(); });
    if (const auto& projects = criteria.projectIds(); !projects.isEmpty())
        keepWhere(
            notes, [&projects](const Note& n) { return listHolds(projects, n.projectId()); },
            [](const Note& n) { return &n.projectId(); });
    if (const auto& tagIds = criteria.tagIds(); !tagIds.isEmpty())
        keepTagged(notes, QStringLiteral("note"), tagIds, tags);
    if (const auto& text = criteria.titleContains()) {
        const QStringView needle = QStringView(*text).trimmed();
        if (!needle.isEmpty()) {
            keepWhere(
                notes,
                [needle](const Note& n) {
                    // The content is searched only when the title does not match, and a note may
                    // have none.
                    return filterTextContains(n.title(), needle) ||
                           (n.content() && filterTextContains(*n.content(), needle));
                },
                [](const Note& n) { return &n.title(); });
        }
    }
    // Newest change first; notes updated at the same moment keep the order they came in. The sort
    // works on this function's own list, so the caller's order is unaffected.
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
    // Any type not named above, not just the task type, is labelled as tasks.
    return QStringLiteral("Tasks");
}

QString describeFilterCriteria(const FilterCriteria& criteria) {
    // The parts follow a fixed order whatever the order of choosing. Tasks in two areas with
    // completed status read "Tasks, 2 areas, Completed".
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
    // Active is the status a filter starts with, so it goes unmentioned; a filter with nothing
    // else set reads "No filters".
    if (criteria.completionStatus() != CompletionStatus::active)
        parts << completionStatusLabel(criteria.completionStatus());
    if (criteria.titleContains() && !criteria.titleContains()->isEmpty())
        parts << QLatin1Char('"') + *criteria.titleContains() + QLatin1Char('"');
    return parts.isEmpty() ? QStringLiteral("No filters") : parts.join(QStringLiteral(", "));
}

} // namespace korvella
