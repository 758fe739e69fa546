#pragma once
// What an attachment's row shows of it without drawing: its kind's icon and colour, its size as text and the
// request for its thumbnail.

#include "data/models/attachment.h"
#include "shared/utils/network_image.h"

#include <QColor>
#include <QString>

#include <optional>

namespace korvella {

// A kind of file as the rows draw it: a code point of the icon font and its colour.
struct AttachmentTypeLook {
    char32_t icon = 0;
    QColor color;
    friend bool operator==(const AttachmentTypeLook&, const AttachmentTypeLook&) = default;
};

// Whether the attachment is a picture: its MIME type begins with "image/".
bool isImageAttachment(const QString& mimeType);

// The extension the type rules read: the name split at every "."; fewer than two pieces give none, otherwise the
// last piece in lower case (so "archive.tar.GZ" gives "gz" and "README" gives "").
QString attachmentExtension(const QString& originalFilename);

// The icon and colour of an attachment's kind, the first rule that holds deciding: a picture, a PDF (the MIME type
// exactly "application/pdf", parameters and all), then the extension's documents, sheets, slides, archives, sound
// and video, else a plain file.
AttachmentTypeLook attachmentTypeLook(const QString& mimeType, const QString& originalFilename);

// A size in bytes with 1 KB = 1024 bytes: "1023 B", "1.5 KB", "1.0 MB", "1.5 GB"; one decimal, rounded half up
// (1,048,575 bytes are "1024.0 KB"). A negative size, which no server sends, reads as 0 B.
QString formatAttachmentSize(qint64 sizeBytes);

// The thumbnail of a picture: the server's base address followed by its `download_url`, with the signed-in user's
// token as "Bearer" authorisation when there is one (the picture loader sends it to the server's origin only).
NetworkImageRequest attachmentThumbnailRequest(const QString& downloadUrl, const QString& serverBaseUrl,
                                               const std::optional<QString>& accessToken);

} // namespace korvella
