/*
 * Checks the system clipboard and its in-memory counterpart through the same kind of calls: text
 * with extra formats goes in, and text, raw data or a PNG comes out. Setting new content replaces
 * what was there, so formats of an earlier copy must not linger. The last test covers turning
 * image bytes of another format into PNG.
 */
#include "shared/utils/platform_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Encodes a 3 by 2 picture in memory. The uneven sides let a test recognise it by size after
// decoding, and detect swapped dimensions.
QByteArray clipboardTestImage(const char* format) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// The editor's copy writes its own block form beside the text; a paste reads either back, and an image as PNG.
TEST(SystemClipboardLayer, WritesTextWithOwnFormatsAndReadsImagesAsPng) {
    SystemClipboard clipboard;
    const QString ownType = QStringLiteral("application/x-korvella-blocks");
    clipboard.setContent(QStringLiteral("Milk\nEggs"), {{ownType, QByteArray(R"({"document":{}})")}});
    EXPECT_EQ(clipboard.text(), QStringLiteral("Milk\nEggs"));
    EXPECT_TRUE(clipboard.hasFormat(ownType));
    EXPECT_EQ(clipboard.data(ownType), QByteArray(R"({"document":{}})"));
    EXPECT_TRUE(clipboard.pngImage().isEmpty());

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // Set through Qt directly, as another program's copy would be, so pngImage() has to encode a
    // picture it was never given as PNG. It also displaces the block format written above.
    QGuiApplication::clipboard()->setImage(image);
    const QImage back = QImage::fromData(clipboard.pngImage(), "PNG");
    EXPECT_EQ(back.size(), QSize(4, 4));
    EXPECT_FALSE(clipboard.hasFormat(ownType));

    clipboard.setText(QStringLiteral("plain"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("plain"));
}

TEST(InMemoryClipboardLayer, HoldsOneContentAtATime) {
    InMemoryClipboard clipboard;
    EXPECT_FALSE(clipboard.text());
    clipboard.setContent(QStringLiteral("a"), {{QStringLiteral("application/x-own"), "b"}});
    // The text argument is readable by MIME type too, although the format list did not name
    // text/plain.
    EXPECT_EQ(clipboard.data(QStringLiteral("text/plain")), QByteArray("a"));
    EXPECT_EQ(clipboard.data(QStringLiteral("application/x-own")), QByteArray("b"));
    clipboard.setPngImage(clipboardTestImage("PNG"));
    EXPECT_FALSE(clipboard.text());
    EXPECT_FALSE(clipboard.hasFormat(QStringLiteral("application/x-own")));
    EXPECT_TRUE(clipboard.hasFormat(QStringLiteral("image/png")));
    clipboard.setText(QStringLiteral("c"));
    EXPECT_TRUE(clipboard.pngImage().isEmpty());
}

TEST(PngFromImageBytes, ReencodesPicturesAndRefusesOtherBytes) {
    // Decoding strictly as PNG proves the BMP bytes were converted and not handed back unchanged.
    EXPECT_EQ(QImage::fromData(pngFromImageBytes(clipboardTestImage("BMP")), "PNG").size(), QSize(3, 2));
    EXPECT_TRUE(pngFromImageBytes("not a picture").isEmpty());
}

} // namespace
} // namespace korvella
