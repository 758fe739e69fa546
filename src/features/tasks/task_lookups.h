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
extern const Provider<std::shared_ptr<TaskDescriptionCache>> taskDescriptionCacheProvider;

// The first task with the id in the active list, else in the completed list.
extern const ProviderFamily<Provider<std::optional<Task>>, QString> taskByIdProvider;

// The local task with its description filled in once per version.
QCoro::Task<std::optional<Task>> fetchTaskDetailById(Ref& ref, QString id);
extern const ProviderFamily<FutureProvider<std::optional<Task>>, QString> taskDetailByIdProvider;

// The server's (completed, total) count of a parent's subtasks.
extern const ProviderFamily<FutureProvider<TaskCounts>, QString> parentTaskCountsProvider;

// (completed, total) of a parent's subtasks: the server's pair once loaded, the local count before.
extern const ProviderFamily<Provider<std::pair<qint64, qint64>>, QString> subtaskProgressProvider;

} // namespace korvella
