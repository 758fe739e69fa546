/*
 * Exercises the editor's picture helpers: the address a picture is shown from, the header sent
 * with it, its width while dragged, and the changes that insert or resize it. The first half feeds
 * tables to functions without state. The second half parses a notation string into a document,
 * wraps it in an EditorState, applies the transaction a helper returned and compares the result as
 * notation or as dumped JSON. The helpers merely build transactions; the state changes when one is
 * applied, which is why undo can be checked too.
 */
#include "features/editor/engine/editor_images.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(ImageDisplayUrl, DropsTheTokenAndPutsRelativeAddressesOnTheServer) {
    const QString base = QStringLiteral("https://api.korvella.app");
    const std::pair<const char*, const char*> cases[] = {
        {"/attachments/a1/content?token=abc&x=1", "https://api.korvella.app/attachments/a1/content"},
        {"https://cdn.example.com/p.png?w=300&token=abc&h=2", "https://cdn.example.com/p.png?w=300"},
        {"http://cdn.example.com/p.png", "http://cdn.example.com/p.png"},
        {"attachments/a1", "https://api.korvella.appattachments/a1"}, // appended as it is
        {"", "https://api.korvella.app"},
        {"HTTPS://cdn.example.com/p.png", "https://api.korvella.appHTTPS://cdn.example.com/p.png"},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(imageDisplayUrl(QString::fromUtf8(url), base), QString::fromUtf8(shown)) << url;
}

TEST(ImageAuthorization, GoesOnlyToTheServersSchemeHostAndPort) {
    struct AuthCase {
        const char* display;
        const char* base;
        const char* token;
        bool sent;
    };
    // Ports are compared after filling in the scheme's default: https with an explicit 443 equals
    // a base that names no port, while http without a port means 80 and differs from 8080. A
    // different scheme on the same host is refused as well, so the token does not travel over http
    // when the base is https.
    const AuthCase cases[] = {
        {"https://api.korvella.app/attachments/a1/content", "https://api.korvella.app", "t", true},
        {"https://api.korvella.app:443/a", "https://api.korvella.app", "t", true},
        {"http://127.0.0.1/a", "http://127.0.0.1:8080", "t", false}, // the ports differ
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080", "t", true},
        {"https://cdn.example.com/p.png?w=300", "https://api.korvella.app", "t", false},
        {"http://api.korvella.app/a", "https://api.korvella.app", "t", false},
        {"https://api.korvella.app/a", "https://api.korvella.app", "", false},    // signed out
        {"https://api.korvella.app/a b", "https://api.korvella.app", "t", false}, // not a strict URI
    };
    for (const AuthCase& c : cases) {
        const auto header =
            imageAuthorization(QString::fromUtf8(c.display), QString::fromUtf8(c.base), QString::fromUtf8(c.token));
        EXPECT_EQ(header.has_value(), c.sent) << c.display << " on " << c.base;
        // EXPECT_EQ above lets the test go on after a mismatch, so the optional must be tested
        // again before it is read.
        if (header) {
            EXPECT_EQ(*header, QStringLiteral("Bearer t"));
        }
    }
}

TEST(ImageResize, CentreDoublesTheTravelAndNothingGoesBelowThirty) {
    struct ResizeCase {
        const char* what;
        ImageResizeHandle handle;
        ImageAlignment alignment;
        double width;
        double start;
        double pointer;
        double result;
    };
    using H = ImageResizeHandle;
    using A = ImageAlignment;
    // For a centred picture a pointer travel of 20 counts as 40, because both edges move: 300
    // becomes 340 by the right handle and 260 by the left, whose sign is reversed. Left and right
    // pictures use the travel once: 50 to the left gives 250 by the right handle and 350 by the
    // left. In the third row 300 - 400 is -100, which is raised to the minimum of 30.
    const ResizeCase cases[] = {
        {"right handle of a centred picture, 20 right", H::right, A::center, 300, 100, 120, 340},
        {"left handle of a centred picture, 20 right", H::left, A::center, 300, 100, 120, 260},
        {"left handle of a left picture, 400 right", H::left, A::left, 300, 0, 400, 30},
        {"right handle of a right picture, 50 left", H::right, A::right, 300, 500, 450, 250},
        {"left handle of a right picture, 50 left", H::left, A::right, 300, 500, 450, 350},
    };
    for (const ResizeCase& c : cases) {
        const double move = imageMoveDistance(c.handle, c.alignment, c.start, c.pointer);
        EXPECT_DOUBLE_EQ(resizedImageWidth(c.width, move), c.result) << c.what;
    }
    EXPECT_EQ(imageAlignmentOf(Json("left")), ImageAlignment::left);
    // The match is case-sensitive, and a null or a number falls back to center instead of
    // throwing, so odd stored data still yields a usable alignment.
    EXPECT_EQ(imageAlignmentOf(Json("Left")), ImageAlignment::center);
    EXPECT_EQ(imageAlignmentOf(Json("right")), ImageAlignment::right);
    EXPECT_EQ(imageAlignmentOf(Json()), ImageAlignment::center);
    EXPECT_EQ(imageAlignmentOf(Json(3)), ImageAlignment::center);
}

TEST(ImageFilesForInsertion, DecidedByTheLowerCasedExtension) {
    // The last extension of the file name decides: "archive.png.zip" counts as zip, a dot in a
    // folder name does not help "readme", and a bare "png" has no extension at all.
    const std::pair<const char*, bool> cases[] = {
        {"/home/ann/shot.PNG", true},
        {"a.jpeg", true},
        {"a.jpg", true},
        {"a.gif", true},
        {"a.webp", true},
        {"logo.svg", false},
        {"photo.heic", false},
        {"png", false},
        {"/tmp/a.png/readme", false},
        {"archive.png.zip", false},
    };
    for (const auto& [path, image] : cases)
        EXPECT_EQ(isImageFileForInsertion(QString::fromUtf8(path)), image) << path;
}

TEST(UploadedImageNode, WritesTheFourAttributesInOrderWithTheWidthCapped) {
    const BlockNode wide = uploadedImageNode(QStringLiteral("/attachments/a1/content?token=x"), 1200);
    EXPECT_EQ(wide.type, QStringLiteral("image"));
    // Comparing the dumped text also fixes the key order, so the JSON type must keep insertion
    // order. The token is gone from the stored url, the width of 1200 is cut to 600, and it is
    // written as a floating-point number.
    EXPECT_EQ(wide.data.dump(), R"({"url":"/attachments/a1/content","align":"center","height":null,"width":600.0})");
    EXPECT_EQ(uploadedImageNode(QStringLiteral("/a"), 300).data["width"], 300.0);
    EXPECT_TRUE(uploadedImageNode(QStringLiteral("/a"), std::nullopt).data["width"].is_null());
}

// Both documents are in the test notation: "|" is the caret, "[" and "]" are the ends of a range,
// and deeper indentation makes a block a child of the one above.
struct InsertionCase {
    const char* what;
    const char* before;
    const char* after;
};

TEST(ImageInsertion, GoesWhereTheCaretIsAndMovesTheCaretToTheNextTopLevelBlockInOneStep) {
    // The picture goes in front of the block holding the caret, which is not split: "p:c|d"
    // becomes "img" and "p:|cd". At top level the next block is therefore the one that held the
    // caret. For a nested block it is the one after its top-level ancestor, and if there is none
    // an empty paragraph is appended. Inside a table the picture goes before the whole table and
    // the caret stays in its cell.
    const InsertionCase cases[] = {
        {"caret in the third block", "p:a\np:b\np:c|d\np:e", "p:a\np:b\nimg\np:|cd\np:e"},
        {"caret in the last block", "p:a\np:b|", "p:a\nimg\np:|b"},
        {"no selection: appended, with a paragraph for the caret", "p:a\np:b", "p:a\np:b\nimg\np:|"},
        {"nested: the caret goes to the block after the holder", "b:a\n  b:x|\np:z", "b:a\n  img\n  b:x\np:|z"},
        {"nested in the last block", "b:a\n  b:x|", "b:a\n  img\n  b:x\np:|"},
        {"a range: at its end", "p:[a\np:b]\np:c", "p:a\nimg\np:|b\np:c"},
        {"inside a table: before the table", "p:a\ntable\n  cell:x|", "p:a\nimg\ntable\n  cell:x|"},
    };
    for (const InsertionCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto noted = test::parseNotation(QString::fromUtf8(c.before));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        // The transaction is computed from the state as it is before the change, so its paths fit
        // only that document.
        state.apply(imageInsertion(state, uploadedImageNode(QStringLiteral("/a"), 10)));
        EXPECT_EQ(test::notation(state), QString::fromUtf8(c.after));
        state.undo();
        // Only the documents are compared here, so the place of the caret after undo is left open.
        EXPECT_EQ(test::notation(state.document()), test::notation(noted.document));
        // Had the picture and the extra paragraph been recorded separately, one undo would leave
        // another step behind.
        EXPECT_FALSE(state.canUndo()) << "one undo step";
    }
}

TEST(ImageResizeTransaction, WritesOnlyTheWidthOfAPicture) {
    auto noted = test::parseNotation(QStringLiteral("p:a|"));
    EditorState state(noted.document);
    state.apply(imageInsertion(state, uploadedImageNode(QStringLiteral("/a"), 300)));
    const BlockPath picture{1}; // appended: no selection
    // The lines below dereference this node as a picture, so the test stops here if it is
    // something else.
    ASSERT_EQ(state.document().nodeAt(picture)->type, QStringLiteral("image"));
    state.apply(imageResize(state.document(), picture, 340.0));
    EXPECT_EQ(state.document().nodeAt(picture)->data.dump(),
              R"({"url":"/a","align":"center","height":null,"width":340.0})");
    // Path 0 is the paragraph and path 9 lies past the end; both give an empty transaction rather
    // than an error.
    EXPECT_TRUE(imageResize(state.document(), {0}, 100.0).isEmpty()) << "a paragraph is no picture";
    EXPECT_TRUE(imageResize(state.document(), {9}, 100.0).isEmpty());
}

} // namespace
} // namespace korvella
