#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class QTemporaryDir;

namespace korvella {

// One entity's attachments, oldest first as the server lists them: loaded when first watched, again when
// invalidated (an upload to or a delete from that entity), dropped a turn after the last view goes.
extern const ProviderFamily<FutureProvider<QList<Attachment>>, AttachmentEntityKey> entityAttachmentsProvider;

// Where downloaded attachments go: a folder of this user's own (mode 0700, under the system's temporary folder),
// removed with everything in it at sign-out and when the application ends. User-scoped.
extern const Provider<std::shared_ptr<QTemporaryDir>> attachmentDownloadFolderProvider;

// A path inside `folder` for a downloaded attachment: the last segment of `originalFilename` (after the last "/"
// or "\\", control characters dropped), or `fallbackName` when that is empty or only dots; " (2)", " (3)", …
// before the extension when the name is taken. The file is created empty (exclusively), so two downloads never
// get the same path; the caller replaces it. Empty when no file could be created.
QString reserveDownloadPath(const QString& folder, const QString& originalFilename, const QString& fallbackName);

// Uploads, downloads and deletes attachments. Each operation reports its own outcome, so overlapping
// operations never see one another's failure; the state only says whether one is running or the last one failed.
class AttachmentNotifier : public Notifier<AsyncValue<std::monostate>> {
public:
    AsyncValue<std::monostate> build(Ref&) override { return AsyncValue<std::monostate>::data({}); }

    // Uploads the file at `localPath` (streamed from disk) and, when both the entity type and id are given,
    // reloads that entity's list. Throws the failure (ApiError; never queued offline). `cancel`, when given,
    // also ends the request (the editor that asked went away).
    QCoro::Task<Attachment> uploadFile(std::optional<QString> entityId, std::optional<QString> entityType,
                                       QString localPath, std::shared_ptr<CancelToken> cancel = nullptr);
    // The same, tracked in the state; the failure comes back as an error instead of being thrown.
    struct UploadResult {
        std::optional<Attachment> attachment;
        std::exception_ptr failure;
    };
    QCoro::Task<UploadResult> upload(std::optional<QString> entityId, std::optional<QString> entityType,
                                     QString localPath);
    // Downloads into attachmentDownloadFolderProvider's folder under a name of its own and returns the path.
    // Throws the failure; a failed download leaves no file.
    QCoro::Task<QString> downloadToTemp(Attachment attachment);
    // Deletes it and reloads the entity's list; the failure comes back, never thrown, and a refused delete leaves
    // the list alone.
    struct DeleteResult {
        std::exception_ptr failure;
        bool succeeded() const { return !failure; }
    };
    QCoro::Task<DeleteResult> deleteAttachment(QString attachmentId, QString entityId, QString entityType);

private:
    std::shared_ptr<AttachmentNotifier> keepAlive();
    int m_running = 0;
    void begin();
    void end(std::exception_ptr failure);
};

extern const NotifierProvider<AttachmentNotifier> attachmentProvider;

} // namespace korvella
