#include "features/tasks/task_lookups.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "features/tasks/task_providers.h"

namespace korvella {
std::optional<TaskDescriptionCache::Entry> TaskDescriptionCache::get(const QString& id) const {
    const auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

void TaskDescriptionCache::put(const QString& id, Entry entry) {
    m_entries.insert(id, std::move(entry));
}

void TaskDescriptionCache::clear() {
    m_entries.clear();
}

QCoro::Task<std::optional<Task>> fetchTaskDetailById(Ref& ref, QString id) {
    const std::optional<Task> local = ref.watch(taskByIdProvider(id));
    auto repository = ref.read(taskRepositoryProvider);
    if (!local) {
        try {
            co_return co_await repository->getTask(id, ref.cancelToken());
        } catch (const CancelledError&) {
            throw; // the build went: not a failure to log
        } catch (const std::exception& error) {
            logError(QStringLiteral("[TaskDetailById]"), QStringLiteral("Failed to fetch task ") + id, error);
            co_return std::nullopt;
        }
    }
    if (local->descriptionDelta())
        co_return local;
    // The cache of this user: a body that arrives after a change of user goes with the old cache.
    const auto cache = ref.read(taskDescriptionCacheProvider);
    if (auto entry = cache->get(id); entry && entry->version == local->version())
        co_return local->copyWith({.description = entry->description, .descriptionDelta = entry->descriptionDelta});
    try {
        Task fetched = co_await repository->getTask(id, ref.cancelToken());
        cache->put(id, {fetched.description(), fetched.descriptionDelta(), local->version()});
        co_return local->copyWith(
            {.description = fetched.description(), .descriptionDelta = fetched.descriptionDelta()});
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TaskDetailById]"), QStringLiteral("Body hydration failed for ") + id, error);
        co_return local;
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TaskDescriptionCache>> taskDescriptionCacheProvider =
    Provider<std::shared_ptr<TaskDescriptionCache>>([](Ref&) { return std::make_shared<TaskDescriptionCache>(); },
                                                    {.name = "taskDescriptionCacheProvider"});

extern const ProviderFamily<Provider<std::optional<Task>>, QString> taskByIdProvider =
    Provider<std::optional<Task>>::family<QString>(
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

extern const ProviderFamily<FutureProvider<std::optional<Task>>, QString> taskDetailByIdProvider =
    FutureProvider<std::optional<Task>>::family<QString>(
        [](Ref& ref, const QString& id) { return fetchTaskDetailById(ref, id); }, {.autoDispose = true});

extern const ProviderFamily<FutureProvider<TaskCounts>, QString> parentTaskCountsProvider =
    FutureProvider<TaskCounts>::family<QString>(
        [](Ref& ref, const QString& parentId) -> QCoro::Task<TaskCounts> {
            auto repository = ref.watch(taskRepositoryProvider);
            co_return co_await repository->getTaskCounts(std::nullopt, parentId, ref.cancelToken());
        },
        {.autoDispose = true});

extern const ProviderFamily<Provider<std::pair<qint64, qint64>>, QString> subtaskProgressProvider =
    Provider<std::pair<qint64, qint64>>::family<QString>(
        [](Ref& ref, const QString& parentId) {
            const AsyncValue<TaskCounts>& server = ref.watch(parentTaskCountsProvider(parentId));
            if (const TaskCounts* counts = server.valuePtr())
                return std::pair<qint64, qint64>{counts->completed, counts->total};
            const auto countChildren = [parentId](const AsyncValue<QList<Task>>& value) -> qint64 {
                const QList<Task>* list = value.valuePtr();
                if (!list)
                    return 0;
                return std::count_if(list->begin(), list->end(),
                                     [&](const Task& t) { return t.parentId() == parentId; });
            };
            const qint64 completed = ref.watch(completedTasksProvider.select(countChildren));
            const qint64 active = ref.watch(tasksProvider.select(countChildren));
            return std::pair<qint64, qint64>{completed, completed + active};
        },
        {.autoDispose = true});

} // namespace korvella
