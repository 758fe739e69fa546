#include "features/task_detail/task_detail_panel_session.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "features/task_detail/task_draft_writer.h"
#include "features/tasks/task_link_refresh.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <exception>
#include <utility>

namespace korvella {

namespace {

const QString kSessionLogTag = QStringLiteral("[TaskDetailPanel]");

QCoro::Task<> sessionNothing() {
    co_return;
}

QCoro::Task<std::optional<Task>> sessionWriteThroughMutations(std::shared_ptr<TaskMutations> mutations, QString id,
                                                              UpdateTaskRequest request) {
    co_return co_await mutations->updateTask(std::move(id), std::move(request));
}

} // namespace

std::shared_ptr<TaskDetailPanelSession> TaskDetailPanelSession::create(ProviderContainer& container, QString taskId,
                                                                       TaskDetailWriter writer) {
    auto session = std::make_shared<TaskDetailPanelSession>(Private{}, container, std::move(taskId), std::move(writer));
    // The writer can outlive the session by a frame; its report reaches only a session still there.
    std::weak_ptr<TaskDetailPanelSession> weak = session;
    session->m_draftWriter->onWritten = [weak](int sequence, const TaskDraftWriter::Content& content) {
        if (auto self = weak.lock(); self && self->onDraftWritten)
            self->onDraftWritten(sequence, content.contentDelta, content.title);
    };
    return session;
}

TaskDetailPanelSession::TaskDetailPanelSession(Private, ProviderContainer& container, QString taskId,
                                               TaskDetailWriter writer)
    : m_taskId(std::move(taskId))
    , m_writer(std::move(writer))
    , m_mutations(
          std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this()))
    , m_drafts(container.read(editorDraftStoreProvider))
    , m_timers(container.read(taskTimersProvider))
    , m_clock(container.read(taskClockProvider))
    , m_title(std::make_unique<TextController>())
    , m_draftWriter(
          TaskDraftWriter::create(m_drafts, m_taskId, [mutations = m_mutations] { return mutations->mounted(); })) {
    if (!m_writer) {
        m_writer = [mutations = m_mutations](QString id, UpdateTaskRequest request) {
            return sessionWriteThroughMutations(mutations, std::move(id), std::move(request));
        };
    }
    // The controller is the session's own, so it never reports to a session that is gone.
    QObject::connect(m_title.get(), &TextController::changed, m_title.get(), [this] {
        if (m_settingTitle || m_title->text() == m_lastTitle)
            return;
        m_lastTitle = m_title->text();
        titleEdited();
    });
}

TaskDetailPanelSession::~TaskDetailPanelSession() {
    // Normally closed by the view first; a session dropped without it still stops its saver's timer.
    if (m_autosaver)
        m_autosaver->dispose();
}

void TaskDetailPanelSession::changed() {
    if (!m_closed && onChanged)
        onChanged();
}

void TaskDetailPanelSession::setTitleSilently(const QString& text) {
    m_settingTitle = true;
    m_title->setText(text);
    m_lastTitle = text;
    m_settingTitle = false;
}

void TaskDetailPanelSession::readTask(const Task& task) {
    if (task.id() != m_taskId || m_closed)
        return;
    m_current = task;
    if (m_dirty) {
        // The typed title and description stay as they are, whatever the server's copy says.
        changed();
        return;
    }
    m_titleLinks = parseMentionLinks(task.title());
    const QString description = task.description().value_or(QString());
    m_descriptionLinks = parseMentionLinks(description);
    setTitleSilently(MentionMarkup::toPlainText(task.title()));
    m_baseVersion = task.version();
    if (!m_editor)
        buildEditor(task);
    changed();
}

void TaskDetailPanelSession::buildEditor(const Task& task) {
    std::optional<QString> plain;
    if (task.description())
        plain = MentionMarkup::toPlainText(*task.description());
    m_editor = std::shared_ptr<UnifiedEditorController>(
        UnifiedEditorController::fromContent(plain, task.descriptionDelta(), m_descriptionLinks, *m_clock));
    m_builtFor = task;
    m_userEdited = false;

    std::weak_ptr<TaskDetailPanelSession> weak = weak_from_this();
    auto editor = m_editor;
    EditorAutosaverSettings settings;
    // A flush after the view went runs on a session kept alive by disposeEditor, so the weak lock holds then.
    settings.snapshot = [weak, editor] {
        auto self = weak.lock();
        return self ? self->m_title->text() + QLatin1Char(' ') + editor->toJsonString() : QString();
    };
    settings.isBlank = [weak, editor] {
        auto self = weak.lock();
        return editor->isEmpty() && (!self || self->m_title->text().trimmed().isEmpty());
    };
    // The controller the saver was built with: a flush runs after disposeEditor took it out of the state.
    settings.save = [weak, editor]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self)
            return sessionNothing();
        return runSave(self, self->m_writer, editor);
    };
    settings.debounce = debounce;
    settings.onStatus = [weak](EditorSaveStatus status) {
        if (auto self = weak.lock())
            self->onStatus(status);
    };
    settings.writeDraft = [weak, editor]() -> QCoro::Task<> {
        if (auto self = weak.lock())
            self->requestDraft(DraftOp::write, editor);
        return sessionNothing();
    };
    settings.clearDraft = [weak, editor]() -> QCoro::Task<> {
        if (auto self = weak.lock()) {
            // Typed while the save ran: the draft keeps the newer text instead of going.
            self->requestDraft(self->m_changeCount != self->m_changeCountAtSave ? DraftOp::write : DraftOp::clear,
                               editor);
        }
        return sessionNothing();
    };
    m_autosaver = EditorAutosaver::create(std::move(settings), *m_timers);

    m_restoring = true;
    detach(restoreDraft(shared_from_this(), m_drafts, m_editor, task), kSessionLogTag);
}

QCoro::Task<> TaskDetailPanelSession::restoreDraft(std::shared_ptr<TaskDetailPanelSession> self,
                                                   std::shared_ptr<EditorDraftStore> store,
                                                   std::shared_ptr<UnifiedEditorController> controller, Task task) {
    std::weak_ptr<TaskDetailPanelSession> weak = self;
    self.reset(); // a restore does not keep the session alive
    const auto agrees = [weak, controller] {
        auto s = weak.lock();
        return s && !s->m_closed && s->m_editor == controller && !s->m_userEdited && s->m_mutations->mounted();
    };
    QString restoredTitle;
    bool hasTitle = false;
    // The callbacks are named and the call made before the await: this compiler destroys a capturing lambda built
    // inside a co_await expression twice.
    std::function<void(const Json&)> setContent = [controller](const Json& object) { controller->setContent(object); };
    std::function<void(const QString&)> onTitle = [&restoredTitle, &hasTitle](const QString& title) {
        restoredTitle = title;
        hasTitle = true;
    };
    QCoro::Task<bool> restoring =
        store->restoreInto(task.id(), QString::fromLatin1(draftKind), agrees, task.updatedAt(), task.version(),
                           std::move(setContent), std::move(onTitle));
    const bool restored = co_await std::move(restoring);
    auto s = weak.lock();
    if (!s)
        co_return;
    s->m_restoring = false;
    if (!restored || !agrees()) {
        s->changed();
        co_return;
    }
    if (hasTitle) {
        s->m_titleLinks = parseMentionLinks(restoredTitle);
        s->setTitleSilently(MentionMarkup::toPlainText(restoredTitle));
    }
    s->m_descriptionLinks = controller->extractMentions();
    s->markChange();
    showToast(s->m_mutations->ref().container(), QStringLiteral("Restored unsaved changes"), ToastTone::success);
}

void TaskDetailPanelSession::titleEdited() {
    m_userEdited = true;
    markChange();
}

void TaskDetailPanelSession::descriptionEdited() {
    m_userEdited = true;
    markChange();
}

void TaskDetailPanelSession::markChange() {
    if (m_closed || !m_autosaver)
        return;
    ++m_changeCount;
    m_dirty = true;
    m_autosaver->markDirty();
    requestDraft(DraftOp::write, m_editor);
    changed();
}

QString TaskDetailPanelSession::encodedTitle() const {
    // Encoded before trimming, so the links' offsets still match the text they were taken from.
    return MentionMarkup::encode(m_title->text(), m_titleLinks).trimmed();
}

UpdateTaskRequest TaskDetailPanelSession::saveRequest(const UnifiedEditorController* editor) const {
    if (!editor)
        editor = m_editor.get();
    const Task& task = m_current && m_current->id() == m_taskId ? *m_current : *m_builtFor;
    UpdateTaskRequest::Fields fields;
    fields.title = encodedTitle();
    if (editor && !editor->isDisposed() && !editor->toPlainText().trimmed().isEmpty()) {
        fields.description = editor->toMarkdown().trimmed();
        fields.descriptionDelta = editor->toJsonString();
    }
    fields.clearDescription = !fields.description && task.description().has_value();
    fields.clearDescriptionDelta = !fields.descriptionDelta && task.descriptionDelta().has_value();
    return UpdateTaskRequest(std::move(fields));
}

QCoro::Task<> TaskDetailPanelSession::runSave(std::shared_ptr<TaskDetailPanelSession> self, TaskDetailWriter writer,
                                              std::shared_ptr<UnifiedEditorController> editor) {
    if (!self->m_builtFor)
        co_return;
    UpdateTaskRequest request = self->saveRequest(editor.get());
    self->m_changeCountAtSave = self->m_changeCount;
    self->m_saveInFlight = true;
    std::optional<Task> answer;
    std::exception_ptr failure;
    try {
        answer = co_await writer(self->m_taskId, std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    self->m_saveInFlight = false;
    if (failure)
        std::rethrow_exception(failure);
    if (answer)
        self->m_baseVersion = answer->version();
    if (!self->m_closed && self->m_mutations->mounted())
        invalidateEntityLinkProviders(self->m_mutations->ref().container(), QStringLiteral("task"), self->m_taskId);
}

void TaskDetailPanelSession::onStatus(EditorSaveStatus status) {
    if (m_closed)
        return;
    m_saving = status == EditorSaveStatus::saving;
    if (status == EditorSaveStatus::saved) {
        m_lastSavedAt = m_clock->nowUtc();
        if (m_autosaver && !m_autosaver->isPending())
            m_dirty = false;
    }
    changed();
}

void TaskDetailPanelSession::requestDraft(DraftOp op, std::shared_ptr<UnifiedEditorController> source) {
    if (!source)
        return;
    if (op == DraftOp::clear) {
        m_draftWriter->clear();
        return;
    }
    // Read when the write starts, after the frame: a keystroke costs no serialisation. The session is held until
    // then, so what was typed last before the view went is still written.
    m_draftWriter->write([self = shared_from_this(), source]() -> std::optional<TaskDraftWriter::Content> {
        if (source->isDisposed())
            return std::nullopt;
        std::optional<qint64> version = self->m_baseVersion;
        if (version && self->m_saveInFlight)
            *version += 1;
        return TaskDraftWriter::Content{source->toJsonString(), self->encodedTitle(), version};
    });
}

QCoro::Task<bool> TaskDetailPanelSession::flush() {
    if (!m_autosaver)
        co_return true;
    auto saver = m_autosaver;
    co_return co_await saver->flush();
}

void TaskDetailPanelSession::disposeEditor(bool alsoTitle) {
    // The newest text goes to the draft now, while its controller can still be read.
    m_draftWriter->flush();
    auto saver = std::exchange(m_autosaver, nullptr);
    auto editor = std::exchange(m_editor, nullptr);
    Q_UNUSED(alsoTitle); // the title controller is the session's and goes with it
    if (!editor)
        return;
    if (!saver) {
        editor->dispose();
        return;
    }
    // The flush holds the session (its title) and the controller until the pending save has finished.
    saver->flushThen([self = shared_from_this(), editor] { editor->dispose(); });
}

void TaskDetailPanelSession::leave() {
    disposeEditor(false);
    m_dirty = false;
    m_saving = false;
    changed();
}

void TaskDetailPanelSession::resetEditor() {
    if (m_autosaver)
        m_autosaver->dispose();
    m_autosaver = nullptr;
    m_editor = nullptr;
    m_dirty = false;
    m_saving = false;
    changed();
}

void TaskDetailPanelSession::abandon() {
    resetEditor();
    m_closed = true;
    onChanged = nullptr;
}

void TaskDetailPanelSession::close() {
    if (m_closed)
        return;
    // Closed first: the flush below reports to nobody.
    m_closed = true;
    onChanged = nullptr;
    disposeEditor(true);
}

} // namespace korvella
