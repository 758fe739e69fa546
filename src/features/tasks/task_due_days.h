#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/task.h"
#include "features/tasks/task_selection.h"
#include "features/tasks/tasks_notifier.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace korvella {

class TimezoneService;

namespace detail {
// The active tasks, watched; empty while none have loaded.
inline const QList<Task>& activeTasksOf(Ref& ref) {
    static const QList<Task> none;
    const QList<Task>* list = ref.watch(tasksProvider).valuePtr();
    return list ? *list : none;
}
} // namespace detail

// A list beside each open task's due day.
struct ActiveTaskDays {
    QList<Task> tasks;
    TaskDueDays days;
    friend bool operator==(const ActiveTaskDays& a, const ActiveTaskDays& b) {
        return a.tasks.size() == b.tasks.size() && a.tasks.constData() == b.tasks.constData();
    }
};

// What the fixed lists need of one active task. Kept side by side for the whole list, so their filters
// read one small array instead of every record's fields.
struct TaskListEntry {
    enum Flag : std::uint8_t {
        Open = 1,     // not completed
        Dated = 2,    // open, with a due day
        TopLevel = 4, // no parent
        Unfiled = 8,  // neither area nor project
        InProject = 16,
    };
    std::int64_t sortOrder = 0;
    std::int64_t dueUs = 0;  // the due instant, for the Overdue order
    std::int32_t dueDay = 0; // days since the epoch, when Dated
    std::uint8_t flags = 0;
    friend bool operator==(const TaskListEntry&, const TaskListEntry&) = default;

    static TaskListEntry of(const Task& task, const TimezoneService& zone);
};

// Positions in the active list of each fixed list's tasks, in display order.
struct TaskListPicks {
    using Positions = std::vector<std::uint32_t>;
    Positions inbox;
    Positions overdueBySortOrder; // Today's first part
    Positions overdueByDue;       // Overdue
    Positions dueToday;
    Positions tomorrow;
    std::array<Positions, 8> next7; // by days from today
};

// A position of the active list that took a new record whose entry is the same as before.
struct ReplacedTaskEntry {
    std::uint32_t position;
    TaskListEntry entry;
};

// The picks of the active list for today; a build that finds the picks unchanged keeps the same object.
struct ActiveTaskTable {
    std::shared_ptr<const TaskListPicks> picks;
    Date today;
    std::uint64_t serial = 0; // one more with every build
    // When the picks stayed and only these records changed since the build before; none otherwise.
    std::shared_ptr<const std::vector<ReplacedTaskEntry>> replaced;
    friend bool operator==(const ActiveTaskTable& a, const ActiveTaskTable& b) {
        return a.picks == b.picks && a.serial == b.serial;
    }
};

// Keeps the entries of the active list and the picks of the fixed lists. After edits in place of the list
// it reworks only the entries of the tasks edited, and picks again only when one of those entries changed
// (or the day or the archived projects did).
class ActiveTaskDaysNotifier : public Notifier<ActiveTaskTable> {
public:
    ActiveTaskTable build(Ref& ref) override;

    // The days of `tasks`, reusing those of `previous` for records it already held.
    static TaskDueDays daysFor(const QList<Task>& tasks, const ActiveTaskDays& previous, const TimezoneService& zone);

    // The fixed lists' picks over `entries` (those of `tasks`) for `today`.
    static TaskListPicks pick(const QList<Task>& tasks, const std::vector<TaskListEntry>& entries, Date today,
                              const QSet<QString>& archived);

private:
    std::vector<TaskListEntry> m_entries;
    std::uint64_t m_source = 0;  // the tasks notifier the entries follow
    std::uint64_t m_version = 0; // and the version of its list they describe
    std::shared_ptr<const TaskListPicks> m_picks;
    Date m_today;
    QSet<QString> m_archived;
    // The zone the entries' due days were found in: after a change of zone all are found again.
    QString m_zoneName;
    std::uint64_t m_serial = 0;
};

// What a list keeps of the table it last followed, to tell whether the next one is the very next step.
struct FollowedTable {
    std::shared_ptr<const TaskListPicks> picks;
    std::uint64_t serial = 0;
    // The table's replaced records, when they are all that changed since this list's last build.
    const std::vector<ReplacedTaskEntry>* nextStep(const ActiveTaskTable& table) const;
};

extern const NotifierProvider<ActiveTaskDaysNotifier> activeTaskDaysProvider;

// A fixed list's tasks from the picks: when the same records come out it keeps its last list, and when only
// a few places differ it edits that list in place, so a change elsewhere costs no copy of it.
class PickedTaskList : public Notifier<QList<Task>> {
public:
    using Parts = std::array<std::span<const std::uint32_t>, 2>;
    using Select = Parts (*)(const TaskListPicks&);
    // `byDueInstant`: the parts are in due-instant order, not sort order.
    explicit PickedTaskList(Select select, bool byDueInstant = false)
        : m_select(select)
        , m_byDueInstant(byDueInstant) {}
    QList<Task> build(Ref& ref) override;

    // Where `replaced` sits in `part` (ordered by sort order or due instant, then position), or -1.
    static qsizetype find(std::span<const std::uint32_t> part, const QList<Task>& tasks,
                          const ReplacedTaskEntry& replaced, bool byDueInstant);

    // `previous` turned into the records of `parts` in `tasks`; edited in place where it differs little.
    static QList<Task> patched(QList<Task> previous, const QList<Task>& tasks, const Parts& parts);
    // Whether `list` already holds exactly the records of `parts`.
    static bool holds(const QList<Task>& list, const QList<Task>& tasks, const Parts& parts);

private:
    Select m_select;
    bool m_byDueInstant;
    FollowedTable m_followed;
};

// Next 7 Days by day, each day's list kept or edited like a PickedTaskList.
class PickedNext7Days : public Notifier<QMap<Date, QList<Task>>> {
public:
    QMap<Date, QList<Task>> build(Ref& ref) override;

private:
    FollowedTable m_followed;
};

} // namespace korvella
