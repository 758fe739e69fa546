#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_ATTACHMENT_FIELDS(F)                                                                                  \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, filename, "filename", Required, )                                                                       \
    F(QString, originalFilename, "original_filename", Required, )                                                      \
    F(QString, mimeType, "mime_type", Required, )                                                                      \
    F(qint64, sizeBytes, "size_bytes", Required, = 0)                                                                  \
    F(std::optional<qint64>, width, "width", Nullable, )                                                               \
    F(std::optional<qint64>, height, "height", Nullable, )                                                             \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(QString, downloadUrl, "download_url", Required, )

// A file kept on the server and bound to one task or note (or to none, a picture pasted into the scratch pad).
// `downloadUrl` is a path appended unchanged to the server's base address.
KORVELLA_RECORD(Attachment, KORVELLA_ATTACHMENT_FIELDS);

// The record an attachment belongs to: a lower-case kind ("task", "note") and its id.
struct AttachmentEntityKey {
    QString entityType;
    QString entityId;
    friend bool operator==(const AttachmentEntityKey&, const AttachmentEntityKey&) = default;
};
std::size_t qHash(const AttachmentEntityKey& key, std::size_t seed = 0) noexcept;

} // namespace korvella
