#pragma once

#include <QHash>
#include <QList>

#include <optional>

#include "core/state/future_provider.h"
#include "core/time/clock.h"
#include "data/models/task.h"
#include "data/repositories/task_repository.h"

namespace korvella {

// Holds the active tasks as one list; writes edit it first and the server's answer corrects it.
class TasksNotifier : public AsyncNotifier<QList<Task>> {
public:
    QCoro::Task<QList<Task>> build(Ref& ref) override;

    // Reloads without a loading state; false when a reload already runs or the read failed.
    QCoro::Task<bool> silentRefresh();
    // The same, skipped within 30 seconds of the last successful load.
    QCoro::Task<> refresh();

    void appendTask(const Task& task);
    void upsertTask(const Task& task);
    void removeById(const QString& id);
    void replaceTask(const Task& task);
    // Replaces each task of `tasks` by id in one step.
    void replaceTasks(const QList<Task>& tasks);

    // The latest data, or an empty list while there has been none.
    QList<Task> currentList() const;
    std::optional<DateTime> lastRefreshedAt() const { return m_lastRefreshedAt; }
    bool isRefreshing() const { return m_isRefreshing; }

private:
    struct LocalWrite {
        quint64 sequence = 0;
        std::optional<Task> task; // none: removed
    };

    QCoro::Task<std::optional<QList<Task>>> reload(const char* failureText);
    void publish(QList<Task> list, const QStringList& touched, bool removed);
    // A read that began before local writes must not undo them: those tasks keep their local state.
    QList<Task> keepLocalWrites(QList<Task> server, quint64 since) const;
    void readFinished();

    std::shared_ptr<TaskRepository> m_repository;
    const Clock* m_clock = &Clock::system();
    std::optional<DateTime> m_lastRefreshedAt;
    bool m_isRefreshing = false;
    quint64 m_writeSequence = 0;
    int m_readsInFlight = 0;
    QHash<QString, LocalWrite> m_localWrites;
};

inline const auto tasksProvider = AsyncNotifierProvider<TasksNotifier>(ProviderOptions{.name = "tasksProvider"});

} // namespace korvella
