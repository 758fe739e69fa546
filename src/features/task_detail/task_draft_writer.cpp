#include "features/task_detail/task_draft_writer.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/shared_completion.h"
#include "core/log/log.h"
#include "core/storage/editor_draft_store.h"

namespace korvella {

std::shared_ptr<TaskDraftWriter> TaskDraftWriter::create(std::shared_ptr<EditorDraftStore> store, QString taskId) {
    return std::make_shared<TaskDraftWriter>(Private{}, std::move(store), std::move(taskId));
}

TaskDraftWriter::TaskDraftWriter(Private, std::shared_ptr<EditorDraftStore> store, QString taskId)
    : m_store(std::move(store))
    , m_taskId(std::move(taskId)) {}

void TaskDraftWriter::write(Content content) {
    m_next = Next(std::move(content));
    kick();
}

void TaskDraftWriter::clear() {
    m_next = Next(std::nullopt);
    kick();
}

void TaskDraftWriter::kick() {
    if (m_running || !m_store)
        return;
    m_running = true;
    m_idle = SharedCompletion::create();
    detach(drain(shared_from_this()), QStringLiteral("TaskDraftWriter"));
}

QCoro::Task<> TaskDraftWriter::drain(std::shared_ptr<TaskDraftWriter> self) {
    const QString kindName = QString::fromLatin1(kind);
    while (self->m_next) {
        Next next = std::move(*self->m_next);
        self->m_next.reset();
        try {
            if (next)
                co_await self->m_store->save(kindName, self->m_taskId, next->contentDelta, next->title,
                                             next->baseVersion);
            else
                co_await self->m_store->clear(kindName, self->m_taskId);
        } catch (const CancelledError&) {
            break;
        } catch (const std::exception& error) {
            // The next change writes again; the editor keeps its content meanwhile.
            logLine(QStringLiteral("TaskDraftWriter: draft write failed for ") + self->m_taskId + QStringLiteral(": ") +
                    errorText(error));
        }
    }
    self->m_running = false;
    if (auto idle = std::exchange(self->m_idle, nullptr))
        idle->complete();
}

QCoro::Task<> TaskDraftWriter::settled() {
    if (!m_running)
        co_return;
    co_await SharedCompletion::wait(m_idle);
}

} // namespace korvella
