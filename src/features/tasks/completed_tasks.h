#pragma once

#include "core/state/future_provider.h"
#include "core/time/date.h"
#include "data/models/task.h"
#include "data/repositories/task_repository.h"

#include <QList>

#include <optional>

namespace korvella {

// Holds the completed tasks page by page, newest completion first, with local insertions on top.
class CompletedTasks : public AsyncNotifier<QList<Task>> {
public:
    QCoro::Task<QList<Task>> build(Ref& ref) override;

    QCoro::Task<QList<Task>> fetchPage(qint64 offset);
    QCoro::Task<> loadMore();
    QCoro::Task<bool> silentRefresh();
    QCoro::Task<> reload();
    // Only tasks completed before the end of `day` in the user's zone.
    QCoro::Task<> setCompletedBefore(Date day);
    QCoro::Task<> clearCompletedBefore();

    void prepend(const Task& task);
    void removeById(const QString& id);
    void replaceTask(const Task& task);

    const QList<Task>& items() const { return m_items; }
    qint64 total() const { return m_total; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    std::optional<DateTime> completedBefore() const { return m_completedBefore; }

private:
    void publish();

    std::shared_ptr<TaskRepository> m_repository;
    QList<Task> m_items;
    qint64 m_total = 0;
    bool m_hasMore = true;
    bool m_isLoadingMore = false;
    std::optional<DateTime> m_completedBefore;
};

extern const AsyncNotifierProvider<CompletedTasks> completedTasksProvider;

} // namespace korvella
