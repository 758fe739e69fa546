#pragma once

#include "core/async/single_flight.h"
#include "core/json/json.h"
#include "data/models/task.h"
#include "data/text/mention_markup.h"
#include "shared/utils/quit_saves.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class EditorDraftStore;
class ProviderContainer;
class TaskDraftWriter;
class UnifiedEditorController;

// What a task's description_delta holds: the block document ({"document": …}), the older operation list, or
// neither (absent, empty, another JSON value, or text that is not JSON; that last one is logged).
struct StoredDescription {
    std::optional<Json> document;
    std::optional<Json> legacyOperations;
};
StoredDescription storedDescriptionOf(const std::optional<QString>& descriptionDelta);

// The links of a stored text placed in the text as shown (MentionMarkup::toPlainText), where a field edits them.
QList<MentionToken> displayTokensOf(const QString& stored);

// The edits of one open full-screen task, apart from its widgets: the title and its links, the description's
// editor, whether anything is unsaved, the draft written at every change and the save. It outlives the screen
// while a save it started on the way out still runs, and the quit sequence flushes it through QuitSaves.
class TaskDetailScreenSession final : public std::enable_shared_from_this<TaskDetailScreenSession> {
    struct Private {};

public:
    using SaveFunction = std::function<QCoro::Task<std::optional<Task>>(QString id, UpdateTaskRequest request)>;
    struct Settings {
        QString taskId;
        // The task write (TaskMutations::updateTask); it fails by throwing.
        SaveFunction save;
        std::shared_ptr<EditorDraftStore> drafts; // none: no drafts
        std::function<bool()> draftsAlive;        // whether the store may still be used; none: always
        std::shared_ptr<QuitSaves> quitSaves;     // none: not flushed on quit
    };

    static std::shared_ptr<TaskDetailScreenSession> create(Settings settings);
    // The session of `taskId` over the container's task writes, draft store and quit saves.
    static std::shared_ptr<TaskDetailScreenSession> forTask(ProviderContainer& container, QString taskId);
    TaskDetailScreenSession(Private, Settings settings);
    ~TaskDetailScreenSession();

    const QString& taskId() const { return m_settings.taskId; }

    // Reads the task unless there are unsaved edits: the title and both link lists, the version the edits build
    // on, and the editor the first time (again only after resetEditor). False when it kept the edits.
    bool read(const Task& task);
    // Drops the editor and the unsaved state (a version was restored): the next read starts afresh.
    void resetEditor();
    UnifiedEditorController* editor() const { return m_editor.get(); }

    const QString& titleText() const { return m_titleText; }
    const QList<MentionToken>& titleLinks() const { return m_titleLinks; }
    const QList<MentionToken>& descriptionLinks() const { return m_descriptionLinks; }

    // The user's edits: each marks the session dirty and writes the draft.
    void setTitle(const QString& plainText);
    void descriptionChanged();
    // Link lists only replace what a save encodes.
    void setTitleLinks(QList<MentionToken> links) { m_titleLinks = std::move(links); }
    void setDescriptionLinks(QList<MentionToken> links) { m_descriptionLinks = std::move(links); }

    bool isDirty() const { return m_dirty; }
    // The user edited since the screen opened (a draft is no longer restored then).
    bool wasEdited() const { return m_edited; }
    bool isSaving() const { return m_save.inFlight(); }
    qint64 baseVersion() const { return m_baseVersion; }

    // The update a save sends now: the encoded title; the description as markdown and its document, or both clears
    // when the document holds no text.
    UpdateTaskRequest saveRequest() const;
    // Saves while there are unsaved edits, joining a save in flight; fails with the save's error. The task the last
    // successful save returned, or nothing when nothing was sent.
    QCoro::Task<std::optional<Task>> save();

    // Puts a draft of the task back (not older than `task`; an older one is deleted), unless the user has edited
    // since: true when it did, and the session is dirty then.
    QCoro::Task<bool> restoreDraft(Task task);
    // Completes once the draft writes asked for so far are in the store (a change's write waits for the frame).
    QCoro::Task<> draftsSettled();

    // The last way out, which cannot be refused (the screen is going): saves in the background when dirty; a
    // failure leaves the draft for the next opening.
    void saveInBackground();

private:
    QString encodedTitle() const;
    QString snapshot() const;
    void changed();
    void writeDraft();
    static QCoro::Task<std::optional<Task>> saveLoop(std::shared_ptr<TaskDetailScreenSession> self);
    static QCoro::Task<std::optional<Task>> savePass(std::shared_ptr<TaskDetailScreenSession> self);
    static QCoro::Task<> flushForQuit(std::weak_ptr<TaskDetailScreenSession> weak);
    static QCoro::Task<bool> restoreRun(std::shared_ptr<TaskDetailScreenSession> self, Task task);

    Settings m_settings;
    std::unique_ptr<UnifiedEditorController> m_editor;
    std::shared_ptr<TaskDraftWriter> m_drafts;
    QString m_titleText;
    QList<MentionToken> m_titleLinks;
    QList<MentionToken> m_descriptionLinks;
    bool m_dirty = false;
    bool m_edited = false;
    qint64 m_baseVersion = 0;
    SingleFlight<std::optional<Task>> m_save;
    QuitSaves::Registration m_quitRegistration;
};

} // namespace korvella
