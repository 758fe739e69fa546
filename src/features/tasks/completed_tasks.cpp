#include "features/tasks/completed_tasks.h"

#include "core/log/log.h"
#include "data/repositories/due_date_wire.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tasks/task_providers.h"

namespace korvella {
QCoro::Task<QList<Task>> CompletedTasks::build(Ref& ref) {
    m_repository = ref.watch(taskRepositoryProvider);
    auto keep = shared_from_this();
    m_items.clear();
    m_total = 0;
    m_hasMore = true;
    co_return co_await fetchPage(0);
}

QCoro::Task<QList<Task>> CompletedTasks::fetchPage(qint64 offset) {
    auto keep = shared_from_this();
    auto repository = m_repository;
    const quint64 tagsSince = entityTagsMark(ref().container());
    CompletedTasksPage page = co_await repository->getCompletedTasks(offset, m_completedBefore);
    if (mounted())
        seedEntityTags(ref().container(), QStringLiteral("task"), page.tasks, tagsSince, true);
    m_total = page.total;
    m_hasMore = page.hasMore;
    if (offset == 0)
        m_items.clear();
    m_items.append(page.tasks);
    // A named copy: GCC 12 moves from a member named in co_return.
    QList<Task> items = m_items;
    co_return items;
}

QCoro::Task<> CompletedTasks::loadMore() {
    if (!m_hasMore || m_isLoadingMore || !m_repository)
        co_return;
    auto keep = shared_from_this();
    m_isLoadingMore = true;
    try {
        QList<Task> items = co_await fetchPage(m_items.size());
        if (mounted())
            setState(AsyncValue<QList<Task>>::data(std::move(items)));
    } catch (const std::exception& error) {
        logError(QStringLiteral("[CompletedTasks]"), QStringLiteral("Load more failed"), error);
    }
    m_isLoadingMore = false;
}

QCoro::Task<bool> CompletedTasks::silentRefresh() {
    if (!m_repository)
        co_return false;
    auto keep = shared_from_this();
    auto repository = m_repository;
    try {
        const quint64 tagsSince = entityTagsMark(ref().container());
        CompletedTasksPage page = co_await repository->getCompletedTasks(0, m_completedBefore);
        if (mounted())
            seedEntityTags(ref().container(), QStringLiteral("task"), page.tasks, tagsSince, true);
        m_total = page.total;
        m_hasMore = page.hasMore;
        m_items = page.tasks;
        publish();
        co_return true;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[CompletedTasks]"), QStringLiteral("Silent refresh failed"), error);
        co_return false;
    }
}

QCoro::Task<> CompletedTasks::reload() {
    if (!m_repository)
        co_return;
    auto keep = shared_from_this();
    m_hasMore = true;
    if (mounted())
        setState(AsyncValue<QList<Task>>::loading().withPrevious(state()));
    try {
        QList<Task> items = co_await fetchPage(0);
        if (mounted())
            setState(AsyncValue<QList<Task>>::data(std::move(items)));
    } catch (...) {
        if (mounted())
            setState(AsyncValue<QList<Task>>::error(std::current_exception()));
    }
}

QCoro::Task<> CompletedTasks::setCompletedBefore(Date day) {
    auto keep = shared_from_this();
    m_completedBefore = userZoneToUtc(DateTime::utc(day.year(), day.month(), day.day(), 23, 59, 59, 999'000),
                                      *ref().read(timezoneServiceProvider));
    co_await reload();
}

QCoro::Task<> CompletedTasks::clearCompletedBefore() {
    if (!m_completedBefore)
        co_return;
    auto keep = shared_from_this();
    m_completedBefore.reset();
    co_await reload();
}

void CompletedTasks::publish() {
    if (mounted())
        setState(AsyncValue<QList<Task>>::data(m_items));
}

void CompletedTasks::prepend(const Task& task) {
    m_items.prepend(task);
    ++m_total;
    publish();
}

void CompletedTasks::removeById(const QString& id) {
    // The total follows what was really removed, so ids that are not loaded cannot drift it down.
    const qsizetype removed = m_items.removeIf([&id](const Task& t) { return t.id() == id; });
    if (removed > 0)
        m_total = std::max<qint64>(0, m_total - 1);
    publish();
}

void CompletedTasks::replaceTask(const Task& task) {
    for (Task& t : m_items)
        if (t.id() == task.id()) {
            t = task;
            publish();
            return;
        }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const AsyncNotifierProvider<CompletedTasks> completedTasksProvider =
    AsyncNotifierProvider<CompletedTasks>(ProviderOptions{.name = "completedTasksProvider"});

} // namespace korvella
