/*
 * Plays the attachment server for tests: the test fills the public lists, failures and hold flags,
 * runs the code under test, then reads back what was recorded. An upload that succeeds is appended
 * to the same `lists` that later list requests read and deletes trim, so a view sees its own
 * changes. A held call stays suspended on a PendingResult until the test lets it go, which keeps
 * the state in between open for inspection.
 */
#pragma once
// Attachments kept in memory for view tests and gallery pages: each entity's list, uploads that add a record (or
// fail, or wait until the test finishes them), downloads that write given bytes, deletes that remove one (or are
// refused), every call recorded. Nothing reaches a network.

#include "core/network/api_error.h"
#include "data/repositories/attachment_repository.h"
#include "support/pending_result.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

namespace korvella::test {

// An attachment as the server would answer it: stored under its id, its content at /attachments/<id>/content.
inline Attachment attachmentFixture(const QString& id, const QString& name,
                                    const QString& mimeType = QStringLiteral("application/octet-stream"),
                                    qint64 sizeBytes = 1200, std::optional<qint64> width = std::nullopt) {
    // The single width also serves as the height, so 320 gives a 320 by 320 picture, while leaving
    // it out leaves both dimensions empty.
    return Attachment({.id = id,
                       .filename = id,
                       .originalFilename = name,
                       .mimeType = mimeType,
                       .sizeBytes = sizeBytes,
                       .width = width,
                       .height = width,
                       .createdAt = DateTime::utc(2026, 3, 5, 9),
                       .downloadUrl = QStringLiteral("/attachments/") + id + QStringLiteral("/content")});
}

class FakeAttachmentRepository final : public AttachmentRepository {
public:
    FakeAttachmentRepository()
        : AttachmentRepository(nullptr) {}

    QCoro::Task<QList<Attachment>> getEntityAttachments(QString entityType, QString entityId,
                                                        std::shared_ptr<CancelToken>) override {
        ++listCalls;
        if (holdLists) {
            auto gate = std::make_shared<PendingResult<void>>();
            heldLists.push_back(gate);
            co_await gate->wait();
        }
        // Failure and list are both read after the wait, so whatever the test sets while a request
        // is held decides its answer.
        if (listFailure)
            throw *listFailure;
        co_return lists.value(AttachmentEntityKey{entityType, entityId});
    }

    QCoro::Task<Attachment> uploadAttachment(std::optional<QString> entityId, std::optional<QString> entityType,
                                             QString localPath, std::shared_ptr<CancelToken>) override {
        uploadedPaths.append(localPath);
        // The path is appended first, so the first upload gets up1, and failed uploads use up a
        // number too.
        const QString id = QStringLiteral("up%1").arg(uploadedPaths.size());
        const Attachment record =
            attachmentFixture(id, attachmentUploadFileName(localPath), attachmentUploadContentType(localPath), 2048);
        // A held upload does not look at uploadFailure; its failure comes from failUpload()
        // through the pending result. The record joins the list only once the wait ends well.
        if (holdUploads) {
            auto pending = std::make_shared<PendingResult<Attachment>>();
            m_heldUploads.push_back({pending, record});
            co_await pending->wait();
        } else if (uploadFailure) {
            throw *uploadFailure;
        }
        // The key takes the type before the id, the reverse of this method's parameters. An upload
        // without both is answered but put in no list.
        if (entityId && entityType)
            lists[AttachmentEntityKey{*entityType, *entityId}].append(record);
        co_return record;
    }

    QCoro::Task<> downloadAttachment(Attachment attachment, QString savePath, std::shared_ptr<CancelToken>) override {
        downloadedIds.append(attachment.id());
        if (downloadFailure)
            throw *downloadFailure;
        QFile file(savePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ApiError(QStringLiteral("cannot write ") + savePath);
        // An id present in `contents` with empty bytes writes an empty file; only a missing id
        // gets the default text.
        file.write(contents.value(attachment.id(), QByteArrayLiteral("plain text")));
        co_return;
    }

    QCoro::Task<> deleteAttachment(QString attachmentId, std::shared_ptr<CancelToken>) override {
        // A refused delete is not added to deletedIds, unlike a failed download, whose id is
        // recorded before the failure is thrown.
        if (deleteFailure)
            throw *deleteFailure;
        deletedIds.append(attachmentId);
        for (QList<Attachment>& list : lists)
            list.removeIf([&](const Attachment& a) { return a.id() == attachmentId; });
        co_return;
    }

    // With holdUploads: finishes the oldest upload still waiting, or fails it.
    void finishUpload() {
        HeldUpload next = takeHeld();
        next.pending->resolve(next.record);
    }
    void failUpload(const ApiError& error) { takeHeld().pending->fail(error); }
    int uploadsWaiting() const { return int(m_heldUploads.size()); }
    // With holdLists: answers every list request waiting.
    void releaseLists() {
        // Moving the gates out first means a request that arrives during the loop joins the
        // emptied vector, not the one being iterated.
        auto held = std::move(heldLists);
        heldLists.clear();
        for (const auto& gate : held)
            gate->resolve();
    }

    QHash<AttachmentEntityKey, QList<Attachment>> lists;
    // The bytes a download writes, by attachment id ("plain text" otherwise).
    QHash<QString, QByteArray> contents;
    std::optional<ApiError> listFailure;
    std::optional<ApiError> uploadFailure;
    std::optional<ApiError> downloadFailure;
    std::optional<ApiError> deleteFailure;
    bool holdLists = false;
    bool holdUploads = false;

    int listCalls = 0;
    QStringList uploadedPaths;
    QStringList downloadedIds;
    QStringList deletedIds;
    std::vector<std::shared_ptr<PendingResult<void>>> heldLists;

private:
    struct HeldUpload {
        std::shared_ptr<PendingResult<Attachment>> pending;
        Attachment record;
    };
    // Needs an upload waiting, since front() on an empty deque is undefined. The entry is copied
    // before pop_front() destroys it.
    HeldUpload takeHeld() {
        HeldUpload next = m_heldUploads.front();
        m_heldUploads.pop_front();
        return next;
    }
    std::deque<HeldUpload> m_heldUploads;
};

} // namespace korvella::test
