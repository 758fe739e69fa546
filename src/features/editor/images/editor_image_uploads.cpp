/*
 * Runs picture uploads as detached coroutines around one reference-counted block of state, so a
 * task can still unwind after the object that started it is gone. Dropped, picked and pasted
 * pictures all go through the same turn function, which waits for the gate, uploads, inserts into
 * the editor and reports the outcome. The gate stays held across upload and insertion, so two
 * pictures are not inserted out of turn. Destroying the owner cancels its requests, and weak
 * pointers cover whatever still finishes later.
 */
#include "features/editor/images/editor_image_uploads.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/serial_gate.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/attachments/attachment_providers.h"
#include "features/editor/engine/editor_images.h"
#include "shared/utils/file_picker.h"

#include <QWidget>

namespace korvella {

// Each coroutine holds this block by shared_ptr. The notifier, editor and owner are referenced
// weakly, so a queued upload keeps none of them alive and has to test them after every wait.
struct EditorImageUploads::Shared {
    std::weak_ptr<AttachmentNotifier> notifier;
    std::shared_ptr<FilePicker> picker;
    QPointer<EditorState> state;
    QPointer<EditorImageUploads> owner;
    std::optional<QString> entityId;
    std::optional<QString> entityType;
    SerialGate gate;
    int pending = 0;
};

namespace {

// Needs a non-null pointer, since rethrowing a null one is undefined; the callers pass
// current_exception() from inside a handler. A thrown value that is no std::exception, such as an
// int, gives "unknown error".
QString imageUploadErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

using ImageUploadsShared = std::shared_ptr<EditorImageUploads::Shared>;

// One file's turn: waits for the uploads before it, then uploads and inserts.
QCoro::Task<bool> runImageUploadTurn(ImageUploadsShared shared, QString localPath,
                                     std::shared_ptr<CancelToken> cancel) {
    // Counted before the wait, so pending() includes turns still queued at the gate.
    ++shared->pending;
    SerialGate::Turn turn = co_await shared->gate.acquire();
    bool inserted = false;
    try {
        // The owner may have gone while this turn was queued. Throwing, rather than returning
        // false, also stops a loop over several dropped files.
        if (cancel->isCancelled())
            throw CancelledError(cancel->reason().toStdString());
        const std::shared_ptr<AttachmentNotifier> notifier = shared->notifier.lock();
        if (notifier && shared->state)
            inserted = co_await uploadAndInsertImage(notifier, shared->state, shared->entityId, shared->entityType,
                                                     localPath, cancel);
    } catch (...) {
        // Keeps the count balanced when the turn is cancelled. This path emits no uploadFinished.
        --shared->pending;
        throw;
    }
    // Lowered before the signal, so a slot that reads pending() no longer sees this upload.
    --shared->pending;
    if (shared->owner)
        emit shared->owner->uploadFinished(inserted);
    co_return inserted;
}

// The parameters are taken by value because the coroutine is detached: references could dangle
// after the first suspension.
QCoro::Task<> uploadDroppedImages(ImageUploadsShared shared, QStringList localPaths,
                                  std::shared_ptr<CancelToken> cancel) {
    for (const QString& path : localPaths) {
        if (!isImageFileForInsertion(path))
            continue;
        // A failed upload returns false and the loop goes on to the next path, while a
        // cancellation throws and drops the rest.
        co_await runImageUploadTurn(shared, path, cancel);
    }
}

QCoro::Task<> pickAndUploadOneImage(ImageUploadsShared shared, QPointer<QWidget> parent,
                                    std::shared_ptr<CancelToken> cancel) {
    try {
        const std::shared_ptr<FilePicker> picker = shared->picker;
        const std::optional<QString> path = co_await picker->pickFile(parent.data(), FilePickKind::image);
        if (!path || cancel->isCancelled())
            co_return;
        co_await runImageUploadTurn(shared, *path, cancel);
    } catch (const CancelledError&) {
        // Must come before the catch-all, or closing the editor would be logged as a failed
        // upload.
        throw;
    } catch (...) {
        logLine(QStringLiteral("EditorSlashMenu: image pick/upload failed: ") +
                imageUploadErrorText(std::current_exception()));
    }
}

QCoro::Task<> uploadPastedImage(ImageUploadsShared shared, QString localPath, std::shared_ptr<CancelToken> cancel) {
    co_await runImageUploadTurn(std::move(shared), std::move(localPath), std::move(cancel));
}

QCoro::Task<> noPastedImageUpload() {
    co_return;
}

} // namespace

QCoro::Task<bool> uploadAndInsertImage(std::shared_ptr<AttachmentNotifier> notifier, QPointer<EditorState> state,
                                       std::optional<QString> entityId, std::optional<QString> entityType,
                                       QString localPath, std::shared_ptr<CancelToken> cancel) {
    std::optional<Attachment> attachment;
    try {
        attachment = co_await notifier->uploadFile(std::move(entityId), std::move(entityType), std::move(localPath),
                                                   std::move(cancel));
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        logLine(QStringLiteral("uploadAndInsertImage: upload failed: ") +
                imageUploadErrorText(std::current_exception()));
        co_return false;
    }
    // Checked again after the wait, because the editor may have been destroyed or made read-only
    // during the upload. The attachment then exists without a block in the document.
    if (!state || !state->isEditable())
        co_return false;
    state->apply(imageInsertion(*state, uploadedImageNode(attachment->downloadUrl(), attachment->width())));
    co_return true;
}

EditorImageUploads::EditorImageUploads(ProviderContainer& container, EditorState& state,
                                       std::optional<QString> entityId, std::optional<QString> entityType,
                                       QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>()) {
    // The cast is unchecked, so the provider's notifier must really be an AttachmentNotifier. The
    // result is kept weakly.
    m_shared->notifier =
        std::static_pointer_cast<AttachmentNotifier>(container.read(attachmentProvider.notifier()).shared_from_this());
    m_shared->picker = container.read(filePickerProvider);
    m_shared->state = &state;
    m_shared->owner = this;
    m_shared->entityId = std::move(entityId);
    m_shared->entityType = std::move(entityType);
}

EditorImageUploads::~EditorImageUploads() {
    m_requests.cancelAll();
}

void EditorImageUploads::uploadDroppedFiles(const QStringList& localPaths) {
    detach(uploadDroppedImages(m_shared, localPaths, m_requests.token()), QStringLiteral("EditorImageUploads"));
}

void EditorImageUploads::pickAndUploadImage(QWidget* parent) {
    detach(pickAndUploadOneImage(m_shared, QPointer<QWidget>(parent), m_requests.token()),
           QStringLiteral("EditorImageUploads"));
}

UploadAndInsertImage EditorImageUploads::pasteUploader() {
    const std::weak_ptr<Shared> weak = m_shared;
    QPointer<EditorImageUploads> self = this;
    // This lambda is deliberately not a coroutine: its captures would live in the lambda object,
    // which may be destroyed while a task is suspended. It passes everything on as parameters
    // instead, and asks for a fresh token at each paste.
    return [weak, self](EditorState&, QString filePath, QString, QString) -> QCoro::Task<> {
        const auto shared = weak.lock();
        if (!shared || !self)
            return noPastedImageUpload();
        return uploadPastedImage(shared, std::move(filePath), self->m_requests.token());
    };
}

int EditorImageUploads::pending() const {
    return m_shared->pending;
}

} // namespace korvella
