#pragma once

#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace korvella {

class EditorDraftStore;
class SharedCompletion;

// Writes the draft of one open task (kind "task", the task's id) as the user types, without ever making a keystroke
// wait: one write in flight, and only the newest content waits behind it (older waiting content is dropped). A
// clear after a successful save queues the same way, so it never lands before a write that started earlier.
class TaskDraftWriter final : public std::enable_shared_from_this<TaskDraftWriter> {
    struct Private {};

public:
    static constexpr const char* kind = "task";

    struct Content {
        QString contentDelta; // the document's JSON text
        QString title;        // the title with its link markup
        // The task version the content builds on (one more than the last read while a save is in flight).
        qint64 baseVersion = 0;
    };

    // Without a store (no signed-in cache) nothing is written.
    static std::shared_ptr<TaskDraftWriter> create(std::shared_ptr<EditorDraftStore> store, QString taskId);
    TaskDraftWriter(Private, std::shared_ptr<EditorDraftStore> store, QString taskId);

    void write(Content content);
    void clear();
    // Completes once nothing is in flight or waiting.
    QCoro::Task<> settled();
    bool isBusy() const { return m_running; }

private:
    // The next operation: a write, or a clear when the content is empty.
    using Next = std::optional<Content>;
    void kick();
    static QCoro::Task<> drain(std::shared_ptr<TaskDraftWriter> self);

    std::shared_ptr<EditorDraftStore> m_store;
    QString m_taskId;
    std::optional<Next> m_next;
    bool m_running = false;
    std::shared_ptr<SharedCompletion> m_idle;
};

} // namespace korvella
