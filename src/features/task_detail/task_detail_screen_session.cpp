#include "features/task_detail/task_detail_screen_session.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/task_detail/task_draft_writer.h"
#include "features/tasks/task_mutations.h"

namespace korvella {

StoredDescription storedDescriptionOf(const std::optional<QString>& descriptionDelta) {
    StoredDescription out;
    if (!descriptionDelta || descriptionDelta->isEmpty())
        return out;
    const QByteArray utf8 = descriptionDelta->toUtf8();
    try {
        const JsonDocument parsed = JsonDocument::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        const JsonValue root = parsed.root();
        if (root.isObject() && root.asObject().contains("document"))
            out.document = toJson(root);
        else if (root.isArray())
            out.legacyOperations = toJson(root);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("TaskDetailScreen: description delta parse failed: ") + errorText(error));
    }
    return out;
}

QList<MentionToken> displayTokensOf(const QString& stored) {
    QList<MentionToken> out;
    int shift = 0;
    int lastEnd = -1;
    for (MentionToken token : parseMentionLinks(stored)) {
        if (token.start < lastEnd)
            continue; // overlapping links of another kind: the text shows the first
        const int markupLength = token.end - token.start;
        const int displayLength = int(token.displayForm().size());
        lastEnd = token.end;
        token.start -= shift;
        token.end = token.start + displayLength;
        shift += markupLength - displayLength;
        out.append(token);
    }
    return out;
}

namespace {

QCoro::Task<std::optional<Task>> updateThrough(std::shared_ptr<TaskMutations> mutations, QString id,
                                               UpdateTaskRequest request) {
    // A session that outlived its container has nobody to send through; its draft stays.
    if (!mutations->mounted())
        throw CancelledError();
    co_return co_await mutations->updateTask(std::move(id), std::move(request));
}

} // namespace

std::shared_ptr<TaskDetailScreenSession> TaskDetailScreenSession::create(Settings settings) {
    return std::make_shared<TaskDetailScreenSession>(Private{}, std::move(settings));
}

std::shared_ptr<TaskDetailScreenSession> TaskDetailScreenSession::forTask(ProviderContainer& container,
                                                                          QString taskId) {
    auto mutations =
        std::static_pointer_cast<TaskMutations>(container.read(taskMutationsProvider.notifier()).shared_from_this());
    Settings settings;
    settings.taskId = std::move(taskId);
    settings.save = [mutations](QString id, UpdateTaskRequest request) {
        return updateThrough(mutations, std::move(id), std::move(request));
    };
    settings.drafts = container.read(editorDraftStoreProvider);
    settings.draftsAlive = [mutations] { return mutations->mounted(); };
    settings.quitSaves = container.read(quitSavesProvider);
    return create(std::move(settings));
}

TaskDetailScreenSession::TaskDetailScreenSession(Private, Settings settings)
    : m_settings(std::move(settings))
    , m_drafts(TaskDraftWriter::create(m_settings.drafts, m_settings.taskId, m_settings.draftsAlive)) {}

TaskDetailScreenSession::~TaskDetailScreenSession() = default;

bool TaskDetailScreenSession::read(const Task& task) {
    if (m_dirty)
        return false;
    const QString description = task.description().value_or(QString());
    m_titleLinks = displayTokensOf(task.title());
    m_descriptionLinks = parseMentionLinks(description);
    m_titleText = MentionMarkup::toPlainText(task.title());
    m_baseVersion = task.version();
    if (!m_editor) {
        StoredDescription stored = storedDescriptionOf(task.descriptionDelta());
        UnifiedEditorController::Sources sources;
        sources.document = std::move(stored.document);
        sources.legacyOperations = std::move(stored.legacyOperations);
        sources.plainText = MentionMarkup::toPlainText(description);
        sources.mentions = m_descriptionLinks;
        m_editor = UnifiedEditorController::create(std::move(sources));
    }
    return true;
}

void TaskDetailScreenSession::resetEditor() {
    m_editor.reset();
    m_dirty = false;
    m_drafts->clear();
}

void TaskDetailScreenSession::setTitle(const QString& plainText) {
    if (plainText == m_titleText)
        return;
    m_titleText = plainText;
    changed();
}

void TaskDetailScreenSession::descriptionChanged() {
    changed();
}

void TaskDetailScreenSession::changed() {
    m_dirty = true;
    m_edited = true;
    if (!m_quitRegistration && m_settings.quitSaves) {
        std::weak_ptr<TaskDetailScreenSession> weak = weak_from_this();
        m_quitRegistration = m_settings.quitSaves->add([weak] { return flushForQuit(weak); });
    }
    writeDraft();
}

void TaskDetailScreenSession::writeDraft() {
    if (!m_editor)
        return;
    // Read after the frame, not in the keystroke; the session is held until then, so the newest text is written.
    m_drafts->write([self = shared_from_this()]() -> std::optional<TaskDraftWriter::Content> {
        if (!self->m_editor)
            return std::nullopt;
        // While a save runs, the content already includes what it sends: it builds on the version that save makes.
        return TaskDraftWriter::Content{self->m_editor->toJsonString(), self->encodedTitle(),
                                        self->m_baseVersion + (self->isSaving() ? 1 : 0)};
    });
}

QString TaskDetailScreenSession::encodedTitle() const {
    // Encoded before trimming, so the links' offsets still point into the text they were taken from.
    return MentionMarkup::encode(m_titleText, m_titleLinks).trimmed();
}

QString TaskDetailScreenSession::snapshot() const {
    return encodedTitle() + QLatin1Char('\n') + (m_editor ? m_editor->toJsonString() : QString());
}

UpdateTaskRequest TaskDetailScreenSession::saveRequest() const {
    UpdateTaskRequest::Fields request;
    request.title = encodedTitle();
    if (m_editor) {
        if (!m_editor->toPlainText().trimmed().isEmpty()) {
            request.description = m_editor->toMarkdown().trimmed();
            request.descriptionDelta = m_editor->toJsonString();
        } else {
            // An emptied description is written as empty, as the panel writes it.
            request.clearDescription = true;
            request.clearDescriptionDelta = true;
        }
    }
    return UpdateTaskRequest(std::move(request));
}

QCoro::Task<std::optional<Task>> TaskDetailScreenSession::save() {
    return saveLoop(shared_from_this());
}

QCoro::Task<std::optional<Task>> TaskDetailScreenSession::saveLoop(std::shared_ptr<TaskDetailScreenSession> self) {
    std::optional<Task> saved;
    // Edits made while a save runs are sent by a next pass.
    while (self->m_dirty) {
        // Started before the await, so no lambda temporary lives inside the co_await expression.
        QCoro::Task<std::optional<Task>> running = self->m_save.run([self] { return savePass(self); });
        auto pass = co_await std::move(running);
        if (pass)
            saved = std::move(pass);
    }
    co_return saved;
}

QCoro::Task<std::optional<Task>> TaskDetailScreenSession::savePass(std::shared_ptr<TaskDetailScreenSession> self) {
    if (!self->m_dirty)
        co_return std::nullopt;
    const QString sent = self->snapshot();
    UpdateTaskRequest request = self->saveRequest();
    // The draft now builds on the version this save makes.
    self->writeDraft();
    std::optional<Task> saved = co_await self->m_settings.save(self->m_settings.taskId, std::move(request));
    if (saved)
        self->m_baseVersion = saved->version();
    if (self->snapshot() == sent) {
        self->m_dirty = false;
        self->m_quitRegistration.reset();
        self->m_drafts->clear();
    } else {
        self->writeDraft();
    }
    co_return saved;
}

QCoro::Task<> TaskDetailScreenSession::flushForQuit(std::weak_ptr<TaskDetailScreenSession> weak) {
    auto self = weak.lock();
    if (!self || !self->m_dirty)
        co_return;
    co_await self->draftsSettled();
    co_await self->save();
}

void TaskDetailScreenSession::saveInBackground() {
    if (!m_dirty)
        return;
    detach(save(), QStringLiteral("TaskDetailScreen: save on leaving"));
}

QCoro::Task<bool> TaskDetailScreenSession::restoreDraft(Task task) {
    return restoreRun(shared_from_this(), std::move(task));
}

QCoro::Task<bool> TaskDetailScreenSession::restoreRun(std::shared_ptr<TaskDetailScreenSession> self, Task task) {
    if (!self->m_settings.drafts || !self->m_editor || self->m_edited)
        co_return false;
    std::weak_ptr<TaskDetailScreenSession> weak = self;
    // The callbacks are named and the call made before the await: temporaries with destructors inside a co_await
    // expression are destroyed twice by this compiler, which freed the session under its owners.
    std::function<bool()> shouldRestore = [weak] {
        auto s = weak.lock();
        return s && s->m_editor && !s->m_edited;
    };
    std::function<void(const Json&)> setContent = [weak](const Json& document) {
        if (auto s = weak.lock())
            s->m_editor->setContent(document);
    };
    std::function<void(const QString&)> onTitle = [weak](const QString& title) {
        if (auto s = weak.lock()) {
            s->m_titleLinks = displayTokensOf(title);
            s->m_titleText = MentionMarkup::toPlainText(title);
        }
    };
    QCoro::Task<bool> restore = self->m_settings.drafts->restoreInto(
        self->m_settings.taskId, QString::fromLatin1(TaskDraftWriter::kind), std::move(shouldRestore), task.updatedAt(),
        task.version(), std::move(setContent), std::move(onTitle));
    const bool restored = co_await std::move(restore);
    if (restored) {
        // Unsaved again: the restored text is saved like an edit, and flushed on the way out.
        self->m_dirty = true;
        self->changed();
        self->m_edited = false;
    }
    co_return restored;
}

QCoro::Task<> TaskDetailScreenSession::draftsSettled() {
    co_await m_drafts->settled();
}

} // namespace korvella
