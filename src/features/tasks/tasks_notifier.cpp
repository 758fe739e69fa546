#include "features/tasks/tasks_notifier.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tasks/task_providers.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>

namespace korvella {
namespace {

constexpr std::int64_t kRefreshThrottleUs = 30'000'000;
// Edits remembered for readers that fell behind; one further back rebuilds from the list.
constexpr std::size_t kJournalLength = 256;
// A read that differs from the list in more places than this replaces it whole.
constexpr std::size_t kMaxReadEdits = 64;

std::atomic<std::uint64_t> nextInstance{1};

} // namespace

TasksNotifier::TasksNotifier()
    : m_instance(nextInstance.fetch_add(1)) {}

QCoro::Task<QList<Task>> TasksNotifier::build(Ref& ref) {
    m_repository = ref.watch(taskRepositoryProvider);
    m_clock = ref.watch(taskClockProvider);
    auto keep = shared_from_this();
    auto repository = m_repository;
    const quint64 since = m_writeSequence;
    const quint64 reloads = m_reloadsShown;
    const quint64 tagsSince = entityTagsMark(ref.container());
    ++m_readsInFlight;
    // The cached list shows at once; the server's answer, the build's result, replaces it when it differs.
    std::function<void(const QList<Task>&)> onCached = [this, weakRef = ref.weak_from_this(), since,
                                                        reloads](const QList<Task>& cached) {
        if (const auto buildRef = weakRef.lock())
            showCached(*buildRef, cached, since, reloads);
    };
    ActiveTasksRead read;
    try {
        read = co_await repository->readActiveTasks(ref.cancelToken(), std::move(onCached));
    } catch (...) {
        readFinished();
        throw;
    }
    if (read.fromServer)
        m_lastRefreshedAt = m_clock->nowUtc();
    if (mounted())
        seedEntityTags(this->ref().container(), QStringLiteral("task"), read.tasks, tagsSince, read.fromServer);
    QList<Task> merged = keepLocalWrites(std::move(read.tasks), since);
    readFinished();
    if (mounted())
        merged = withQueuedTasks(this->ref().container(), std::move(merged));
    co_return merged;
}

void TasksNotifier::showCached(const Ref& buildRef, const QList<Task>& cached, quint64 since, quint64 reloads) {
    // A build gone stale or disposed leaves the state to the newer one; a reload's answer is newer than the cache.
    if (!buildRef.mounted() || !mounted() || m_reloadsShown != reloads)
        return;
    // Writes made while the build waits stay on top of the cached list, as they will on the server's; an equal
    // list notifies nobody.
    setState(AsyncValue<QList<Task>>::data(withQueuedTasks(buildRef.container(), keepLocalWrites(cached, since))));
}

QList<Task> TasksNotifier::withQueuedTasks(ProviderContainer& container, QList<Task> read) {
    static const QString path = QStringLiteral("/tasks");
    return m_queuedCreates.listed(container, path, std::move(read), heldList(), [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<TasksNotifier>(weak.lock()))
            detach(self->silentRefresh(), QStringLiteral("[TasksNotifier]"));
    });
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
    ++m_reloading;
    const quint64 since = m_writeSequence;
    const quint64 tagsSince = entityTagsMark(ref().container());
    ++m_readsInFlight;
    std::exception_ptr failure;
    ActiveTasksRead read;
    try {
        read = co_await repository->readActiveTasks();
    } catch (...) {
        failure = std::current_exception();
    }
    --m_reloading;
    if (failure) {
        readFinished();
        logError(QStringLiteral("[TasksNotifier]"), QString::fromLatin1(failureText), failure);
        co_return std::nullopt;
    }
    if (mounted())
        seedEntityTags(ref().container(), QStringLiteral("task"), read.tasks, tagsSince, read.fromServer);
    QList<Task> merged = keepLocalWrites(std::move(read.tasks), since);
    readFinished();
    if (mounted())
        merged = withQueuedTasks(ref().container(), std::move(merged));
    if (read.fromServer)
        m_lastRefreshedAt = m_clock->nowUtc();
    if (mounted()) {
        ++m_reloadsShown;
        showRead(merged);
    }
    co_return merged;
}

std::optional<std::vector<TasksNotifier::ListEdit>> TasksNotifier::readAsEdits(const QList<Task>& held,
                                                                               const QList<Task>& read) {
    // Mostly the same tasks in the same places: then only the records are compared.
    if (held.size() == read.size()) {
        std::vector<ListEdit> edits;
        bool aligned = true;
        for (qsizetype i = 0; i < held.size() && aligned; ++i) {
            if (held[i].id() != read[i].id())
                aligned = false;
            else if (held[i] != read[i])
                edits.push_back({ListEdit::Kind::Replaced, i});
            if (edits.size() > kMaxReadEdits)
                return std::nullopt;
        }
        if (aligned)
            return edits; // places are places, whether or not ids repeat
    }
    // The tasks both lists hold must keep their order and come first in the read, its new ones after them.
    QHash<QString, qsizetype> readAt;
    readAt.reserve(read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (readAt.contains(read[i].id()))
            return std::nullopt; // a repeated id: positions say nothing
        readAt.insert(read[i].id(), i);
    }
    std::vector<ListEdit> edits;
    QSet<QString> heldIds;
    heldIds.reserve(held.size());
    qsizetype kept = 0;
    qsizetype removed = 0;
    for (qsizetype i = 0; i < held.size(); ++i) {
        const Task& task = held[i];
        if (heldIds.contains(task.id()))
            return std::nullopt;
        heldIds.insert(task.id());
        const qsizetype at = readAt.value(task.id(), -1);
        if (at < 0) {
            edits.push_back({ListEdit::Kind::Removed, i - removed});
            ++removed;
        } else if (at != kept) {
            return std::nullopt; // moved
        } else {
            if (read[at] != task)
                edits.push_back({ListEdit::Kind::Replaced, at});
            ++kept;
        }
        if (edits.size() > kMaxReadEdits)
            return std::nullopt;
    }
    for (qsizetype at = kept; at < read.size(); ++at) {
        edits.push_back({ListEdit::Kind::Appended, at});
        if (edits.size() > kMaxReadEdits)
            return std::nullopt;
    }
    // Removals first (each at its place then), so the replacements' and appends' places are those of the read.
    std::stable_partition(edits.begin(), edits.end(),
                          [](const ListEdit& edit) { return edit.kind == ListEdit::Kind::Removed; });
    return edits;
}

void TasksNotifier::showRead(const QList<Task>& read) {
    const QList<Task>* held = heldList();
    const std::optional<std::vector<ListEdit>> edits = held ? readAsEdits(*held, read) : std::nullopt;
    if (!edits) {
        if (!held || *held != read)
            setState(AsyncValue<QList<Task>>::data(read));
        return;
    }
    if (edits->empty())
        return;
    // A few records changed: the list is edited in place, so what is derived from it reworks only those.
    editList([&](QList<Task>& list, std::vector<ListEdit>& steps) {
        for (const ListEdit& edit : *edits) {
            switch (edit.kind) {
            case ListEdit::Kind::Removed:
                list.removeAt(edit.position);
                break;
            case ListEdit::Kind::Replaced:
                list[edit.position] = read[edit.position];
                break;
            case ListEdit::Kind::Appended:
                list.append(read[edit.position]);
                break;
            }
            steps.push_back(edit);
        }
    });
    keepPositionsAfterEdit(false, 0);
}

QCoro::Task<bool> TasksNotifier::refreshChanged(QStringList upserts, QStringList deletes) {
    // A whole read running may answer with a list older than these changes, and would replace them.
    if (m_reloading > 0)
        co_return false;
    auto keep = shared_from_this();
    auto repository = m_repository;
    if (!repository || !heldList()) {
        // No list to patch yet: the whole list is read.
        const bool reloaded = co_await silentRefresh();
        co_return reloaded;
    }
    ++m_reloading;
    const quint64 since = m_writeSequence;
    const quint64 tagsSince = entityTagsMark(ref().container());
    ++m_readsInFlight;
    std::exception_ptr failure;
    TaskRepository::ChangedTasks changed;
    try {
        changed = co_await repository->readChangedTasks(upserts, deletes);
    } catch (...) {
        failure = std::current_exception();
    }
    --m_reloading;
    if (failure) {
        readFinished();
        logError(QStringLiteral("[TasksNotifier]"), QStringLiteral("Refresh of the changed tasks failed"), failure);
        co_return false;
    }
    if (!mounted()) {
        readFinished();
        co_return true;
    }
    seedEntityTags(ref().container(), QStringLiteral("task"), changed.open, tagsSince, true);
    // The held list with the server's copies of the named tasks: in place when held, else after the others.
    const QSet<QString> gone(changed.gone.cbegin(), changed.gone.cend());
    QList<Task> read;
    QSet<QString> placed;
    if (gone.size() + changed.open.size() <= kScansBeforeTable) {
        // A few named tasks: found where they lie, rather than every held task's id looked up by hash.
        read = *heldList();
        std::vector<qsizetype> goneAt;
        for (const QString& id : gone)
            for (qsizetype i : positionsOf(id))
                goneAt.push_back(i);
        for (const Task& task : changed.open) {
            if (gone.contains(task.id()))
                continue;
            const std::vector<qsizetype> at = positionsOf(task.id());
            for (qsizetype i : at)
                read[i] = task;
            if (!at.empty())
                placed.insert(task.id());
        }
        std::sort(goneAt.begin(), goneAt.end(), std::greater<>());
        goneAt.erase(std::unique(goneAt.begin(), goneAt.end()), goneAt.end());
        for (qsizetype i : goneAt)
            read.removeAt(i);
    } else {
        QHash<QString, const Task*> fresh;
        for (const Task& task : changed.open)
            fresh.insert(task.id(), &task);
        read.reserve(heldList()->size() + changed.open.size());
        for (const Task& task : *heldList()) {
            if (gone.contains(task.id()))
                continue;
            if (const auto it = fresh.constFind(task.id()); it != fresh.cend()) {
                read.append(**it);
                placed.insert(task.id());
            } else {
                read.append(task);
            }
        }
    }
    for (const Task& task : changed.open)
        if (!placed.contains(task.id()))
            read.append(task);
    QList<Task> merged = keepLocalWrites(std::move(read), since);
    readFinished();
    merged = withQueuedTasks(ref().container(), std::move(merged));
    ++m_reloadsShown;
    showRead(merged);
    co_return true;
}

QCoro::Task<bool> TasksNotifier::silentRefresh() {
    // Only another silent refresh turns this one away: a screen's refresh running meanwhile shares its request,
    // so the change feed's refresh of a list still loading at start counts and the sync cursor moves on.
    if (m_silentRefreshing)
        co_return false;
    auto keep = shared_from_this();
    m_silentRefreshing = true;
    auto result = co_await reload("Silent refresh failed");
    m_silentRefreshing = false;
    co_return result.has_value();
}

QCoro::Task<> TasksNotifier::refresh() {
    if (m_lastRefreshedAt &&
        m_clock->nowMicroseconds() - m_lastRefreshedAt->microsecondsSinceEpoch() < kRefreshThrottleUs)
        co_return;
    if (m_reloading > 0)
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

std::optional<std::vector<TasksNotifier::ListEdit>> TasksNotifier::editsBetween(std::uint64_t since,
                                                                                std::uint64_t current) const {
    std::vector<ListEdit> edits;
    if (since == current)
        return edits;
    if (since > current)
        return std::nullopt;
    // Every version after `since` must come from a journalled edit, one version step per edit.
    std::uint64_t last = since;
    auto it = std::upper_bound(m_journal.begin(), m_journal.end(), since,
                               [](std::uint64_t v, const JournalEntry& e) { return v < e.version; });
    for (; it != m_journal.end() && it->version <= current; ++it) {
        if (it->version != last && it->version != last + 1)
            return std::nullopt;
        last = it->version;
        edits.push_back(it->edit);
    }
    if (last != current)
        return std::nullopt;
    return edits;
}

template <class F> void TasksNotifier::editList(F change) {
    if (!mounted())
        return;
    editState([&](AsyncValue<QList<Task>>& state) {
        QList<Task>* held = state.mutableValuePtr();
        QList<Task> list = held ? std::move(*held) : QList<Task>{};
        std::vector<ListEdit> edits;
        change(list, edits);
        // A write also ends a loading or failed state, as setting the data would.
        state = AsyncValue<QList<Task>>::data(std::move(list));
        const std::uint64_t version = stateVersion() + 1; // the version setting it makes
        if (m_journal.size() + edits.size() > kJournalLength)
            m_journal.erase(m_journal.begin(), m_journal.begin() + static_cast<std::ptrdiff_t>(m_journal.size() / 2));
        for (const ListEdit& edit : edits)
            m_journal.push_back({version, edit});
    });
}

void TasksNotifier::noteLocalWrites(const QList<std::pair<QString, std::optional<Task>>>& writes) {
    if (m_readsInFlight <= 0)
        return;
    ++m_writeSequence;
    for (const auto& [id, task] : writes)
        m_localWrites.insert(id, LocalWrite{m_writeSequence, task});
}

const QList<Task>* TasksNotifier::heldList() const {
    return mounted() ? state().valuePtr() : nullptr;
}

const QHash<QString, qsizetype>* TasksNotifier::positions() {
    const std::uint64_t version = stateVersion();
    if (m_positionsVersion != version || version == 0) {
        // A scan reads every task's id once, as building the table does, but makes no entries: the first look-ups
        // in a version scan, and the table is built once they keep coming.
        if (m_scannedVersion != version) {
            m_scannedVersion = version;
            m_scans = 0;
        }
        if (m_scans++ < kScansBeforeTable)
            return nullptr;
        m_positions.clear();
        m_idsRepeat = false;
        if (const QList<Task>* list = heldList()) {
            m_positions.reserve(list->size());
            for (qsizetype i = 0; i < list->size(); ++i)
                if (m_positions.contains(list->at(i).id()))
                    m_idsRepeat = true;
                else
                    m_positions.insert(list->at(i).id(), i);
        }
        m_positionsVersion = version;
    }
    return m_idsRepeat ? nullptr : &m_positions;
}

std::vector<qsizetype> TasksNotifier::positionsOf(const QString& id) {
    std::vector<qsizetype> at;
    const QList<Task>* list = heldList();
    if (!list)
        return at;
    if (const QHash<QString, qsizetype>* table = positions()) {
        const qsizetype i = table->value(id, -1);
        if (i >= 0 && i < list->size() && list->at(i).id() == id)
            at.push_back(i);
        if (i < 0 || !at.empty())
            return at;
    }
    for (qsizetype i = 0; i < list->size(); ++i)
        if (list->at(i).id() == id)
            at.push_back(i);
    return at;
}

void TasksNotifier::keepPositionsAfterEdit(bool wereCurrent, std::uint64_t before) {
    // Only when the edit was the one change since.
    m_positionsVersion = wereCurrent && stateVersion() == before + 1 ? stateVersion() : 0;
}

void TasksNotifier::publishUnchanged() {
    // As setting the same data would: a loading or failed state ends, an equal one notifies nobody.
    if (mounted())
        setState(AsyncValue<QList<Task>>::data(currentList()));
}

void TasksNotifier::appendTask(const Task& task) {
    const std::uint64_t before = stateVersion();
    const bool current = positionsCurrent();
    qsizetype at = 0;
    editList([&](QList<Task>& list, std::vector<ListEdit>& edits) {
        at = list.size();
        list.append(task);
        edits.push_back({ListEdit::Kind::Appended, at});
    });
    if (current) {
        if (m_positions.contains(task.id()))
            m_idsRepeat = true;
        else
            m_positions.insert(task.id(), at);
    }
    keepPositionsAfterEdit(current, before);
    noteLocalWrites({{task.id(), task}});
}

void TasksNotifier::upsertTask(const Task& task) {
    if (!mounted())
        return;
    const std::vector<qsizetype> at = positionsOf(task.id());
    if (at.empty()) {
        appendTask(task);
        return;
    }
    const qsizetype first = at.front();
    if (heldList()->at(first) == task) {
        publishUnchanged();
    } else {
        const std::uint64_t before = stateVersion();
        const bool current = positionsCurrent();
        editList([&](QList<Task>& list, std::vector<ListEdit>& edits) {
            list[first] = task;
            edits.push_back({ListEdit::Kind::Replaced, first});
        });
        keepPositionsAfterEdit(current, before);
    }
    noteLocalWrites({{task.id(), task}});
}

void TasksNotifier::removeById(const QString& id) {
    if (!mounted())
        return;
    const std::vector<qsizetype> at = positionsOf(id);
    if (at.empty()) {
        publishUnchanged();
    } else {
        editList([&](QList<Task>& list, std::vector<ListEdit>& edits) {
            for (std::size_t k = 0; k < at.size(); ++k) {
                const qsizetype i = at[k] - static_cast<qsizetype>(k);
                list.removeAt(i);
                edits.push_back({ListEdit::Kind::Removed, i});
            }
        });
        keepPositionsAfterEdit(false, 0);
    }
    noteLocalWrites({{id, std::nullopt}});
}

void TasksNotifier::replaceTask(const Task& task) {
    replaceTasks({task});
}

void TasksNotifier::replaceTasks(const QList<Task>& tasks) {
    if (!mounted())
        return;
    // Every task of the list with one of these ids takes the new record; the last one given for an id wins.
    QHash<QString, const Task*> byId;
    for (const Task& t : tasks)
        byId.insert(t.id(), &t);
    std::vector<qsizetype> at;
    QList<std::pair<QString, std::optional<Task>>> written;
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const std::vector<qsizetype> found = positionsOf(it.key());
        if (found.empty())
            continue; // an id that is not in the list leaves no local write
        written.append({it.key(), **it});
        for (qsizetype i : found)
            if (heldList()->at(i) != **it)
                at.push_back(i);
    }
    if (at.empty()) {
        publishUnchanged();
    } else {
        std::sort(at.begin(), at.end());
        const std::uint64_t before = stateVersion();
        const bool current = positionsCurrent();
        editList([&](QList<Task>& list, std::vector<ListEdit>& edits) {
            for (qsizetype i : at) {
                list[i] = **byId.constFind(list[i].id());
                edits.push_back({ListEdit::Kind::Replaced, i});
            }
        });
        keepPositionsAfterEdit(current, before);
    }
    noteLocalWrites(written);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const AsyncNotifierProvider<TasksNotifier> tasksProvider =
    AsyncNotifierProvider<TasksNotifier>(ProviderOptions{.name = "tasksProvider"});

} // namespace korvella
