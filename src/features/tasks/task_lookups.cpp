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
