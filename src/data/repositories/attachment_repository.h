#pragma once

#include "core/async/cancel_token.h"
#include "core/network/http_request.h"
#include "core/state/provider.h"
#include "data/models/attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The name a local file is uploaded under: its own name, never the folders above it.
QString attachmentUploadFileName(const QString& localPath);
// The content type of a file by its name's extension, "application/octet-stream" when the table knows none.
QString attachmentUploadContentType(const QString& fileName);
// The form parts of an upload, in the server's order: "entity_type" and "entity_id" each only when given, then
// "file" streamed from disk.
QList<MultipartField> attachmentUploadParts(const std::optional<QString>& entityId,
                                            const std::optional<QString>& entityType, const QString& localPath);

// The server's attachment calls. Every failure of the client becomes its ApiError; an answer that is not the
// expected JSON becomes ApiError::unreadableResponse. Uploads and deletes are never queued offline nor given an
// idempotency key (requestPaths), so without a connection they fail at once.
class AttachmentRepository {
public:
    explicit AttachmentRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~AttachmentRepository() = default;

    // GET /attachments/entity/<type>/<id>, in the server's order.
    virtual QCoro::Task<QList<Attachment>> getEntityAttachments(QString entityType, QString entityId,
                                                                std::shared_ptr<CancelToken> cancel);
    // POST /attachments as multipart form data, the file streamed from `localPath`.
    virtual QCoro::Task<Attachment> uploadAttachment(std::optional<QString> entityId, std::optional<QString> entityType,
                                                     QString localPath, std::shared_ptr<CancelToken> cancel);
    // The file's content (base address + download_url) written to `savePath` as it arrives.
    virtual QCoro::Task<> downloadAttachment(Attachment attachment, QString savePath,
                                             std::shared_ptr<CancelToken> cancel);
    // DELETE /attachments/<id>; the answer is not read.
    virtual QCoro::Task<> deleteAttachment(QString attachmentId, std::shared_ptr<CancelToken> cancel);

private:
    std::shared_ptr<ApiClient> m_client;
};

// The repository over the main client; rebuilt when the client is replaced.
extern const Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider;

} // namespace korvella
