#include "features/tasks/tasks_notifier.h"

#include "core/log/log.h"
#include "core/network/user_scoped_providers.h"
#include "features/tasks/task_providers.h"

namespace korvella {
namespace {

[[maybe_unused]] const bool tasksRegistered = [] {
    registerUserScopedProvider(1, QStringLiteral("tasksProvider"),
                               [](ProviderContainer& container) { container.invalidate(tasksProvider); });
    return true;
}();

constexpr std::int64_t kRefreshThrottleUs = 30'000'000;

} // namespace

QCoro::Task<QList<Task>> TasksNotifier::build(Ref& ref) {
    m_repository = ref.watch(taskRepositoryProvider);
    m_clock = ref.watch(taskClockProvider);
    auto keep = shared_from_this();
    auto repository = m_repository;
    const quint64 since = m_writeSequence;
    ++m_readsInFlight;
    ActiveTasksRead read;
    try {
        read = co_await repository->readActiveTasks();
    } catch (...) {
        readFinished();
        throw;
    }
    if (read.fromServer)
        m_lastRefreshedAt = m_clock->nowUtc();
    QList<Task> merged = keepLocalWrites(std::move(read.tasks), since);
    readFinished();
    co_return merged;
}

void TasksNotifier::readFinished() {
    if (--m_readsInFlight <= 0) {
        m_readsInFlight = 0;
        m_localWrites.clear();
    }
}

QList<Task> TasksNotifier::keepLocalWrites(QList<Task> server, quint64 since) const {
    if (m_localWrites.isEmpty())
        return server;
    QHash<QString, const LocalWrite*> recent;
    for (auto it = m_localWrites.cbegin(); it != m_localWrites.cend(); ++it)
        if (it->sequence > since)
            recent.insert(it.key(), &it.value());
    if (recent.isEmpty())
        return server;
    QList<Task> out;
    out.reserve(server.size());
    QSet<QString> placed;
    for (const Task& task : server) {
        const auto it = recent.constFind(task.id());
        if (it == recent.cend()) {
            out.append(task);
        } else if ((*it)->task && !placed.contains(task.id())) {
            out.append(*(*it)->task);
            placed.insert(task.id());
        }
    }
    for (auto it = recent.cbegin(); it != recent.cend(); ++it)
        if ((*it)->task && !placed.contains(it.key()))
            out.append(*(*it)->task);
    return out;
}

QCoro::Task<std::optional<QList<Task>>> TasksNotifier::reload(const char* failureText) {
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository) {
        // Not built yet: the first read is the build's.
        co_return std::nullopt;
    }
    m_isRefreshing = true;
    const quint64 since = m_writeSequence;
    ++m_readsInFlight;
    std::exception_ptr failure;
    ActiveTasksRead read;
    try {
        read = co_await repository->readActiveTasks();
    } catch (...) {
        failure = std::current_exception();
    }
    m_isRefreshing = false;
    if (failure) {
        readFinished();
        logError(QStringLiteral("[TasksNotifier]"), QString::fromLatin1(failureText), failure);
        co_return std::nullopt;
    }
    QList<Task> merged = keepLocalWrites(std::move(read.tasks), since);
    readFinished();
    if (read.fromServer)
        m_lastRefreshedAt = m_clock->nowUtc();
    if (mounted()) {
        const QList<Task>* current = state().valuePtr();
        if (!current || *current != merged)
            setState(AsyncValue<QList<Task>>::data(merged));
    }
    co_return merged;
}

QCoro::Task<bool> TasksNotifier::silentRefresh() {
    if (m_isRefreshing)
        co_return false;
    auto keep = shared_from_this();
    auto result = co_await reload("Silent refresh failed");
    co_return result.has_value();
}

QCoro::Task<> TasksNotifier::refresh() {
    if (m_lastRefreshedAt && m_clock->nowMicroseconds() - m_lastRefreshedAt->microsecondsSinceEpoch() < kRefreshThrottleUs)
        co_return;
    if (m_isRefreshing)
        co_return;
    auto keep = shared_from_this();
    co_await reload("Refresh failed");
}

QList<Task> TasksNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<Task>* list = state().valuePtr();
    return list ? *list : QList<Task>{};
}

void TasksNotifier::publish(QList<Task> list, const QStringList& touched, bool removed) {
    if (m_readsInFlight > 0) {
        ++m_writeSequence;
        for (const QString& id : touched) {
            LocalWrite write{m_writeSequence, std::nullopt};
            if (!removed) {
                for (const Task& task : list)
                    if (task.id() == id) {
                        write.task = task;
                        break;
                    }
                if (!write.task)
                    continue; // nothing changed for this id
            }
            m_localWrites.insert(id, write);
        }
    }
    setState(AsyncValue<QList<Task>>::data(std::move(list)));
}

void TasksNotifier::appendTask(const Task& task) {
    QList<Task> list = currentList();
    list.append(task);
    publish(std::move(list), {task.id()}, false);
}

void TasksNotifier::upsertTask(const Task& task) {
    QList<Task> list = currentList();
    bool found = false;
    for (Task& t : list)
        if (t.id() == task.id()) {
            t = task;
            found = true;
            break;
        }
    if (!found)
        list.append(task);
    publish(std::move(list), {task.id()}, false);
}

void TasksNotifier::removeById(const QString& id) {
    QList<Task> list = currentList();
    list.removeIf([&id](const Task& t) { return t.id() == id; });
    publish(std::move(list), {id}, true);
}

void TasksNotifier::replaceTask(const Task& task) {
    QList<Task> list = currentList();
    for (Task& t : list)
        if (t.id() == task.id())
            t = task;
    publish(std::move(list), {task.id()}, false);
}

} // namespace korvella

namespace korvella {

void TasksNotifier::replaceTasks(const QList<Task>& tasks) {
    QHash<QString, const Task*> byId;
    QStringList touched;
    for (const Task& t : tasks) {
        byId.insert(t.id(), &t);
        touched << t.id();
    }
    QList<Task> list = currentList();
    for (Task& t : list)
        if (const auto it = byId.constFind(t.id()); it != byId.cend())
            t = **it;
    publish(std::move(list), touched, false);
}

} // namespace korvella
