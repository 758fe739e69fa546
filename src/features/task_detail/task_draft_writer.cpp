#include "features/task_detail/task_draft_writer.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/shared_completion.h"
#include "core/log/log.h"
#include "core/storage/editor_draft_store.h"

#include <QTimer>

namespace korvella {

std::shared_ptr<TaskDraftWriter> TaskDraftWriter::create(std::shared_ptr<EditorDraftStore> store, QString taskId,
                                                         std::function<bool()> storeAlive) {
    return std::make_shared<TaskDraftWriter>(Private{}, std::move(store), std::move(taskId), std::move(storeAlive));
}

TaskDraftWriter::TaskDraftWriter(Private, std::shared_ptr<EditorDraftStore> store, QString taskId,
                                 std::function<bool()> storeAlive)
    : m_store(std::move(store))
    , m_taskId(std::move(taskId))
    , m_storeAlive(std::move(storeAlive)) {}

void TaskDraftWriter::write(Source source) {
    if (!m_store)
        return;
    m_next = Next{source ? std::move(source) : Source([] { return std::optional<Content>(); })};
    schedule();
}

void TaskDraftWriter::clear() {
    if (!m_store)
        return;
    m_next = Next{};
    schedule();
}

void TaskDraftWriter::schedule() {
    if (!m_idle)
        m_idle = SharedCompletion::create();
    if (m_running || m_scheduled)
        return; // a running write takes the newest next; a scheduled start reads it then
    m_scheduled = true;
    // The call holds the writer, so a change made just before its view went is still written.
    QTimer::singleShot(0, &m_frameContext, [self = shared_from_this()] { self->start(); });
}

void TaskDraftWriter::flush() {
    start();
}

void TaskDraftWriter::start() {
    m_scheduled = false;
    if (m_running || !m_next)
        return;
    m_running = true;
    detach(drain(shared_from_this()), QStringLiteral("TaskDraftWriter"));
}

QCoro::Task<> TaskDraftWriter::drain(std::shared_ptr<TaskDraftWriter> self) {
    const QString kindName = QString::fromLatin1(kind);
    while (self->m_next) {
        Next next = std::move(*self->m_next);
        self->m_next.reset();
        if (self->m_storeAlive && !self->m_storeAlive())
            break;
        try {
            if (!next.source) {
                co_await self->m_store->clear(kindName, self->m_taskId);
                continue;
            }
            const std::optional<Content> content = next.source();
            if (!content)
                continue;
            const int sequence = ++self->m_sequence;
            co_await self->m_store->save(kindName, self->m_taskId, content->contentDelta, content->title,
                                         content->baseVersion);
            if (self->onWritten)
                self->onWritten(sequence, *content);
        } catch (const CancelledError&) {
            break;
        } catch (const std::exception& error) {
            // The next change writes again; the editor keeps its content meanwhile.
            logLine(QStringLiteral("TaskDraftWriter: draft write failed for ") + self->m_taskId + QStringLiteral(": ") +
                    errorText(error));
        }
    }
    self->m_running = false;
    self->m_next.reset(); // left only when the store went
    if (auto idle = std::exchange(self->m_idle, nullptr))
        idle->complete();
}

QCoro::Task<> TaskDraftWriter::settled() {
    flush();
    if (!m_idle)
        co_return;
    auto idle = m_idle;
    co_await SharedCompletion::wait(idle);
}

} // namespace korvella
