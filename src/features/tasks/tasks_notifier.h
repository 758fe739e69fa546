#pragma once

#include "core/state/future_provider.h"
#include "core/time/clock.h"
#include "data/models/task.h"
#include "data/repositories/task_repository.h"
#include "shared/utils/queued_create_lists.h"

#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvella {

// Holds the active tasks as one list; writes edit it first and the server's answer corrects it.
class TasksNotifier : public AsyncNotifier<QList<Task>> {
public:
    TasksNotifier();
    QCoro::Task<QList<Task>> build(Ref& ref) override;

    // Reloads without a loading state; false when a reload already runs or the read failed.
    QCoro::Task<bool> silentRefresh();
    // Takes in the server's copies of the tasks the change feed named (`deletes` leave the list); without a list
    // yet, the whole list is read. False when a reload already runs or a read failed.
    QCoro::Task<bool> refreshChanged(QStringList upserts, QStringList deletes);
    // The same, skipped within 30 seconds of the last successful load.
    QCoro::Task<> refresh();

    void appendTask(const Task& task);
    void upsertTask(const Task& task);
    void removeById(const QString& id);
    void replaceTask(const Task& task);
    // Replaces each task of `tasks` by id in one step.
    void replaceTasks(const QList<Task>& tasks);

    // One step by which the list changed in place, for readers that patch what they derived from it.
    struct ListEdit {
        enum class Kind : std::uint8_t { Replaced, Appended, Removed };
        Kind kind;
        qsizetype position;
    };
    // The state's version (one step per change of the list, by whatever means).
    std::uint64_t listVersion() const { return stateVersion(); }
    // The edits that led from version `since` to version `current`, in order; none when the list also
    // changed in another way between them (a load, a state set from outside) or that far back is forgotten.
    std::optional<std::vector<ListEdit>> editsBetween(std::uint64_t since, std::uint64_t current) const;
    // The edits that turn `held` into `read`, in the order to apply them; none when the tasks moved, ids repeat
    // or there are too many.
    static std::optional<std::vector<ListEdit>> readAsEdits(const QList<Task>& held, const QList<Task>& read);
    // Tells this notifier apart from any other, also one made later at the same address.
    std::uint64_t instance() const { return m_instance; }

    // The latest data, or an empty list while there has been none.
    QList<Task> currentList() const;
    std::optional<DateTime> lastRefreshedAt() const { return m_lastRefreshedAt; }
    bool isRefreshing() const { return m_reloading > 0; }

private:
    struct LocalWrite {
        quint64 sequence = 0;
        std::optional<Task> task; // none: removed
    };

    QCoro::Task<std::optional<QList<Task>>> reload(const char* failureText);
    // Shows a read list: as edits in place when it differs from the held one by a few replaced, removed or
    // appended tasks, else as a new list.
    void showRead(const QList<Task>& read);
    // Changes the list in place (copied only when someone else holds it); `change` appends the steps it
    // took to `edits` and returns whether it changed anything.
    template <class F> void editList(F change);
    // While a read runs, what a write left for each id (none: removed), for keepLocalWrites.
    void noteLocalWrites(const QList<std::pair<QString, std::optional<Task>>>& writes);
    // The list the state holds, or none; no copy, so an edit after it stays in place.
    const QList<Task>* heldList() const;
    // The first position of each id, made again after a change; none while ids repeat.
    const QHash<QString, qsizetype>* positions();
    bool positionsCurrent() const { return m_positionsVersion == stateVersion() && m_positionsVersion != 0; }
    // An edit that kept every position keeps the table current; any other leaves it to be made again.
    void keepPositionsAfterEdit(bool wereCurrent, std::uint64_t before);
    // The positions that hold `id`, first to last.
    std::vector<qsizetype> positionsOf(const QString& id);
    void publishUnchanged();
    // A read that began before local writes must not undo them: those tasks keep their local state.
    QList<Task> keepLocalWrites(QList<Task> server, quint64 since) const;
    void readFinished();
    // Shows the list the cache held while the build of `buildRef` waits for the server.
    void showCached(const Ref& buildRef, const QList<Task>& cached, quint64 since, quint64 reloads);
    // A read list with the held tasks whose create still waits in the offline queue (neither the cache nor the
    // server has them yet); follows the queue from the first read, so a create that leaves it brings a reload.
    QList<Task> withQueuedTasks(ProviderContainer& container, QList<Task> read);

    std::shared_ptr<TaskRepository> m_repository;
    const Clock* m_clock = &Clock::system();
    std::optional<DateTime> m_lastRefreshedAt;
    int m_reloading = 0;             // reads of the whole list or of changed tasks running
    bool m_silentRefreshing = false; // a silent refresh running: only it turns another away
    quint64 m_writeSequence = 0;
    int m_readsInFlight = 0;
    quint64 m_reloadsShown = 0; // reloads whose answer reached the state
    QHash<QString, LocalWrite> m_localWrites;
    QueuedCreateWatch m_queuedCreates;

    struct JournalEntry {
        std::uint64_t version; // the list's version the edit made
        ListEdit edit;
    };
    std::vector<JournalEntry> m_journal;
    std::uint64_t m_instance;
    QHash<QString, qsizetype> m_positions;
    std::uint64_t m_positionsVersion = 0; // the list version m_positions describes; 0: none
    bool m_idsRepeat = false;
    static constexpr int kScansBeforeTable = 16;
    std::uint64_t m_scannedVersion = 0; // the version the scans since the table are counted in
    int m_scans = 0;
};

extern const AsyncNotifierProvider<TasksNotifier> tasksProvider;

} // namespace korvella
