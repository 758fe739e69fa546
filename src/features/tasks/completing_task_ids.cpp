#include "features/tasks/completing_task_ids.h"

#include "features/tasks/task_providers.h"

namespace korvella {

QSet<QString> CompletingTaskIds::build(Ref& ref) {
    m_timers = ref.watch(taskTimersProvider);
    return {};
}

bool CompletingTaskIds::tryBegin(const QString& id) {
    if (state().contains(id))
        return false;
    QSet<QString> next = state();
    next.insert(id);
    setState(std::move(next));
    std::weak_ptr<detail::NotifierBase<QSet<QString>>> weak = weak_from_this();
    Mark mark;
    mark.timer = std::shared_ptr<Timer>(m_timers->createTimer([this, weak, id] {
        if (!weak.lock())
            return;
        if (auto it = m_marks.find(id); it != m_marks.end()) {
            it->timerDone = true;
            endIfDone(id);
        }
    }));
    mark.timer->start(std::chrono::milliseconds(1500));
    m_marks.insert(id, std::move(mark));
    return true;
}

void CompletingTaskIds::finish(const QString& id) {
    if (auto it = m_marks.find(id); it != m_marks.end()) {
        it->finished = true;
        endIfDone(id);
    }
}

void CompletingTaskIds::endIfDone(const QString& id) {
    auto it = m_marks.find(id);
    if (it == m_marks.end() || !it->timerDone || !it->finished)
        return;
    // The timer may be the caller: keep it alive until its callback returns.
    std::shared_ptr<Timer> keep = it->timer;
    m_marks.erase(it);
    if (!mounted())
        return;
    QSet<QString> next = state();
    next.remove(id);
    setState(std::move(next));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<CompletingTaskIds> completingTaskIdsProvider = NotifierProvider<CompletingTaskIds>();

} // namespace korvella
