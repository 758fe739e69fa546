#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "shared/utils/text_controller.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class EditorDraftStore;
class ProviderContainer;
class TaskDraftWriter;
class TaskMutations;

// The panel's write of a task's title and description; fails by throwing. Answers the server's copy when it has one.
using TaskDetailWriter = std::function<QCoro::Task<std::optional<Task>>(QString id, UpdateTaskRequest request)>;

// What one opened task in the detail panel edits, without its view: the title and the description document, their
// debounced saving and the draft kept on disk at every change. Owned by the panel's task view; a pending save
// keeps it alive after the view went, and finishes before the editor is disposed. It never holds the container:
// after a wait it reaches it only through the task notifier, once that says it is still mounted.
class TaskDetailPanelSession final : public std::enable_shared_from_this<TaskDetailPanelSession> {
    struct Private {};

public:
    static constexpr std::chrono::milliseconds debounce{1500};
    static constexpr const char* draftKind = "task";

    // `writer` empty: the task notifier's updateTask.
    static std::shared_ptr<TaskDetailPanelSession> create(ProviderContainer& container, QString taskId,
                                                          TaskDetailWriter writer = {});
    TaskDetailPanelSession(Private, ProviderContainer& container, QString taskId, TaskDetailWriter writer);
    ~TaskDetailPanelSession();
    TaskDetailPanelSession(const TaskDetailPanelSession&) = delete;
    TaskDetailPanelSession& operator=(const TaskDetailPanelSession&) = delete;

    const QString& taskId() const { return m_taskId; }
    const std::optional<Task>& currentTask() const { return m_current; }
    bool dirty() const { return m_dirty; }
    bool saving() const { return m_saving; }
    std::optional<DateTime> lastSavedAt() const { return m_lastSavedAt; }
    TextController& titleController() { return *m_title; }
    QString titleText() const { return m_title->text(); }
    const QList<MentionToken>& titleLinks() const { return m_titleLinks; }
    const QList<MentionToken>& descriptionLinks() const { return m_descriptionLinks; }
    UnifiedEditorController* descriptionEditor() const { return m_editor.get(); }
    EditorAutosaver* autosaver() const { return m_autosaver.get(); }
    // Whether a view still shows the session (false once closed).
    bool shown() const { return !m_closed; }
    // Whether a draft restore is still reading the store.
    bool restoring() const { return m_restoring; }

    // A copy of the task arrived: nothing of the text is taken while dirty; the document is built once.
    void readTask(const Task& task);
    // The user's edits.
    void titleEdited();
    void descriptionEdited();
    void setTitleLinks(QList<MentionToken> links) { m_titleLinks = std::move(links); }
    void setDescriptionLinks(QList<MentionToken> links) { m_descriptionLinks = std::move(links); }

    // Saves now (the version history asks first); true when nothing is left pending.
    QCoro::Task<bool> flush();
    // Takes the editor out at once; a pending save finishes first, then the controller is disposed.
    void disposeEditor(bool alsoTitle);
    // The panel moved to another item: the editor goes (saved first) and the typed state is forgotten.
    void leave();
    // A version was restored: the editor and its saver are dropped unsaved, and the next copy read builds them.
    void resetEditor();
    // The view goes: leave as above, then no callback reaches it any more.
    void close();
    // The task is being deleted: nothing more is saved and nothing more read; the last draft stays for an Undo.
    void abandon();

    // The state the view shows changed.
    std::function<void()> onChanged;
    // A draft write reached the store (its sequence number, the content and the title it stored); for tests and the
    // crash helper.
    std::function<void(int sequence, const QString& content, const QString& title)> onDraftWritten;

    // The request the save sends for the current title and `editor`'s document (the shown one when none is given).
    UpdateTaskRequest saveRequest(const UnifiedEditorController* editor = nullptr) const;

private:
    enum class DraftOp { write, clear };

    void buildEditor(const Task& task);
    void setTitleSilently(const QString& text);
    void markChange();
    void changed();
    QString encodedTitle() const;
    QString snapshot() const;
    bool isBlank() const;
    void onStatus(EditorSaveStatus status);
    void requestDraft(DraftOp op, std::shared_ptr<UnifiedEditorController> source);

    static QCoro::Task<> runSave(std::shared_ptr<TaskDetailPanelSession> self, TaskDetailWriter writer,
                                 std::shared_ptr<UnifiedEditorController> editor);
    static QCoro::Task<> restoreDraft(std::shared_ptr<TaskDetailPanelSession> self,
                                      std::shared_ptr<EditorDraftStore> store,
                                      std::shared_ptr<UnifiedEditorController> controller, Task task);

    QString m_taskId;
    TaskDetailWriter m_writer;
    std::shared_ptr<TaskMutations> m_mutations;
    std::shared_ptr<EditorDraftStore> m_drafts;
    TimerFactory* m_timers;
    const Clock* m_clock;

    std::unique_ptr<TextController> m_title;
    QString m_lastTitle;
    bool m_settingTitle = false;
    std::optional<Task> m_current;
    std::optional<Task> m_builtFor;
    std::shared_ptr<UnifiedEditorController> m_editor;
    std::shared_ptr<EditorAutosaver> m_autosaver;
    QList<MentionToken> m_titleLinks;
    QList<MentionToken> m_descriptionLinks;
    bool m_dirty = false;
    bool m_saving = false;
    std::optional<DateTime> m_lastSavedAt;
    bool m_closed = false;
    bool m_userEdited = false;
    bool m_restoring = false;

    // The version the content builds on: the one read in or returned by the last save; one more while a save runs.
    std::optional<qint64> m_baseVersion;
    bool m_saveInFlight = false;
    std::uint64_t m_changeCount = 0;
    std::uint64_t m_changeCountAtSave = 0;

    std::shared_ptr<TaskDraftWriter> m_draftWriter;
};

} // namespace korvella
