/*
 * Checks how code blocks and callouts take keys, how they are laid out, and how a callout's icon
 * is picked. The key and icon tests build a FramedBlocksRig, a focused editor in a real window
 * that receives simulated events. The layout tests need no window: they pass one block to
 * layoutEditorBlock() and read the text pieces and decorations it returns. Documents are written
 * in the test notation, where "|" is the caret and a backslash with n is a newline inside code.
 */
#include "features/editor/engine/editor_callout.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/callout_icon_picker.h"
#include "features/editor/view/editor_block_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/theme.h"
#include "support/editor_notation.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// An editor over a document in the test notation, shown in a window of its own and focused.
struct FramedBlocksRig {
    // The order of steps matters. The window is exposed and made active before setFocus(), because
    // a widget gets the real keyboard focus only in the active window. The selection is set once
    // the view exists, and the final repaint() paints at once instead of waiting for the event
    // loop, so a test can start right away with geometry and clicks.
    explicit FramedBlocksRig(BlockDocument document, std::optional<EditorSelection> selection = std::nullopt) {
        // The document goes in as JSON, the form in which the controller takes its source.
        controller = UnifiedEditorController::create({.document = blockDocumentToJson(document)}, clock);
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        Theme::install(window.get(), Theme::light());
        editor = new BlockEditorView(*controller, window.get());
        editor->setGeometry(0, 0, 640, 480);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        editor->editorState().setSelection(std::move(selection));
        editor->viewport()->repaint();
    }
    // Parses the text twice, once for the document and once for the selection, since a delegating
    // constructor has no place for a local variable.
    explicit FramedBlocksRig(const char* text)
        : FramedBlocksRig(test::parseNotation(QString::fromUtf8(text)).document,
                          test::parseNotation(QString::fromUtf8(text)).selection) {}

    EditorState& state() { return editor->editorState(); }
    QString shown() { return test::notation(state()); }
    // The path must exist, as the result of nodeAt() is dereferenced without a check.
    const BlockNode& node(const BlockPath& path) { return *state().document().nodeAt(path); }
    // Searches the window's children by type. Null means that no picker is there, which the tests
    // use to see that it has closed or never opened.
    CalloutIconPicker* picker() { return window->findChild<CalloutIconPicker*>(); }
    // Clicks the middle of the icon, in the viewport's coordinates. An empty rectangle means there
    // is no icon to hit; the ASSERT then leaves this helper only, so callers still check the
    // picker themselves.
    void clickIcon(const BlockPath& path) {
        const QRect icon = editor->calloutIconRect(path);
        ASSERT_FALSE(icon.isEmpty());
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, icon.center());
    }

    // Keep this order of members. They are destroyed from the last to the first: the window with
    // its editor goes before the controller the editor works on, and the controller before the
    // clock it was created with.
    ManualClock clock{DateTime::utc(2026, 3, 9, 10)};
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<QWidget> window;
    // Owned by the window as a child widget. A test that deletes the editor itself also sets this
    // to null.
    BlockEditorView* editor = nullptr;
};

// One key press with the notation before and after it. The name becomes part of the test's name,
// so it has to be unique and made of letters, digits or underscores.
struct FramedKeyCase {
    const char* name;
    const char* before;
    Qt::Key key;
    const char* after;
};

class FramedBlockKeys : public ::testing::TestWithParam<FramedKeyCase> {};

// Each case gets a fresh rig and one key. The result is compared with its caret, so a right text
// with a misplaced caret fails too.
TEST_P(FramedBlockKeys, EditTheCodeAndCalloutText) {
    const FramedKeyCase& c = GetParam();
    FramedBlocksRig rig(c.before);
    QTest::keyClick(rig.editor, c.key);
    EXPECT_EQ(rig.shown(), QString::fromUtf8(c.after));
}

// In code a slash is plain text at the start, in the middle and at the end. Enter adds a newline
// there, except on an empty last line: that newline is dropped and the caret moves to a new
// paragraph. In a callout Enter splits the text, and the part after the caret becomes a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Keys, FramedBlockKeys,
    ::testing::Values(FramedKeyCase{"slashAtCodeStartIsText", "c:|ab", Qt::Key_Slash, "c:/|ab"},
                      FramedKeyCase{"slashInCodeMiddleIsText", "c:a|b", Qt::Key_Slash, "c:a/|b"},
                      FramedKeyCase{"slashAtCodeEndIsText", "c:ab|", Qt::Key_Slash, "c:ab/|"},
                      FramedKeyCase{"enterInCodeTypesANewline", "c:ab|", Qt::Key_Return, "c:ab\\n|"},
                      FramedKeyCase{"enterOnAnEmptyLastCodeLineLeavesTheBlock", "c:ab\\n|", Qt::Key_Return,
                                    "c:ab\np:|"},
                      FramedKeyCase{"tabInCodeTypesATab", "c:a|b", Qt::Key_Tab, "c:a\t|b"},
                      FramedKeyCase{"enterInACalloutSplitsIt", "co:ab|cd", Qt::Key_Return, "co:ab\np:|cd"},
                      FramedKeyCase{"typingInACallout", "co:|", Qt::Key_X, "co:x|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FramedBlockKeys, ANewlineInCodeStartsALineTheCaretGoesTo) {
    FramedBlocksRig rig("c:ab|");
    const QRect before = rig.editor->caretRect();
    QTest::keyClick(rig.editor, Qt::Key_Return);
    const QRect after = rig.editor->caretRect();
    // The two pixels of slack let the caret rectangles of neighbouring lines overlap a little.
    EXPECT_GT(after.top(), before.bottom() - 2);
    // The caret stood after "ab" and is now at the start of an empty line, so it must have moved
    // left as well as down.
    EXPECT_LT(after.left(), before.left());
    QTest::keyClicks(rig.editor, QStringLiteral("cd"));
    EXPECT_EQ(rig.shown(), QStringLiteral("c:ab\\ncd|"));
    // The typed text stays on the line that Enter opened.
    EXPECT_EQ(rig.editor->caretRect().top(), after.top());
}

// Supplies the fonts for a layout made without a view. The code font is the system's fixed font,
// which the inline style test compares with.
EditorPaintStyle framedBlocksStyle() {
    EditorPaintStyle style;
    style.body.setPixelSize(15);
    style.code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    style.badge.setPixelSize(11);
    style.calloutIcon.setPixelSize(20);
    return style;
}

// The style is static because the context stores only its address; it is built once and stays
// valid after this function returns.
EditorBlockLayout framedBlockLayout(const BlockNode& node, int width = 500) {
    static const EditorPaintStyle style = framedBlocksStyle();
    EditorLayoutContext context;
    context.style = &style;
    context.width = width;
    return layoutEditorBlock(node, context);
}

// Keeps the order of the layout's decorations and gives an empty list when the kind does not
// occur.
std::vector<const EditorDecoration*> framedDecorations(const EditorBlockLayout& layout, EditorDecoration::Kind kind) {
    std::vector<const EditorDecoration*> out;
    for (const EditorDecoration& decoration : layout.decorations)
        if (decoration.kind == kind)
            out.push_back(&decoration);
    return out;
}

// A badge appears only for a non-empty language text, and shows it as stored: no change of case,
// no check against known languages. A missing, null or empty value gives no badge at all.
TEST(FramedBlockLayout, TheLanguageBadgeShowsTheStoredTextExactly) {
    struct Case {
        const char* name;
        // Without a value the attribute is left out; a JSON null is stored as such and is a case
        // of its own.
        std::optional<Json> language;
        std::optional<QString> badge;
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"null", Json(nullptr), std::nullopt},
        {"empty", Json(""), std::nullopt},
        {"noCaseChange", Json("PyThOn"), QStringLiteral("PyThOn")},
        {"notAKnownLanguage", Json("my lang!"), QStringLiteral("my lang!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockNode code = test::parseNotation(QStringLiteral("c:let x = 1")).document.blocks()[0];
        if (c.language)
            code.data["language"] = *c.language;
        const EditorBlockLayout layout = framedBlockLayout(code);
        const auto badges = framedDecorations(layout, EditorDecoration::Kind::Badge);
        // An ASSERT, because the text check below reads the first badge.
        ASSERT_EQ(badges.size(), c.badge ? 1U : 0U);
        if (c.badge) {
            EXPECT_EQ(badges[0]->text, *c.badge);
        }
    }
}

TEST(FramedBlockLayout, ALongFirstCodeLineRunsOverTheBadge) {
    // Sixty letters without a space, enough for the first line to reach the badge in a block 500
    // wide.
    const QString line(60, QLatin1Char('x'));
    BlockNode plain = test::parseNotation(QStringLiteral("c:") + line).document.blocks()[0];
    BlockNode tagged = plain;
    tagged.setAttribute("language", "cpp");
    const EditorBlockLayout without = framedBlockLayout(plain);
    const EditorBlockLayout with = framedBlockLayout(tagged);
    // A handle into the layout owned by "with", not a copy, so "with" has to outlive it.
    const QTextLine first = with.pieces[0].layout->lineAt(0);
    // The same line breaks with and without a badge: nothing makes room for it.
    EXPECT_EQ(first.textLength(), without.pieces[0].layout->lineAt(0).textLength());
    const QRectF badge = framedDecorations(with, EditorDecoration::Kind::Badge)[0]->rect;
    // The piece's origin turns the text width into block coordinates. The line ends to the right
    // of the badge's left edge, so the two share the same stretch.
    EXPECT_GT(with.pieces[0].origin.x() + first.naturalTextWidth(), badge.left());
}

// Hebrew in a code block and Arabic in a callout. A direction taken from the text itself would be
// right-to-left for both, so the layout has to set left-to-right explicitly.
TEST(FramedBlockLayout, CodeAndCalloutsReadLeftToRightWhateverTheScript) {
    for (const char* text :
         {"c:\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "co:\u0645\u0631\u062D\u0628\u0627"}) {
        SCOPED_TRACE(text);
        const BlockNode node = test::parseNotation(QString::fromUtf8(text)).document.blocks()[0];
        const EditorBlockLayout layout = framedBlockLayout(node);
        ASSERT_EQ(layout.pieces.size(), 1U);
        const QTextLayout& textLayout = *layout.pieces[0].layout;
        EXPECT_EQ(textLayout.textOption().textDirection(), Qt::LeftToRight);
        // The line starts at the left edge, as left-to-right text does.
        EXPECT_LT(textLayout.lineAt(0).naturalTextRect().left(), 1.0);
    }
}

// Without its markup the text is "abcde", so the bold run starts at offset 1 and the link at
// offset 3. The range starts checked below are these offsets.
TEST(FramedBlockLayout, InlineStylesInCodeKeepTheirWeightAndUnderlineInTheMonospaceFace) {
    const BlockNode code =
        test::parseNotation(QStringLiteral("c:a<bold>b</>c<href=https://x.test>d</><code>e</>")).document.blocks()[0];
    const EditorBlockLayout layout = framedBlockLayout(code);
    const QTextLayout& text = *layout.pieces[0].layout;
    EXPECT_EQ(text.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    bool bold = false;
    bool underlined = false;
    for (const QTextLayout::FormatRange& range : text.formats()) {
        // No run brings a face or a size of its own into the block.
        EXPECT_FALSE(range.format.hasProperty(QTextFormat::FontFamilies)) << range.start;
        EXPECT_FALSE(range.format.hasProperty(QTextFormat::FontPointSize)) << range.start;
        // Collected over all the ranges, so their order does not matter. Bold is drawn as DemiBold
        // here; a comparison with QFont::Bold would fail.
        bold = bold || (range.start == 1 && range.format.fontWeight() == QFont::DemiBold);
        underlined = underlined || (range.start == 3 && range.format.fontUnderline());
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(underlined);
}

// Only an empty callout shows a placeholder. One letter removes it, and empty quotes and code
// blocks have none; nullptr stands for these cases.
TEST(FramedBlockLayout, PlaceholdersOfCalloutsAndQuotes) {
    struct Case {
        const char* text;
        const char* placeholder;
    };
    const Case cases[] = {{"co:", "Type something\u2026"}, {"co:x", nullptr}, {"q:", nullptr}, {"c:", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BlockNode node = test::parseNotation(QString::fromUtf8(c.text)).document.blocks()[0];
        const auto shown = framedDecorations(framedBlockLayout(node), EditorDecoration::Kind::Placeholder);
        ASSERT_EQ(shown.size(), c.placeholder ? 1U : 0U);
        if (c.placeholder) {
            EXPECT_EQ(shown[0]->text, QString::fromUtf8(c.placeholder));
        }
    }
}

TEST(CalloutIconPick, TheIconOpensThePickerAndATileSetsTheIconAsOneUndoStep) {
    // The caret is in the paragraph, not in the callout, to show that the click on the icon and
    // the pick leave it where it was.
    FramedBlocksRig rig("p:a|\nco:tip");
    rig.clickIcon({1});
    CalloutIconPicker* picker = rig.picker();
    ASSERT_NE(picker, nullptr);
    const QList<CalloutIconTile*> tiles = picker->findChildren<CalloutIconTile*>();
    ASSERT_EQ(tiles.size(), 8);
    // No icon stored: the bulb is shown and chosen, and the node still has no icon.
    EXPECT_TRUE(tiles[0]->isChosen());
    EXPECT_TRUE(rig.node({1}).attribute("icon").is_null());

    // The third tile holds the warning sign followed by U+FE0F, the selector for the emoji form.
    // The comparison is exact, so both code points must be stored.
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    EXPECT_EQ(rig.node({1}).attribute("icon"), Json("\u26A0\uFE0F"));
    EXPECT_EQ(rig.shown(), QStringLiteral("p:a|\nco:tip"));
    // Polls while events are handled, so the picker may take a moment to go away.
    QTRY_COMPARE(rig.picker(), nullptr);

    rig.state().undo();
    EXPECT_TRUE(rig.node({1}).attribute("icon").is_null());
}

TEST(CalloutIconPick, AStoredIconWithoutTheSelectorHighlightsNoTileAndEscapeChangesNothing) {
    BlockDocument document = test::parseNotation(QStringLiteral("co:tip")).document;
    // The bare sign, without a trailing U+FE0F. An icon counts as chosen only when it equals the
    // tile's text exactly, so no tile may light up.
    document.nodeAt({0})->setAttribute("icon", "\u2139");
    FramedBlocksRig rig(document);
    rig.clickIcon({0});
    ASSERT_NE(rig.picker(), nullptr);
    for (CalloutIconTile* tile : rig.picker()->findChildren<CalloutIconTile*>())
        EXPECT_FALSE(tile->isChosen()) << tile->icon().toStdString();

    // Sent to whichever widget has the focus, as a real key press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(rig.picker(), nullptr);
    EXPECT_EQ(rig.node({0}).attribute("icon"), Json("\u2139"));
    // Closing without a pick may not even leave an undo step that changes nothing.
    EXPECT_FALSE(rig.state().canUndo());
}

TEST(CalloutIconPick, PickingTheIconAlreadySetIsStillApplied) {
    BlockDocument document = test::parseNotation(QStringLiteral("co:tip")).document;
    // U+1F4A1 is the bulb on the first tile. Picking it again leaves the value the same but still
    // counts as an edit, which canUndo() shows.
    document.nodeAt({0})->setAttribute("icon", "\U0001F4A1");
    FramedBlocksRig rig(document);
    rig.clickIcon({0});
    ASSERT_NE(rig.picker(), nullptr);
    QTest::mouseClick(rig.picker()->findChildren<CalloutIconTile*>()[0], Qt::LeftButton);
    EXPECT_TRUE(rig.state().canUndo());
    EXPECT_EQ(rig.node({0}).attribute("icon"), Json("\U0001F4A1"));
}

TEST(CalloutIconPick, APickAfterTheEditorWentChangesNothing) {
    FramedBlocksRig rig("co:tip");
    rig.clickIcon({0});
    // The picker belongs to the window and not to the editor, so it can still be clicked after the
    // editor is gone.
    QPointer<CalloutIconPicker> picker = rig.picker();
    ASSERT_TRUE(picker);
    // Deleting a child widget also takes it out of its parent, so the window does not delete it a
    // second time.
    delete rig.editor;
    rig.editor = nullptr;
    QTest::mouseClick(picker->findChildren<CalloutIconTile*>()[3], Qt::LeftButton);
    // Read through the controller, which holds the document and outlives the view.
    EXPECT_TRUE(rig.controller->editorState().document().nodeAt({0})->attribute("icon").is_null());
}

TEST(CalloutIconPick, AClickOnTheTextPlacesTheCaretAndOpensNoPicker) {
    FramedBlocksRig rig("co:tip");
    const QRect icon = rig.editor->calloutIconRect({0});
    // At the icon's height but 60 pixels to its right: this hits the callout's text line and puts
    // the caret at the end of "tip".
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(icon.right() + 60, icon.center().y()));
    EXPECT_EQ(rig.picker(), nullptr);
    EXPECT_EQ(rig.shown(), QStringLiteral("co:tip|"));
}

} // namespace
} // namespace korvella
