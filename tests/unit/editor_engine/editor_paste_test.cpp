/*
 * Covers pasting from the detection of markdown to the upload of a picture. Text is judged by
 * looksLikeMarkdown and then inserted as plain paragraphs or as an imported document; links are
 * filtered and empty edges trimmed before blocks are merged at the caret. A picture is written to
 * a temporary file and given to an upload callback. The fakes share a record with the test,
 * because an upload started by handlePaste goes on after the call has returned.
 */
#include "features/editor/engine/editor_paste.h"
#include "support/editor_notation.h"
#include "support/log_capture.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

TEST(EditorPasteDetection, LooksLikeMarkdownNeedsTwoKindsOrAHeadingOrFence) {
    struct Case {
        const char* text;
        bool markdown;
    };
    // A heading or a fence is enough in text of several lines, but "# Title" alone is not. Other
    // marks need two different kinds: two list items are one kind, while a list item with bold
    // text makes two. Inline code together with a link does not reach that mark.
    const Case cases[] = {
        {"# Title", false},
        {"# Title\nplain line", true},
        {"- one\n- two", false},
        {"- one\nsome **bold** text", true},
        {"```\ncode", true},
        {"plain\nlines", false},
        {"> quoted\n1. item", true},
        {"   ## indented heading\nx", true},
        {"a `code` b\n[link](http://x)", false},
        {"---\n- item", true},
        {"#NoSpace\nx", false},
        {"\n", false},
        {"text **bold**\n", false},
        {"*** \n__under__", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditorPasteHandler::looksLikeMarkdown(QString::fromUtf8(c.text)), c.markdown);
    }
}

TEST(EditorPasteLinks, AllowedTargetsAreRelativeOrOfSafeSchemes) {
    struct Case {
        QString target;
        bool allowed;
    };
    // Text without a scheme counts as relative and is allowed; "1abc:" is no scheme because a
    // scheme starts with a letter. Outer spaces are ignored, but blank targets are refused.
    // Control characters are refused even in a relative path, because "java\tscript:" would
    // otherwise not be recognised as a scheme.
    const Case cases[] = {
        {"https://a.example/x", true},
        {"HTTPS://A.EXAMPLE", true},
        {"http://a", true},
        {"mailto:a@b.example", true},
        {"tel:+123", true},
        {"  https://padded  ", true},
        {"docs/page.html", true},
        {"../up", true},
        {"//cdn.example/x", true},
        {"#section", true},
        {"1abc:not-a-scheme", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,x", false},
        {"", false},
        {"   ", false},
        {"java\tscript:alert(1)", false},
        {"java\nscript:alert(1)", false},
        {QStringLiteral("\x01javascript:alert(1)"), false},
        {"docs/\x7Fpage", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(isAllowedLinkTarget(c.target), c.allowed);
    }
}

TEST(EditorPasteLinks, SanitizeDropsUnsafeTargetsInTheBlockAndItsChildren) {
    // The blocked target is removed while the text and other formatting remain: the bold "c" with
    // a blank target stays bold. The file link sits in a child block, so the cleaning has to
    // descend into children.
    BlockDocument document =
        test::parseNotation(QStringLiteral("b:<href=javascript:x>a</><href=https://ok>b</><bold,href= >c</>\n"
                                           "  b:<href=file:///x>d</>"))
            .document;
    EditorPasteHandler::sanitizeLinks(document.blocks()[0]);
    EXPECT_EQ(test::notation(document), QStringLiteral("b:a<href=https://ok>b</><bold>c</>\n  b:d"));
}

TEST(EditorPasteBlocks, TrimEmptyEdgesDropsEmptyTextBlocksAtBothEnds) {
    struct Case {
        const char* blocks;
        const char* trimmed;
    };
    // A block at the edge goes only if it is a text block, is empty and has no children. A divider
    // stays although it has no text, an empty paragraph with a child stays, and empty paragraphs
    // in the middle are left as spacing. If nothing but empty blocks was given, no block remains.
    const Case cases[] = {
        {"p:\np:a\np:", "p:a"},           {"p:\nhr\np:", "hr"}, {"p:\n  b:x\np:a", "p:\n  b:x\np:a"},
        {"p:a\np:\np:b", "p:a\np:\np:b"}, {"p:\np:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        BlockDocument document = test::parseNotation(QString::fromUtf8(c.blocks)).document;
        EditorPasteHandler::trimEmptyEdges(document.blocks());
        EXPECT_EQ(test::notation(document), QString::fromUtf8(c.trimmed));
    }
}

// A document with a selection, what is pasted, and the document after; undo is one step back.
struct PasteCase {
    const char* name;
    const char* before;
    const char* pasted;
    const char* after;
};

// The paste step is a template parameter so that plain text and whole documents share the same
// checks of result and undo.
template <typename Paste> void pasteRunCases(const std::vector<PasteCase>& cases, Paste paste) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto noted = test::parseNotation(QString::fromUtf8(c.before));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        const QString start = test::notation(state);
        // The notation must reproduce the input before anything is pasted, or the later
        // comparisons would fail for that reason instead. A failed assertion returns from this
        // function, so the remaining rows are not run.
        ASSERT_EQ(start, QString::fromUtf8(c.before));
        paste(state, QString::fromUtf8(c.pasted));
        EXPECT_EQ(test::notation(state), QString::fromUtf8(c.after));
        // A paste that did nothing records no step. After a real one, a single undo must bring
        // back the document together with its selection, since the notation of the state includes
        // both.
        if (state.canUndo()) {
            state.undo();
            EXPECT_EQ(test::notation(state), start);
            EXPECT_FALSE(state.canUndo());
        }
    }
}

TEST(EditorPastePlainText, OneParagraphPerLineMergedAtTheCaret) {
    // The first line joins the text before the caret and the last line takes the text after it, so
    // "Hello| world" with "A" and "B" gives "HelloA" and "B world", caret after the B. A closing
    // line end adds an empty last paragraph. Several lines turn a list item into paragraphs and
    // its children move under the last one, whereas a single line leaves the block's type alone.
    pasteRunCases(
        {
            {"two lines split a paragraph", "p:Hello| world", "A\nB", "p:HelloA\np:B| world"},
            {"one line replaces an empty paragraph", "p:|", "one", "p:one|"},
            {"one line goes into an empty heading", "h1:|", "one", "h1:one|"},
            {"an empty paragraph's children stay", "p:|\n  b:k", "T", "p:T|\n  b:k"},
            {"windows line ends", "p:a|", "x\r\ny\r\n", "p:ax\np:y\np:|"},
            {"trailing spaces go", "p:|", "a  \nb", "p:a\np:b|"},
            {"a range is replaced", "p:a[bc]d", "X", "p:aX|d"},
            {"lines into a list item", "b:a|b\n  b:c", "X\nY", "p:aX\np:Y|b\n  b:c"},
            {"no selection", "p:ab", "X", "p:ab"},
            {"not into a divider", "hr|", "X", "hr|"},
        },
        [](EditorState& state, const QString& text) { EditorPasteHandler::pastePlainText(state, text); });
}

TEST(EditorPasteDocument, BlocksMergeWithTheCurrentBlock) {
    pasteRunCases(
        {
            {"a first block without text goes after", "p:ab|", "hr\np:x", "p:ab|\nhr\np:x"},
            {"an empty todo gives the first block its type", "t:|", "p:a\np:b", "t:a\np:b|"},
            {"the rest follows the deepest last block", "p:a|b", "p:X\nb:Y\n  b:Z", "p:aX\nb:Y\n  b:Z|b"},
            {"the current block's children follow the pasted ones", "b:a|b\n  b:c", "p:X\np:Y", "p:aX\np:Y|b\n  b:c"},
            {"one block replaces an empty paragraph", "p:|\n  b:k", "h2:T", "h2:T|\n  b:k"},
            {"a list item takes the pasted children first", "b:a|\n  b:k", "b:X\n  b:Y", "b:aX|\n  b:Y\n  b:k"},
            {"empty edges are trimmed", "p:|", "p:\nh1:T\np:", "h1:T|"},
            {"nothing left after trimming", "p:|", "p:\np:", "p:|"},
            {"unsafe links lose their target", "p:|", "p:<href=javascript:x>t</>", "p:t|"},
            {"one image into text goes after the block", "p:ab|", "img", "p:ab|\nimg"},
            {"children pasted into a paragraph follow it", "p:ab|", "p:X\n  b:Y", "p:abX|\nb:Y"},
            {"the rest after a last block without text", "p:a|b", "p:X\nhr", "p:aX\nhr\np:|b"},
        },
        [](EditorState& state, const QString& pasted) {
            // The pasted document is handed over uncleaned, so the rows on empty edges and unsafe
            // links check that pasteDocument does both jobs itself.
            EditorPasteHandler::pasteDocument(state, test::parseNotation(pasted).document);
        });
}

// No value means the clipboard has no text, which is distinct from empty text; empty bytes mean it
// has no picture.
struct PasteFakeClipboard : EditorClipboard {
    std::optional<QString> plain;
    QByteArray png;
    std::optional<QString> text() override { return plain; }
    QByteArray pngImage() override { return png; }
};

// The test sets fail beforehand, and the remaining fields are filled in by the fake upload. The
// record is held by shared pointer so that it lives as long as the last of the test and the
// running coroutine.
struct PasteUploadRecord {
    bool fail = false;
    bool called = false;
    bool done = false;
    QString path;
    QString entityType;
    QString entityId;
    bool existedDuring = false;
    bool existedAfterWait = false;
    QFileDevice::Permissions permissions;
    QByteArray content;
};

// Both parameters are taken by value because a coroutine copies them into its frame; references
// could be dead once it resumes after the wait.
QCoro::Task<> pasteFakeUpload(std::shared_ptr<PasteUploadRecord> record, QString path) {
    record->called = true;
    record->path = path;
    record->existedDuring = QFile::exists(path);
    record->permissions = QFile::permissions(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        record->content = file.readAll();
    // Suspending here gives the caller the chance to continue. If it removed the file without
    // awaiting the upload, the second existence check would catch that.
    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    record->existedAfterWait = QFile::exists(path);
    // Set before the throw, so that code waiting for the end of the upload also stops when it
    // fails.
    record->done = true;
    if (record->fail)
        throw std::runtime_error("server said no");
}

UploadAndInsertImage pasteUploader(const std::shared_ptr<PasteUploadRecord>& record) {
    // This lambda is an ordinary function that returns a task, not a coroutine. The record is
    // passed on by value, so the running upload does not depend on the lambda's captures.
    return [record](EditorState&, QString path, QString entityType, QString entityId) {
        record->entityType = entityType;
        record->entityId = entityId;
        return pasteFakeUpload(record, path);
    };
}

// The pasted image lives in a private file only while its upload runs, whether the upload succeeds or fails.
TEST(EditorPasteImage, TemporaryFileIsPrivateAndRemovedAfterTheUpload) {
    const QString failure = QStringLiteral("EditorPasteHandler: clipboard image paste failed: server said no");
    // The failing round matters because the file must also be removed when the awaited upload
    // throws.
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing upload" : "successful upload");
        test::ScopedLogCapture log;
        auto record = std::make_shared<PasteUploadRecord>();
        record->fail = fail;
        PasteFakeClipboard clipboard;
        // The length is given explicitly and comes to 15, with the leading escape counting as one
        // byte. The bytes only have to arrive unchanged in the file, so they need not form a real
        // picture.
        clipboard.png = QByteArray("\x89PNG fake bytes", 15);
        EditorState state(blankDocument());
        state.setSelection(EditorSelection::caret({0}, 0));
        // Waits until the whole paste is finished, including the removal of the file. The upload's
        // exception is expected to end in the log and not to come out of this call.
        runSync(EditorPasteHandler::pasteClipboardImage(state, clipboard, QStringLiteral("note"), QStringLiteral("n1"),
                                                        pasteUploader(record)));
        // Without an upload the record holds an empty path, and the checks below would say
        // nothing.
        ASSERT_TRUE(record->called);
        EXPECT_EQ(QFileInfo(record->path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(record->path).fileName().startsWith(QLatin1String("pasted_")));
        EXPECT_TRUE(record->path.endsWith(QLatin1String(".png")));
        EXPECT_TRUE(record->existedDuring);
        EXPECT_TRUE(record->existedAfterWait);
        EXPECT_EQ(record->content, clipboard.png);
        EXPECT_TRUE(record->permissions & QFileDevice::ReadOwner);
        EXPECT_FALSE(record->permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther));
        EXPECT_EQ(record->entityType, QStringLiteral("note"));
        EXPECT_EQ(record->entityId, QStringLiteral("n1"));
        EXPECT_FALSE(QFile::exists(record->path));
        // Checked in both rounds: the message must appear after a failure and must be absent after
        // a success.
        EXPECT_EQ(log.contains(failure), fail);
    }
}

// The clipboard's picture bytes are empty by default, so the paste has to finish before it gets to
// the upload callback.
TEST(EditorPasteImage, NoImageUploadsNothing) {
    auto record = std::make_shared<PasteUploadRecord>();
    PasteFakeClipboard clipboard;
    EditorState state(blankDocument());
    state.setSelection(EditorSelection::caret({0}, 0));
    runSync(EditorPasteHandler::pasteClipboardImage(state, clipboard, QStringLiteral("note"), QStringLiteral("n1"),
                                                    pasteUploader(record)));
    EXPECT_FALSE(record->called);
}

// Ctrl+V: text first (markdown through the importer when it looks like it), else the image; nothing without a
// selection.
TEST(EditorPasteHandle, TextWinsOverTheImageAndMarkdownGoesThroughTheImporter) {
    struct Case {
        const char* name;
        std::optional<QString> text;
        bool withSelection;
        bool handled;
        const char* document;
        bool imported;
        bool uploaded;
        // Defaults to true, so the read-only row alone has to spell it out.
        bool editable = true;
    };
    // Without a selection or in a read-only state the paste is not handled, even though a picture
    // is on the clipboard in every row. A heading on one line stays plain text, in line with the
    // detection table above. Null text and a missing text both lead to the picture.
    const Case cases[] = {
        {"no selection", QStringLiteral("x"), false, false, "p:", false, false},
        {"read-only", QStringLiteral("x"), true, false, "p:|", false, false, false},
        {"plain text", QStringLiteral("# not markdown alone"), true, true, "p:# not markdown alone|", false, false},
        {"markdown", QStringLiteral("# T\nx"), true, true, "h1:T\np:x|", true, false},
        {"empty text pastes the image", QString(), true, true, "p:|", false, true},
        {"no text pastes the image", std::nullopt, true, true, "p:|", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<PasteUploadRecord>();
        PasteFakeClipboard clipboard;
        clipboard.plain = c.text;
        clipboard.png = QByteArray("png", 3);
        int imports = 0;
        // The importer ignores its input and returns a fixed document, so an "h1:T" in the result
        // can only come from it; the counter shows whether it was called.
        EditorPasteHandler handler(
            QStringLiteral("task"), QStringLiteral("t1"), clipboard,
            [&imports](const QString&) {
                ++imports;
                return test::parseNotation(QStringLiteral("h1:T\np:x")).document;
            },
            pasteUploader(record));
        EditorState state(blankDocument());
        if (c.withSelection)
            state.setSelection(EditorSelection::caret({0}, 0));
        state.setEditable(c.editable);
        // Returns as soon as the paste is decided; a picture is still being uploaded at that
        // point.
        EXPECT_EQ(handler.handlePaste(state), c.handled);
        QElapsedTimer watchdog;
        watchdog.start();
        // The upload's timer needs the event loop to run. If no upload was started the loop ends
        // at once, and after five seconds it gives up, so a stuck upload fails a check instead of
        // hanging the test. The wait also keeps the state, handler and clipboard alive while the
        // upload uses them.
        while (record->called && !record->done && watchdog.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(test::notation(state), QString::fromUtf8(c.document));
        EXPECT_EQ(imports > 0, c.imported);
        EXPECT_EQ(record->called, c.uploaded);
        if (c.uploaded) {
            EXPECT_EQ(record->entityType, QStringLiteral("task"));
            // Tells an upload that finished from one that the time limit cut short.
            EXPECT_TRUE(record->done);
        }
    }
}

} // namespace
} // namespace korvella
