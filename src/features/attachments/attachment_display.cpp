/*
 * Derives what an attachment row shows from plain metadata, without opening the file. The MIME
 * type is tried first and the file name's extension second, so a misleading name cannot override a
 * picture or PDF type. The functions keep no state, and unknown kinds and negative sizes still
 * give a usable result.
 */
#include "features/attachments/attachment_display.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr QColor kAttachmentImageColor{0x8E, 0x6B, 0x8E};
constexpr QColor kAttachmentPdfColor{0xB0, 0x43, 0x2A};
constexpr QColor kAttachmentDocumentColor{0x3E, 0x57, 0x66};
constexpr QColor kAttachmentSheetColor{0x7A, 0x85, 0x60};
constexpr QColor kAttachmentSlidesColor{0xC7, 0x94, 0x72};
constexpr QColor kAttachmentOtherColor{0x8A, 0x91, 0x99};

struct AttachmentExtensionRule {
    // Places left out of an initialiser become null, so a rule with two extensions needs no
    // filler, but a loop must test for null.
    const char* extensions[3]; // unused places are null
    AttachmentTypeLook look;
};

// After the picture and PDF rules, in the order they are tried.
const AttachmentExtensionRule kAttachmentExtensionRules[] = {
    {{"doc", "docx"}, {0xE1BF, kAttachmentDocumentColor}},
    {{"xls", "xlsx"}, {0xE63A, kAttachmentSheetColor}},
    {{"ppt", "pptx"}, {0xE5C0, kAttachmentSlidesColor}},
    {{"zip", "rar", "7z"}, {0xF0509, kAttachmentOtherColor}},
    {{"mp3", "wav", "aac"}, {0xF04C4, kAttachmentOtherColor}},
    {{"mp4", "avi", "mov"}, {0xF0598, kAttachmentOtherColor}},
};

} // namespace

bool isImageAttachment(const QString& mimeType) {
    return mimeType.startsWith(QLatin1String("image/"));
}

QString attachmentExtension(const QString& originalFilename) {
    // `split` keeps empty pieces, so "notes." gives an empty extension and ".profile" gives
    // "profile".
    const QStringList pieces = originalFilename.split(QLatin1Char('.'));
    return pieces.size() < 2 ? QString() : pieces.last().toLower();
}

AttachmentTypeLook attachmentTypeLook(const QString& mimeType, const QString& originalFilename) {
    if (isImageAttachment(mimeType))
        return {0xE332, kAttachmentImageColor};
    if (mimeType == QLatin1String("application/pdf"))
        return {0xE4C0, kAttachmentPdfColor};
    const QString extension = attachmentExtension(originalFilename);
    // The extension is already in lower case, so the table's entries must be too. An empty
    // extension matches no entry and reaches the plain file below.
    for (const AttachmentExtensionRule& rule : kAttachmentExtensionRules)
        for (const char* candidate : rule.extensions)
            if (candidate && extension == QLatin1String(candidate))
                return rule.look;
    return {0xE342, kAttachmentOtherColor};
}

QString formatAttachmentSize(qint64 sizeBytes) {
    const qint64 n = std::max<qint64>(sizeBytes, 0);
    constexpr qint64 kilo = 1024;
    if (n < kilo)
        return QString::number(n) + QStringLiteral(" B");
    // Counting in whole tenths lets rounding carry into the integer part. For 2047 bytes, 19.99
    // tenths round to 20, and the division and remainder give "2.0 KB".
    const auto withOneDecimal = [n](qint64 unit, const char* name) {
        // Tenths, rounded half up.
        const qint64 tenths = static_cast<qint64>(std::floor(double(n) * 10.0 / double(unit) + 0.5));
        return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1String(name));
    };
    // The unit is chosen from the exact byte count, before rounding.
    if (n < kilo * kilo)
        return withOneDecimal(kilo, "KB");
    if (n < kilo * kilo * kilo)
        return withOneDecimal(kilo * kilo, "MB");
    // GB is the largest unit, so 2048 GB stays "2048.0 GB".
    return withOneDecimal(kilo * kilo * kilo, "GB");
}

NetworkImageRequest attachmentThumbnailRequest(const QString& downloadUrl, const QString& serverBaseUrl,
                                               const std::optional<QString>& accessToken) {
    NetworkImageRequest request;
    // The two parts are joined as they are, with no slash added, so one of them must bring the
    // separator.
    request.url = serverBaseUrl + downloadUrl;
    // An empty token counts as no token, which avoids sending a "Bearer" header with nothing after
    // it.
    if (accessToken && !accessToken->isEmpty())
        request.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *accessToken);
    return request;
}

} // namespace korvella
