/*
 * Answers uploads without any waiting or failure, for tests that only need an upload to succeed.
 * Uploads are numbered by the length of uploadedPaths, and nothing is stored beyond the paths:
 * entity lists stay empty, and downloads and deletes finish without doing anything.
 */
#pragma once

#include "data/repositories/attachment_repository.h"

#include <QStringList>

#include <optional>

namespace korvella::test {

// An attachment store that answers every upload at once with a picture of `width` under /attachments/<n>/content
// and records what was uploaded; nothing reaches a network.
class InstantAttachmentUploads final : public AttachmentRepository {
public:
    InstantAttachmentUploads()
        : AttachmentRepository(nullptr) {}

    QCoro::Task<QList<Attachment>> getEntityAttachments(QString, QString, std::shared_ptr<CancelToken>) override {
        co_return QList<Attachment>{};
    }
    QCoro::Task<Attachment> uploadAttachment(std::optional<QString>, std::optional<QString>, QString localPath,
                                             std::shared_ptr<CancelToken>) override {
        uploadedPaths.append(localPath);
        // The path was appended just above, so numbering starts at up1, and uploading the same
        // path twice gives two ids.
        const QString id = QStringLiteral("up%1").arg(uploadedPaths.size());
        co_return Attachment({.id = id,
                              .filename = id,
                              .originalFilename = attachmentUploadFileName(localPath),
                              .mimeType = attachmentUploadContentType(localPath),
                              .sizeBytes = 3,
                              .width = width,
                              .createdAt = DateTime::utc(2026, 3, 5),
                              .downloadUrl = QStringLiteral("/attachments/") + id + QStringLiteral("/content")});
    }
    QCoro::Task<> downloadAttachment(Attachment, QString, std::shared_ptr<CancelToken>) override { co_return; }
    QCoro::Task<> deleteAttachment(QString, std::shared_ptr<CancelToken>) override { co_return; }

    // Read at each upload, so a change affects later records only; nullopt yields one without a
    // width. No height is set in either case.
    std::optional<qint64> width = 320;
    QStringList uploadedPaths;
};

} // namespace korvella::test
