/*
 * Lists, uploads, downloads and deletes attachments through the API client directly, with the
 * caller's cancel token in the request. The client reports a broken request as a TransportFailure,
 * which every method turns into an ApiError at its own await, so callers handle one type for it.
 * An upload is assembled by the free functions at the top: the file name comes from the path, the
 * content type from that name, and both go into the form's file part.
 */
#include "data/repositories/attachment_repository.h"

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/download_to_file.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"
#include "data/repositories/repository_calls.h"
#include "data/session/session_providers.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace korvella {

QString attachmentUploadFileName(const QString& localPath) {
    return QFileInfo(localPath).fileName();
}

// MatchExtension judges by the name alone and never opens the file: a picture saved as "x.txt"
// counts as plain text, and the file need not exist.
QString attachmentUploadContentType(const QString& fileName) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

// The two entity fields are tested independently, so one may be sent without the other. With
// neither, "/tmp/report.pdf" gives a single part named "file" with the file name "report.pdf".
QList<MultipartField> attachmentUploadParts(const std::optional<QString>& entityId,
                                            const std::optional<QString>& entityType, const QString& localPath) {
    QList<MultipartField> parts;
    if (entityType) {
        MultipartField field;
        field.name = QStringLiteral("entity_type");
        field.data = entityType->toUtf8();
        parts.append(field);
    }
    if (entityId) {
        MultipartField field;
        field.name = QStringLiteral("entity_id");
        field.data = entityId->toUtf8();
        parts.append(field);
    }
    const QString fileName = attachmentUploadFileName(localPath);
    parts.append(
        MultipartField::fromFile(QStringLiteral("file"), fileName, attachmentUploadContentType(fileName), localPath));
    return parts;
}

QCoro::Task<QList<Attachment>> AttachmentRepository::getEntityAttachments(QString entityType, QString entityId,
                                                                          std::shared_ptr<CancelToken> cancel) {
    // The copy keeps the client alive during the await even if the repository is destroyed
    // meanwhile; nothing after the await reads a member. The other methods do the same.
    const auto client = m_client;
    // Nested so that the type and the id are each added as a segment of their own: "task" and "7"
    // give /attachments/entity/task/7.
    const QString path = pathWithId(pathWithId(QStringLiteral("/attachments/entity"), entityType), entityId);
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    HttpResponse response;
    try {
        response = co_await client->get(path, {}, std::move(options));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseList(
        response.data, [](const Json& json) { return Attachment::fromJson(json); },
        QStringLiteral("AttachmentRepository.getEntityAttachments"));
}

QCoro::Task<Attachment> AttachmentRepository::uploadAttachment(std::optional<QString> entityId,
                                                               std::optional<QString> entityType, QString localPath,
                                                               std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    // Checked before anything is sent. A missing path and a folder both fail isFile(), so either
    // ends in this ApiError and not in a failure halfway through the request.
    const QFileInfo info(localPath);
    if (!info.isFile() || !info.isReadable())
        throw ApiError(QStringLiteral("The file could not be read"));
    RequestOptions options;
    options.multipart = attachmentUploadParts(entityId, entityType, localPath);
    options.cancelToken = std::move(cancel);
    HttpResponse response;
    try {
        // No JSON body is given, since the form travels in options.multipart.
        response = co_await client->post(QStringLiteral("/attachments"), std::nullopt, std::move(options));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    co_return readResponseObject(
        response.data, [](const Json& json) { return Attachment::fromJson(json); },
        QStringLiteral("AttachmentRepository.uploadAttachment"));
}

QCoro::Task<> AttachmentRepository::downloadAttachment(Attachment attachment, QString savePath,
                                                       std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    // Only a path on our own server: text before a first "/" would become part of the address's authority
    // ("@other.host/x"), and the signed-in user's token would go there.
    if (!attachment.downloadUrl().startsWith(QLatin1Char('/')))
        throw ApiError::unreadableResponse(
            QStringLiteral("AttachmentRepository.downloadAttachment: download_url is not a path"));
    // Just the transport failure is translated; another exception from downloadToFile passes
    // through unchanged.
    try {
        co_await downloadToFile(client, attachment.downloadUrl(), std::move(savePath), std::move(cancel));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

QCoro::Task<> AttachmentRepository::deleteAttachment(QString attachmentId, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    try {
        co_await client->del(pathWithId(QStringLiteral("/attachments"), attachmentId), std::nullopt,
                             std::move(options));
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Watching the client's provider ties the repository to the current client. A request already
// under way goes on with the client it copied when a new repository is built.
extern const Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider =
    Provider<std::shared_ptr<AttachmentRepository>>(
        [](Ref& ref) { return std::make_shared<AttachmentRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "attachmentRepository"});

} // namespace korvella
