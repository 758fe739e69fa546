#pragma once

#include "core/async/cancel_token.h"
#include "core/async/request_scope.h"
#include "features/editor/engine/editor_paste.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace korvella {

class AttachmentNotifier;
class EditorState;
class ProviderContainer;

// Uploads the picture at `localPath` as an attachment of the edited record and inserts an image block for it
// where the caret is once the upload ended (after the last block without a selection), as one undo step. False
// when the upload failed (logged as "uploadAndInsertImage: upload failed: …"; the document is untouched) or the
// editor went away meanwhile. Throws CancelledError once `cancel` is cancelled.
QCoro::Task<bool> uploadAndInsertImage(std::shared_ptr<AttachmentNotifier> notifier, QPointer<EditorState> state,
                                       std::optional<QString> entityId, std::optional<QString> entityType,
                                       QString localPath, std::shared_ptr<CancelToken> cancel);

// The picture uploads of one editor view: picked, dropped and pasted pictures, one after another in the order
// they came, each inserted where the caret is when its upload ends. Made by the view with its container and
// editor state and owned by it; its requests end when it is destroyed, and an upload that ends after the editor
// went inserts nothing.
class EditorImageUploads : public QObject {
    Q_OBJECT
public:
    EditorImageUploads(ProviderContainer& container, EditorState& state, std::optional<QString> entityId,
                       std::optional<QString> entityType, QObject* parent = nullptr);
    ~EditorImageUploads() override;

    // Files dropped on the editor: the pictures among them (by extension: jpg, jpeg, png, gif, webp, any case)
    // in the order given; the others are skipped without a message.
    void uploadDroppedFiles(const QStringList& localPaths);
    // The slash item "Image": the picture picker over `parent`, then the upload; a cancelled picker does nothing.
    // Failures are logged as "EditorSlashMenu: image pick/upload failed: …"; nothing is shown.
    void pickAndUploadImage(QWidget* parent);
    // The upload the paste handler calls for a pasted picture (EditorPasteHandler's UploadAndInsertImage); it
    // takes its turn after the uploads already waiting.
    UploadAndInsertImage pasteUploader();

    // Uploads waiting or running.
    int pending() const;

    // What the running uploads share with this object; they outlive it only to unwind.
    struct Shared;

signals:
    // After each upload: whether its picture was inserted.
    void uploadFinished(bool inserted);

private:
    std::shared_ptr<Shared> m_shared;
    RequestScope m_requests{QStringLiteral("the editor went away")};
};

} // namespace korvella
