#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace korvella {

// Description bodies fetched for a task version; per user, cleared at sign-in and sign-out.
class TaskDescriptionCache {
public:
    struct Entry {
        std::optional<QString> description;
        std::optional<QString> descriptionDelta;
        qint64 version = 0;
    };
    std::optional<Entry> get(const QString& id) const;
    void put(const QString& id, Entry entry);
    void clear();

private:
    QHash<QString, Entry> m_entries;
};

// The description cache of one container; a reset of the user's providers starts an empty one.
inline const auto taskDescriptionCacheProvider = Provider<std::shared_ptr<TaskDescriptionCache>>(
    [](Ref&) { return std::make_shared<TaskDescriptionCache>(); }, {.name = "taskDescriptionCacheProvider"});

// The first task with the id in the active list, else in the completed list.
inline const auto taskByIdProvider = Provider<std::optional<Task>>::family<QString>(
    [](Ref& ref, const QString& id) -> std::optional<Task> {
        const auto find = [&id](const AsyncValue<QList<Task>>& value) -> std::optional<Task> {
            if (const QList<Task>* list = value.valuePtr())
                for (const Task& t : *list)
                    if (t.id() == id)
                        return t;
            return std::nullopt;
        };
        if (auto active = find(ref.watch(tasksProvider)))
            return active;
        return find(ref.watch(completedTasksProvider));
    },
    {.autoDispose = true});

// The local task with its description filled in once per version.
QCoro::Task<std::optional<Task>> fetchTaskDetailById(Ref& ref, QString id);
inline const auto taskDetailByIdProvider = FutureProvider<std::optional<Task>>::family<QString>(
    [](Ref& ref, const QString& id) { return fetchTaskDetailById(ref, id); }, {.autoDispose = true});

// The server's (completed, total) count of a parent's subtasks.
inline const auto parentTaskCountsProvider = FutureProvider<TaskCounts>::family<QString>(
    [](Ref& ref, const QString& parentId) -> QCoro::Task<TaskCounts> {
        auto repository = ref.watch(taskRepositoryProvider);
        co_return co_await repository->getTaskCounts(std::nullopt, parentId, ref.cancelToken());
    },
    {.autoDispose = true});

// (completed, total) of a parent's subtasks: the server's pair once loaded, the local count before.
inline const auto subtaskProgressProvider = Provider<std::pair<qint64, qint64>>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        const AsyncValue<TaskCounts>& server = ref.watch(parentTaskCountsProvider(parentId));
        if (const TaskCounts* counts = server.valuePtr())
            return std::pair<qint64, qint64>{counts->completed, counts->total};
        const auto countChildren = [parentId](const AsyncValue<QList<Task>>& value) -> qint64 {
            const QList<Task>* list = value.valuePtr();
            if (!list)
                return 0;
            return std::count_if(list->begin(), list->end(), [&](const Task& t) { return t.parentId() == parentId; });
        };
        const qint64 completed = ref.watch(completedTasksProvider.select(countChildren));
        const qint64 active = ref.watch(tasksProvider.select(countChildren));
        return std::pair<qint64, qint64>{completed, completed + active};
    },
    {.autoDispose = true});

} // namespace korvella
