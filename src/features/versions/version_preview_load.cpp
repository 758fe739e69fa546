#include "features/versions/version_preview_load.h"

#include "core/async/cancelled_error.h"
#include "core/json/json_bridge.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "features/editor/engine/block_document.h"
#include "features/editor/engine/legacy_delta.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/tasks_notifier.h"
#include "features/versions/version_providers.h"

#include <QHash>

namespace korvella {

ParsedVersionContent parseVersionContent(const std::optional<QString>& content) {
    ParsedVersionContent out;
    if (!content || content->isEmpty())
        return out;
    // Measured first: a larger text is never decoded.
    if (content->size() > kVersionPreviewContentLimit) {
        out.error = QStringLiteral("Version content too large to preview");
        return out;
    }
    try {
        const QByteArray utf8 = content->toUtf8();
        const JsonDocument parsed = JsonDocument::parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        const JsonValue root = parsed.root();
        // Read as the editor will, so content it cannot take is told here rather than shown blank.
        if (root.isObject()) {
            (void)readBlockDocumentValue(root);
            out.document = toJson(root);
        } else if (root.isArray()) {
            Json operations = toJson(root);
            (void)readBlockDocument(quillDeltaToDocumentJson(operations));
            out.legacyOperations = std::move(operations);
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("VersionPreview: content delta parse failed: ") + errorText(error));
        out.error = QStringLiteral("Content could not be loaded");
    }
    return out;
}

QString VersionPreviewKey::toString() const {
    return QStringLiteral("(") + QString::fromStdString(enumText(entityType)) + QStringLiteral(", ") + entityId +
           QStringLiteral(", ") + versionId + QStringLiteral(")");
}

std::size_t qHash(const VersionPreviewKey& key, std::size_t seed) noexcept {
    return qHashMulti(seed, int(key.entityType), key.entityId, key.versionId);
}

namespace {

// The current note for the diff, or none: its failure is logged and never fails the preview.
QCoro::Task<std::optional<Note>> currentNoteOrNone(QCoro::Task<Note> fetching) {
    try {
        co_return co_await std::move(fetching);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[VersionPreviewSheet] Full note fetch for diff failed: ") + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<VersionPreviewData> loadNotePreview(QCoro::Task<NoteVersionDetail> detailFetch,
                                                QCoro::Task<std::optional<Note>> currentFetch) {
    // Both were started before either is awaited.
    std::optional<Note> current = co_await std::move(currentFetch);
    VersionPreviewData out;
    out.noteDetail = co_await std::move(detailFetch);
    out.content = parseVersionContent(out.noteDetail->contentDelta());
    if (current)
        out.diff = computeVersionDiff(current->contentDelta(), current->title(), out.noteDetail->contentDelta(),
                                      out.noteDetail->title());
    co_return out;
}

QCoro::Task<VersionPreviewData> loadTaskPreview(QCoro::Task<TaskVersionDetail> detailFetch,
                                                std::optional<Task> current) {
    VersionPreviewData out;
    out.taskDetail = co_await std::move(detailFetch);
    out.content = parseVersionContent(out.taskDetail->descriptionDelta());
    if (current)
        out.diff = computeVersionDiff(current->descriptionDelta(), current->title(), out.taskDetail->descriptionDelta(),
                                      out.taskDetail->title());
    co_return out;
}

// The task as the loaded active list holds it now; a completed task, or a list not loaded, gives none.
std::optional<Task> activeTaskNow(Ref& ref, const QString& id) {
    const auto& tasks = ref.read(tasksProvider);
    if (!tasks.hasValue())
        return std::nullopt;
    for (const Task& task : tasks.value()) {
        if (task.id() == id)
            return task;
    }
    return std::nullopt;
}

QCoro::Task<VersionPreviewData> buildVersionPreview(Ref& ref, const VersionPreviewKey& key) {
    if (key.entityType == VersionEntityType::note) {
        auto detail = ref.watchFuture(noteVersionDetailProvider(VersionDetailKey{key.entityId, key.versionId}));
        // Fetched anew, never noteDetailFullProvider's value: an open note screen keeps that one from when it
        // opened, so the edits saved since would show no marks. Out of reach, the repository answers from its
        // cache.
        auto repository = ref.watch(noteRepositoryProvider);
        auto current = currentNoteOrNone(repository->getNote(key.entityId, ref.cancelToken()));
        return loadNotePreview(std::move(detail), std::move(current));
    }
    auto detail = ref.watchFuture(taskVersionDetailProvider(VersionDetailKey{key.entityId, key.versionId}));
    return loadTaskPreview(std::move(detail), activeTaskNow(ref, key.entityId));
}

} // namespace

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const ProviderFamily<FutureProvider<VersionPreviewData>, VersionPreviewKey> versionPreviewProvider =
    FutureProvider<VersionPreviewData>::family<VersionPreviewKey>(
        [](Ref& ref, const VersionPreviewKey& key) { return buildVersionPreview(ref, key); },
        {.autoDispose = true, .name = "versionPreviewProvider"});

} // namespace korvella
