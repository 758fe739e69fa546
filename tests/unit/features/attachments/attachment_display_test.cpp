/*
 * Checks how an attachment is presented: its icon and colour, its extension, its size as text and
 * the request for its thumbnail. The look depends on the MIME type first and on the name's
 * extension second, so the rows pair the two, sometimes at odds with each other.
 */
#include "features/attachments/attachment_display.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct TypeLookCase {
    const char* mimeType;
    const char* name;
    // Some codes, such as 0xF0509, lie above 0xFFFF, so a 16-bit character could not hold them.
    char32_t icon;
    QColor color;
};

class AttachmentTypeLookRules : public ::testing::TestWithParam<TypeLookCase> {};

TEST_P(AttachmentTypeLookRules, TheFirstRuleThatHoldsDecides) {
    const TypeLookCase& c = GetParam();
    const AttachmentTypeLook look = attachmentTypeLook(QString::fromUtf8(c.mimeType), QString::fromUtf8(c.name));
    // Icon and colour are compared as one value, so a row passes only if both match.
    EXPECT_EQ(look, (AttachmentTypeLook{c.icon, c.color})) << c.mimeType << " " << c.name;
}

// Archives, audio and video share this colour with the fallback, so in those rows the icon alone
// tells which rule held.
const QColor kLookGrey{0x8A, 0x91, 0x99};

// Apart from pictures and the exact PDF type, the MIME type decides nothing in these rows:
// text/csv with figures.xlsx looks like budget.XLS with no type. A pdf extension has no look of
// its own, so report.pdf with an inexact type ends at the fallback.
INSTANTIATE_TEST_SUITE_P(
    Rules, AttachmentTypeLookRules,
    ::testing::Values(
        // A picture wins over its name, whatever the extension says.
        TypeLookCase{"image/png", "scan.pdf", 0xE332, QColor(0x8E, 0x6B, 0x8E)},
        TypeLookCase{"image/svg+xml", "logo.svg", 0xE332, QColor(0x8E, 0x6B, 0x8E)},
        // PDF by the exact type only: with parameters, or upper case, it falls to the extension rules.
        TypeLookCase{"application/pdf", "notes", 0xE4C0, QColor(0xB0, 0x43, 0x2A)},
        TypeLookCase{"application/pdf; x=y", "report.pdf", 0xE342, kLookGrey},
        TypeLookCase{"application/pdf; x=y", "report.docx", 0xE1BF, QColor(0x3E, 0x57, 0x66)},
        TypeLookCase{"Application/PDF", "report", 0xE342, kLookGrey},
        // Extensions after lower-casing.
        TypeLookCase{"application/octet-stream", "report.DOCX", 0xE1BF, QColor(0x3E, 0x57, 0x66)},
        TypeLookCase{"application/msword", "old.doc", 0xE1BF, QColor(0x3E, 0x57, 0x66)},
        TypeLookCase{"text/csv", "figures.xlsx", 0xE63A, QColor(0x7A, 0x85, 0x60)},
        TypeLookCase{"", "budget.XLS", 0xE63A, QColor(0x7A, 0x85, 0x60)},
        TypeLookCase{"", "deck.pptx", 0xE5C0, QColor(0xC7, 0x94, 0x72)},
        TypeLookCase{"", "talk.ppt", 0xE5C0, QColor(0xC7, 0x94, 0x72)},
        TypeLookCase{"application/zip", "bundle.zip", 0xF0509, kLookGrey},
        TypeLookCase{"", "bundle.rar", 0xF0509, kLookGrey}, TypeLookCase{"", "bundle.7z", 0xF0509, kLookGrey},
        TypeLookCase{"audio/mpeg", "song.mp3", 0xF04C4, kLookGrey}, TypeLookCase{"", "memo.wav", 0xF04C4, kLookGrey},
        TypeLookCase{"", "memo.AAC", 0xF04C4, kLookGrey},
        TypeLookCase{"video/quicktime", "clip.MOV", 0xF0598, kLookGrey},
        TypeLookCase{"", "clip.mp4", 0xF0598, kLookGrey}, TypeLookCase{"", "clip.avi", 0xF0598, kLookGrey},
        // Only the last piece counts; no dot, or a name ending in a dot, gives no extension.
        TypeLookCase{"", "archive.tar.GZ", 0xE342, kLookGrey}, TypeLookCase{"", "docx.txt", 0xE342, kLookGrey},
        TypeLookCase{"", "README", 0xE342, kLookGrey}, TypeLookCase{"", "docx", 0xE342, kLookGrey},
        TypeLookCase{"", "report.", 0xE342, kLookGrey}, TypeLookCase{"", "", 0xE342, kLookGrey},
        // A hidden file's name is its extension.
        TypeLookCase{"", ".zip", 0xF0509, kLookGrey}));

TEST(AttachmentExtension, IsTheLastPieceLowerCasedOrNone) {
    // No extension is an empty string, for a name without a dot as for one that ends in a dot.
    const std::pair<const char*, const char*> cases[] = {
        {"archive.tar.GZ", "gz"}, {"README", ""}, {"a.b.", ""}, {".bashrc", "bashrc"}, {"", ""}, {"x.MoV", "mov"},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(attachmentExtension(QString::fromUtf8(name)), QString::fromUtf8(extension)) << name;
}

TEST(AttachmentSize, OneDecimalRoundedInUnitsOf1024) {
    // The unit is picked from the byte count before rounding: 1048575 / 1024 is about 1023.999,
    // still KB, and then rounds to 1024.0. Plain bytes have no decimal, and a negative size reads
    // as zero. The largest row needs the 64-bit type: 5497558138880 bytes are 5120 times
    // 1073741824.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.3 KB"}, // 1.25: half rounds up
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, // rounded, not cut: stays in KB below one MB
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {1610612736, "1.5 GB"},
        {5497558138880, "5120.0 GB"}, // no unit above GB
        {-5, "0 B"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatAttachmentSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(AttachmentThumbnail, AsksTheServerForTheContentWithTheUsersToken) {
    const NetworkImageRequest signedIn = attachmentThumbnailRequest(
        QStringLiteral("/attachments/a1/content"), QStringLiteral("https://api.example.test"), QStringLiteral("tok"));
    EXPECT_EQ(signedIn.url, QStringLiteral("https://api.example.test/attachments/a1/content"));
    EXPECT_EQ(signedIn.headers.value(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
    // The two values differ: the first holds no token, the second holds an empty one. Neither may
    // produce the header, since an empty token would leave a bare Bearer.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const NetworkImageRequest signedOut = attachmentThumbnailRequest(
            QStringLiteral("/attachments/a1/content"), QStringLiteral("https://api.example.test"), token);
        EXPECT_FALSE(signedOut.headers.value(QStringLiteral("Authorization")));
    }
}

} // namespace
} // namespace korvella
