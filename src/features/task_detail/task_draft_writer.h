#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class EditorDraftStore;
class SharedCompletion;

// Writes the draft of one open task (kind "task", the task's id) as the user types, without ever making a keystroke
// wait: a change only marks the draft as due, and its content is read and written after the frame. One write is in
// flight, and only the newest change waits behind it (older waiting ones are dropped). A clear after a successful
// save queues the same way, so it never lands before a write that started earlier.
class TaskDraftWriter final : public std::enable_shared_from_this<TaskDraftWriter> {
    struct Private {};

public:
    static constexpr const char* kind = "task";

    struct Content {
        QString contentDelta; // the document's JSON text
        QString title;        // the title with its link markup
        // The task version the content builds on (one more than the last read while a save is in flight).
        std::optional<qint64> baseVersion;
    };
    // Read when the write starts, so the draft holds what is there then; nothing: no editor left to read.
    using Source = std::function<std::optional<Content>()>;

    // Without a store (no signed-in cache) nothing is written. `storeAlive` says whether the store may still be
    // used (its container is mounted): a write after the frame can come after the container went.
    static std::shared_ptr<TaskDraftWriter> create(std::shared_ptr<EditorDraftStore> store, QString taskId,
                                                   std::function<bool()> storeAlive = {});
    TaskDraftWriter(Private, std::shared_ptr<EditorDraftStore> store, QString taskId, std::function<bool()> storeAlive);

    void write(Source source);
    void clear();
    // What waits for the frame starts now: on a way out, while the source can still be read.
    void flush();
    // Flushes, then completes once nothing is in flight or waiting.
    QCoro::Task<> settled();
    bool isBusy() const { return m_running || m_next.has_value(); }

    // A write reached the store: its number (1, 2, …) and what it wrote.
    std::function<void(int sequence, const Content& content)> onWritten;

private:
    // The next operation: a write through its source, or a clear when the source is empty.
    struct Next {
        Source source;
    };
    void schedule();
    void start();
    static QCoro::Task<> drain(std::shared_ptr<TaskDraftWriter> self);

    std::shared_ptr<EditorDraftStore> m_store;
    QString m_taskId;
    std::function<bool()> m_storeAlive;
    std::optional<Next> m_next;
    bool m_running = false;
    bool m_scheduled = false;
    int m_sequence = 0;
    std::shared_ptr<SharedCompletion> m_idle;
    QObject m_frameContext; // the after-the-frame call's context
};

} // namespace korvella
