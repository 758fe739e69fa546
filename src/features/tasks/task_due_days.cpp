#include "features/tasks/task_due_days.h"

#include "core/time/device_timezone.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/tasks_notifier.h"

#include <algorithm>

namespace korvella {
namespace {

bool sameRecord(const Task& a, const Task& b) {
    return &a.fields() == &b.fields();
}

std::optional<Date> openDueDay(const Task& task, const TimezoneService& zone) {
    return task.completedAt() ? std::nullopt : taskDueDay(task, zone);
}

// Stable, so ties keep list order; a run already in order is not sorted again.
template <class Key>
void sortPositions(TaskListPicks::Positions& positions, const std::vector<TaskListEntry>& entries, Key key) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return key(entries[a]) < key(entries[b]); };
    if (!std::is_sorted(positions.begin(), positions.end(), less))
        std::stable_sort(positions.begin(), positions.end(), less);
}

constexpr auto kSortOrder = [](const TaskListEntry& e) { return e.sortOrder; };
constexpr auto kDueInstant = [](const TaskListEntry& e) { return e.dueUs; };

// The picked records, one after the other across both parts.
class PickedRecords {
public:
    PickedRecords(const QList<Task>& tasks, const PickedTaskList::Parts& parts)
        : m_tasks(tasks)
        , m_parts(parts) {}
    std::size_t size() const { return m_parts[0].size() + m_parts[1].size(); }
    const Task& operator[](std::size_t k) const {
        const std::size_t first = m_parts[0].size();
        return m_tasks[k < first ? m_parts[0][k] : m_parts[1][k - first]];
    }
    // Positions the list does not hold any more (a stale pick) make the picks unusable.
    bool valid() const {
        for (const auto& part : m_parts)
            for (std::uint32_t i : part)
                if (i >= static_cast<std::uint32_t>(m_tasks.size()))
                    return false;
        return true;
    }

private:
    const QList<Task>& m_tasks;
    const PickedTaskList::Parts& m_parts;
};

QList<Task> copyAll(const PickedRecords& picked) {
    QList<Task> out;
    out.reserve(static_cast<qsizetype>(picked.size()));
    for (std::size_t k = 0; k < picked.size(); ++k)
        out.append(picked[k]);
    return out;
}

QMap<Date, QList<Task>> next7DaysAfresh(const QList<Task>& tasks, const ActiveTaskTable& table) {
    QMap<Date, QList<Task>> out;
    for (std::size_t offset = 0; offset < table.picks->next7.size(); ++offset)
        if (!table.picks->next7[offset].empty())
            out.insert(table.today.addDays(static_cast<std::int64_t>(offset)),
                       copyAll(PickedRecords(tasks, {std::span<const std::uint32_t>(table.picks->next7[offset]), {}})));
    return out;
}

} // namespace

TaskListEntry TaskListEntry::of(const Task& task, const TimezoneService& zone) {
    const Task::Fields& f = task.fields();
    TaskListEntry e;
    e.sortOrder = f.sortOrder;
    if (!f.parentId)
        e.flags |= TopLevel;
    if (!f.areaId && !f.projectId)
        e.flags |= Unfiled;
    if (f.projectId)
        e.flags |= InProject;
    if (!f.completedAt) {
        e.flags |= Open;
        if (const auto day = taskDueDay(task, zone)) {
            e.flags |= Dated;
            e.dueDay = static_cast<std::int32_t>(day->daysSinceEpoch());
            e.dueUs = f.dueDate->microsecondsSinceEpoch();
        }
    }
    return e;
}

TaskDueDays ActiveTaskDaysNotifier::daysFor(const QList<Task>& tasks, const ActiveTaskDays& previous,
                                            const TimezoneService& zone) {
    const QList<Task>& before = previous.tasks;
    const qsizetype m = std::min(before.size(), static_cast<qsizetype>(previous.days.size()));
    TaskDueDays days;
    days.reserve(static_cast<std::size_t>(tasks.size()));
    // Walks both lists side by side; a replaced, added or removed task costs one step out of line.
    qsizetype j = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        if (j < m && sameRecord(task, before[j])) {
            days.push_back(previous.days[static_cast<std::size_t>(j++)]);
            continue;
        }
        if (j + 1 < m && sameRecord(task, before[j + 1])) { // one removed
            j += 2;
            days.push_back(previous.days[static_cast<std::size_t>(j - 1)]);
            continue;
        }
        days.push_back(openDueDay(task, zone));
        // One replaced: the next ones line up again one step on; one added: they line up where they are.
        if (j < m && i + 1 < tasks.size() && j + 1 < m && sameRecord(tasks[i + 1], before[j + 1]))
            ++j;
    }
    return days;
}

TaskListPicks ActiveTaskDaysNotifier::pick(const QList<Task>& tasks, const std::vector<TaskListEntry>& entries,
                                           Date today, const QSet<QString>& archived) {
    TaskListPicks picks;
    TaskListPicks::Positions overdue;
    const bool anyArchived = !archived.isEmpty();
    const std::int64_t todayDay = today.daysSinceEpoch();
    const std::size_t n = std::min(entries.size(), static_cast<std::size_t>(tasks.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const TaskListEntry& e = entries[i];
        if (!(e.flags & TaskListEntry::Open))
            continue;
        const auto at = static_cast<std::uint32_t>(i);
        if ((e.flags & (TaskListEntry::TopLevel | TaskListEntry::Unfiled)) ==
            (TaskListEntry::TopLevel | TaskListEntry::Unfiled))
            picks.inbox.push_back(at);
        if (!(e.flags & TaskListEntry::Dated))
            continue;
        // Only then the record itself: whether its project is archived.
        if (anyArchived && (e.flags & TaskListEntry::InProject) &&
            isInArchivedProject(tasks[static_cast<qsizetype>(i)].projectId(), archived))
            continue;
        const std::int64_t offset = e.dueDay - todayDay;
        if (offset < 0) {
            overdue.push_back(at);
            continue;
        }
        if (offset == 0)
            picks.dueToday.push_back(at);
        else if (offset == 1)
            picks.tomorrow.push_back(at);
        if (offset <= 7)
            picks.next7[static_cast<std::size_t>(offset)].push_back(at);
    }
    picks.overdueByDue = overdue;
    picks.overdueBySortOrder = std::move(overdue);
    sortPositions(picks.overdueByDue, entries, kDueInstant);
    for (auto* positions : {&picks.inbox, &picks.overdueBySortOrder, &picks.dueToday, &picks.tomorrow})
        sortPositions(*positions, entries, kSortOrder);
    for (auto& positions : picks.next7)
        sortPositions(positions, entries, kSortOrder);
    return picks;
}

ActiveTaskTable ActiveTaskDaysNotifier::build(Ref& ref) {
    const QList<Task>& tasks = detail::activeTasksOf(ref);
    const Date today = ref.watch(todayAnchorProvider);
    const QSet<QString>& archived = ref.watch(archivedProjectIdsProvider);
    const TasksNotifier& source = ref.read(tasksProvider.notifier());
    const std::uint64_t version = source.listVersion();
    const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
    const QString& zoneName = ref.watch(deviceTimezoneProvider);
    const bool sameZone = zoneName == m_zoneName;
    m_zoneName = zoneName;

    bool repick = !m_picks || today != m_today || archived != m_archived;
    bool patched = false;
    std::vector<ReplacedTaskEntry> replaced;
    if (source.instance() == m_source && sameZone) {
        if (const auto edits = source.editsBetween(m_version, version)) {
            // Entries follow the edits' shifts; the edited ones are read again from the list as it is now.
            patched = true;
            std::vector<std::size_t> edited;
            for (const TasksNotifier::ListEdit& edit : *edits) {
                const auto at = static_cast<std::size_t>(edit.position);
                if (edit.position < 0 || at > m_entries.size() ||
                    (at == m_entries.size() && edit.kind != TasksNotifier::ListEdit::Kind::Appended)) {
                    patched = false;
                    break;
                }
                switch (edit.kind) {
                case TasksNotifier::ListEdit::Kind::Replaced:
                    edited.push_back(at);
                    break;
                case TasksNotifier::ListEdit::Kind::Appended:
                    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), TaskListEntry{});
                    for (std::size_t& e : edited)
                        e += e >= at ? 1 : 0;
                    edited.push_back(at);
                    repick = true;
                    break;
                case TasksNotifier::ListEdit::Kind::Removed:
                    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
                    std::erase(edited, at);
                    for (std::size_t& e : edited)
                        e -= e > at ? 1 : 0;
                    repick = true;
                    break;
                }
            }
            if (patched && m_entries.size() == static_cast<std::size_t>(tasks.size())) {
                for (std::size_t at : edited) {
                    const TaskListEntry entry = TaskListEntry::of(tasks[static_cast<qsizetype>(at)], zone);
                    if (entry != m_entries[at]) {
                        m_entries[at] = entry;
                        repick = true;
                    }
                    replaced.push_back({static_cast<std::uint32_t>(at), entry});
                }
            } else {
                patched = false;
            }
        }
    }
    if (!patched) {
        m_entries.clear();
        m_entries.reserve(static_cast<std::size_t>(tasks.size()));
        for (const Task& task : tasks)
            m_entries.push_back(TaskListEntry::of(task, zone));
        repick = true;
    }
    m_source = source.instance();
    m_version = version;
    ActiveTaskTable table{.today = today, .serial = ++m_serial};
    if (repick) {
        m_picks = std::make_shared<const TaskListPicks>(pick(tasks, m_entries, today, archived));
        m_today = today;
        m_archived = archived;
    } else {
        table.replaced = std::make_shared<const std::vector<ReplacedTaskEntry>>(std::move(replaced));
    }
    table.picks = m_picks;
    return table;
}

const std::vector<ReplacedTaskEntry>* FollowedTable::nextStep(const ActiveTaskTable& table) const {
    if (!table.replaced || picks != table.picks || serial + 1 != table.serial)
        return nullptr;
    return table.replaced.get();
}

qsizetype PickedTaskList::find(std::span<const std::uint32_t> part, const QList<Task>& tasks,
                               const ReplacedTaskEntry& replaced, bool byDueInstant) {
    // The part is ordered by key and then by position, and every record in it still has the key it
    // was picked with, so a binary search finds the position.
    const auto keyAt = [&](std::uint32_t position) {
        const Task& task = tasks[static_cast<qsizetype>(position)];
        return byDueInstant ? (task.dueDate() ? task.dueDate()->microsecondsSinceEpoch() : 0) : task.sortOrder();
    };
    const std::int64_t key = byDueInstant ? replaced.entry.dueUs : replaced.entry.sortOrder;
    const auto it =
        std::lower_bound(part.begin(), part.end(), replaced.position, [&](std::uint32_t at, std::uint32_t target) {
            if (at >= static_cast<std::uint32_t>(tasks.size()))
                return false;
            const std::int64_t k = at == target ? key : keyAt(at);
            return k < key || (k == key && at < target);
        });
    return it != part.end() && *it == replaced.position ? static_cast<qsizetype>(it - part.begin()) : -1;
}

bool PickedTaskList::holds(const QList<Task>& list, const QList<Task>& tasks, const Parts& parts) {
    const PickedRecords picked(tasks, parts);
    if (static_cast<std::size_t>(list.size()) != picked.size() || !picked.valid())
        return false;
    for (std::size_t k = 0; k < picked.size(); ++k)
        if (!sameRecord(list[static_cast<qsizetype>(k)], picked[k]))
            return false;
    return true;
}

QList<Task> PickedTaskList::patched(QList<Task> previous, const QList<Task>& tasks, const Parts& parts) {
    const PickedRecords picked(tasks, parts);
    if (!picked.valid())
        return {};
    const std::size_t n = picked.size();
    const auto m = static_cast<std::size_t>(previous.size());
    // The part that differs: what lies between the records both lists start and end with.
    std::size_t head = 0;
    while (head < n && head < m && sameRecord(previous[static_cast<qsizetype>(head)], picked[head]))
        ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head &&
           sameRecord(previous[static_cast<qsizetype>(m - 1 - tail)], picked[n - 1 - tail]))
        ++tail;
    const std::size_t oldMiddle = m - head - tail;
    const std::size_t newMiddle = n - head - tail;
    if (std::max(oldMiddle, newMiddle) > n / 4 + 16)
        return copyAll(picked);
    // Writes detach `previous` first should someone else still hold it.
    const std::size_t common = std::min(oldMiddle, newMiddle);
    for (std::size_t k = head; k < head + common; ++k)
        previous[static_cast<qsizetype>(k)] = picked[k];
    if (oldMiddle > newMiddle)
        previous.remove(static_cast<qsizetype>(head + common), static_cast<qsizetype>(oldMiddle - newMiddle));
    for (std::size_t k = head + common; k < head + newMiddle; ++k)
        previous.insert(static_cast<qsizetype>(k), picked[k]);
    return previous;
}

QList<Task> PickedTaskList::build(Ref& ref) {
    const ActiveTaskTable& table = ref.watch(activeTaskDaysProvider);
    const QList<Task>& tasks = detail::activeTasksOf(ref);
    const Parts parts = m_select(*table.picks);
    const std::vector<ReplacedTaskEntry>* step = m_followed.nextStep(table);
    m_followed = {table.picks, table.serial};
    const QList<Task>* last = lastState();
    if (!last)
        return patched({}, tasks, parts);
    if (step) {
        // Only some records changed, each staying where it was: put them in their places.
        std::vector<std::pair<qsizetype, std::uint32_t>> hits;
        for (const ReplacedTaskEntry& replaced : *step) {
            if (!(replaced.entry.flags & TaskListEntry::Open))
                continue;
            qsizetype offset = 0;
            for (const auto& part : parts) {
                if (const qsizetype k = find(part, tasks, replaced, m_byDueInstant); k >= 0)
                    hits.emplace_back(offset + k, replaced.position);
                offset += static_cast<qsizetype>(part.size());
            }
        }
        if (hits.empty())
            return *last;
        std::optional<QList<Task>> previous = takeLastState();
        for (const auto& [k, position] : hits) {
            if (k >= previous->size())
                return patched({}, tasks, parts); // not the list it should be: make it again
            (*previous)[k] = tasks[static_cast<qsizetype>(position)];
        }
        return std::move(*previous);
    }
    if (holds(*last, tasks, parts))
        return *last; // the same list, which notifies nobody
    std::optional<QList<Task>> previous = takeLastState();
    return patched(previous ? std::move(*previous) : QList<Task>{}, tasks, parts);
}

QMap<Date, QList<Task>> PickedNext7Days::build(Ref& ref) {
    const ActiveTaskTable& table = ref.watch(activeTaskDaysProvider);
    const QList<Task>& tasks = detail::activeTasksOf(ref);
    const auto partsOf = [&](std::size_t offset) {
        return PickedTaskList::Parts{std::span<const std::uint32_t>(table.picks->next7[offset]), {}};
    };
    const std::vector<ReplacedTaskEntry>* step = m_followed.nextStep(table);
    m_followed = {table.picks, table.serial};
    const QMap<Date, QList<Task>>* last = lastState();
    if (last && step) {
        std::vector<std::pair<std::size_t, std::pair<qsizetype, std::uint32_t>>> hits; // day offset, place, position
        for (const ReplacedTaskEntry& replaced : *step) {
            if (!(replaced.entry.flags & TaskListEntry::Dated))
                continue;
            const std::int64_t offset = replaced.entry.dueDay - table.today.daysSinceEpoch();
            if (offset < 0 || offset > 7)
                continue;
            const auto day = static_cast<std::size_t>(offset);
            if (const qsizetype k = PickedTaskList::find(table.picks->next7[day], tasks, replaced, false); k >= 0)
                hits.push_back({day, {k, replaced.position}});
        }
        if (hits.empty())
            return *last;
        std::optional<QMap<Date, QList<Task>>> previous = takeLastState();
        for (const auto& [day, place] : hits) {
            const auto it = previous->find(table.today.addDays(static_cast<std::int64_t>(day)));
            if (it == previous->end() || place.first >= it->size())
                return next7DaysAfresh(tasks, table); // not the list it should be: make it again
            (*it)[place.first] = tasks[static_cast<qsizetype>(place.second)];
        }
        return std::move(*previous);
    }
    if (last) {
        bool same = true;
        qsizetype groups = 0;
        for (std::size_t offset = 0; offset < table.picks->next7.size() && same; ++offset) {
            if (table.picks->next7[offset].empty())
                continue;
            ++groups;
            const auto it = last->constFind(table.today.addDays(static_cast<std::int64_t>(offset)));
            same = it != last->cend() && PickedTaskList::holds(*it, tasks, partsOf(offset));
        }
        if (same && groups == last->size())
            return *last;
    }
    std::optional<QMap<Date, QList<Task>>> previous = last ? takeLastState() : std::nullopt;
    QMap<Date, QList<Task>> out;
    for (std::size_t offset = 0; offset < table.picks->next7.size(); ++offset) {
        if (table.picks->next7[offset].empty())
            continue;
        const Date day = table.today.addDays(static_cast<std::int64_t>(offset));
        QList<Task> group = previous ? previous->take(day) : QList<Task>{};
        const auto parts = partsOf(offset);
        out.insert(day, PickedTaskList::holds(group, tasks, parts)
                            ? std::move(group)
                            : PickedTaskList::patched(std::move(group), tasks, parts));
    }
    return out;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<ActiveTaskDaysNotifier> activeTaskDaysProvider =
    NotifierProvider<ActiveTaskDaysNotifier>(ProviderOptions{.autoDispose = true, .name = "activeTaskDaysProvider"});

} // namespace korvella
