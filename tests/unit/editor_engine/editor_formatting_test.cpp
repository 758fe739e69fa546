/*
 * Checks what the formatting toolbar shows as active and what its actions do to a document. Each
 * case is a document in text notation with its selection marked inside it, "|" for a caret and "["
 * with "]" for a range; formattingStateOf turns it into an EditorState. The active checks only
 * read that state, while the conversions go through formattingRunCases, which runs an action,
 * compares document and selection with the expected notation, and then undoes it. An action may
 * thus leave one undo step, or none if the document is unchanged.
 */
#include "features/editor/engine/editor_formatting.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace korvella {
namespace {

using namespace formatting;

// The selection is set apart from the document, as the parser returns the two separately. Text
// without marks gives a state with no selection, which several cases rely on.
std::unique_ptr<EditorState> formattingStateOf(const char* text) {
    auto noted = test::parseNotation(QString::fromUtf8(text));
    auto state = std::make_unique<EditorState>(noted.document);
    state->setSelection(noted.selection);
    return state;
}

struct ActiveCase {
    const char* name;
    const char* document;
    const char* key;
    bool active;
};

// A style is active when every selected character has it, across blocks. An empty block or an
// image inside the range is passed over, but a block with text of which nothing is selected makes
// the answer false. A link or colour counts with any value, whereas bold stored as false does not
// count as bold.
TEST(EditorFormattingActive, InlineAndColourRules) {
    const ActiveCase cases[] = {
        {"no selection", "p:<bold>ab</>", "bold", false},
        {"a half-bold word", "p:[<bold>ab</>cd]", "bold", false},
        {"a bold word", "p:x[<bold>ab</>]", "bold", true},
        {"bold stored as false", "p:[<bold=false>ab</>]", "bold", false},
        {"bold over two blocks", "p:<bold>a[b</>\np:<bold>c]d</>", "bold", true},
        {"one block with nothing selected", "p:<bold>ab[</>\np:<bold>c]d</>", "bold", false},
        {"an empty block and an image passed over", "p:<bold>[ab</>\np:\nimg\np:<bold>c]d</>", "bold", true},
        {"a caret inside bold without a pending style", "p:<bold>a|b</>", "bold", false},
        {"a link of any value", "p:[<href=https://x.test>ab</>]", "href", true},
        {"a link over part of the range", "p:[<href=u>ab</>c]", "href", false},
        {"a text colour", "p:[<font_color=0xff1c1a19>ab</>]", "font_color", true},
        {"a text colour on part of the range", "p:[<font_color=0xff1c1a19>a</>b]", "font_color", false},
        {"no colour at a caret", "p:<bg_color=0xffe8f0d8>a|b</>", "bg_color", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = formattingStateOf(c.document);
        const EditorState& state = *owned;
        // Held as a std::string so that the comparisons below look at the characters and not at
        // the addresses.
        const std::string key = c.key;
        const bool colour = key == fontColorKey || key == backgroundColorKey;
        EXPECT_EQ(colour ? isColorActive(state, c.key) : isInlineStyleActive(state, c.key), c.active);
    }
    auto caretOwned = formattingStateOf("p:a|b");
    EditorState& caret = *caretOwned;
    // At a caret the pending style decides, not the text around it: a caret inside bold text
    // without one is inactive above, and here plain text with pending italic is active.
    caret.setPendingStyle(Json{{"italic", true}});
    EXPECT_TRUE(isInlineStyleActive(caret, "italic"));
}

TEST(EditorFormattingActive, StartBlockRules) {
    // The temporary state lives until the end of the full expression, so it may be dereferenced as
    // an argument. The level is nullopt both for a block that is no heading and for a document
    // without a selection.
    EXPECT_EQ(startHeadingLevel(*formattingStateOf("h2:a|b")), 2);
    EXPECT_EQ(startHeadingLevel(*formattingStateOf("h4:a|b")), 4);
    EXPECT_EQ(startHeadingLevel(*formattingStateOf("p:a|b")), std::nullopt);
    EXPECT_EQ(startHeadingLevel(*formattingStateOf("p:ab")), std::nullopt);
    // The start of the range decides, whichever end the caret is at.
    EXPECT_TRUE(startBlockIs(*formattingStateOf("q:a]b\np:c[d"), BlockType::quote));
    // Here "]" stands before "[", a range made backwards. Its start in document order is the
    // paragraph, so the quote at the other end does not count.
    EXPECT_FALSE(startBlockIs(*formattingStateOf("p:a]b\nq:c[d"), BlockType::quote));
}

// A document with a selection, a toolbar action, the document it leaves; one undo restores the first.
struct ConversionCase {
    const char* name;
    const char* before;
    std::function<bool(EditorState&)> run;
    const char* after;
};

// Returns void because ASSERT_EQ leaves the function with a plain return. A failed ASSERT_EQ also
// skips the remaining cases of this call.
void formattingRunCases(const std::vector<ConversionCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = formattingStateOf(c.before);
        EditorState& state = *owned;
        const QString start = test::notation(state);
        // Guards the case itself: if its notation were not in the form that is written back, a
        // later mismatch could come from the spelling and not from the action.
        ASSERT_EQ(start, QString::fromUtf8(c.before)) << "the notation of the case reads back differently";
        c.run(state);
        EXPECT_EQ(test::notation(state), QString::fromUtf8(c.after));
        if (state.canUndo()) {
            state.undo();
            // Compares documents without their selections, so the case says nothing about where
            // undo puts the caret.
            EXPECT_EQ(test::notation(state.document()), test::notation(test::parseNotation(start).document));
            EXPECT_FALSE(state.canUndo()) << "more than one undo step";
        } else {
            // With no undo step the document has to be as it was, so an action that changes it
            // without recording history fails here.
            EXPECT_EQ(test::notation(state.document()), test::notation(test::parseNotation(start).document));
        }
    }
}

// The lambda keeps the pointer and not a copy of the text, so type has to outlive the case that
// runs it.
auto formattingToggle(const char* type) {
    return [type](EditorState& s) { return toggleBlockType(s, type); };
}
// A level of nullopt stands for the Normal entry and makes a paragraph. The selection is read when
// the case runs, not when the lambda is made.
auto formattingHeading(std::optional<int> level) {
    return [level](EditorState& s) { return applyHeadingLevel(s, s.selection(), level); };
}

// Switching off writes bold=false and does not remove the attribute. As that value reads as
// inactive, the next toggle turns bold on again.
TEST(EditorFormattingConversions, InlineToggles) {
    formattingRunCases({
        {"a half-bold word becomes bold", "p:[<bold>ab</>cd]",
         [](EditorState& s) { return toggleInlineStyle(s, "bold"); }, "p:[<bold>abcd</>]"},
        {"a bold word stores bold false", "p:[<bold>abcd</>]",
         [](EditorState& s) { return toggleInlineStyle(s, "bold"); }, "p:[<bold=false>abcd</>]"},
    });
}

// The start block alone chooses the direction: over a quote and a paragraph, a quote toggle finds
// its type at the start and turns both into paragraphs. Inside a table the cell's paragraph
// changes, while the table and cell blocks around it stay.
TEST(EditorFormattingConversions, BlockTogglesChangeTextBlocksOnly) {
    formattingRunCases({
        {"a list toggle over paragraphs", "p:[a\np:b]", formattingToggle(BlockType::bulletedList), "b:[a\nb:b]"},
        {"the start block decides: back to paragraphs", "q:[a\np:b]", formattingToggle(BlockType::quote), "p:[a\np:b]"},
        {"children and nesting stay", "p:[a\n  p:b]", formattingToggle(BlockType::todoList), "t:[a\n  t:b]"},
        {"an image, a divider and a table stay", "p:[a\nimg\nhr\ntable\n  cell\n    p:c\np:d]",
         formattingToggle(BlockType::numberedList), "n:[a\nimg\nhr\ntable\n  cell\n    n:c\nn:d]"},
        {"a caret converts its block", "p:a|b", formattingToggle(BlockType::quote), "q:a|b"},
        {"no selection does nothing", "p:ab", formattingToggle(BlockType::quote), "p:ab"},
    });
}

// Clearing at a caret changes just the block type, so bold text stays bold. Over a range it also
// strips styles, colours and links, but a mention is kept because it is content.
TEST(EditorFormattingConversions, HeadingsAndClearFormatting) {
    formattingRunCases({
        {"three paragraphs become level-2 headings", "p:[a\np:b\np:c]", formattingHeading(2), "h2:[a\nh2:b\nh2:c]"},
        {"Normal makes a paragraph", "h1:a|b", formattingHeading(std::nullopt), "p:a|b"},
        {"a heading over an image keeps the image", "p:[a\nimg\np:b]", formattingHeading(1), "h1:[a\nimg\nh1:b]"},
        {"a caret in a heading: a paragraph, no attributes touched", "h2:<bold>a|b</>",
         [](EditorState& s) { return clearFormatting(s); }, "p:<bold>a|b</>"},
        {"a range loses every style, colours and links",
         "q:[<bold,italic>a</><font_color=0xff1c1a19,href=u>b</><bg_color=0xffe8f0d8,code,mention=m>c</>]",
         [](EditorState& s) { return clearFormatting(s); }, "p:[ab<mention=m>c</>]"},
        {"clear formatting leaves a divider", "h1:[a\nhr\nh2:b]", [](EditorState& s) { return clearFormatting(s); },
         "p:[a\nhr\np:b]"},
    });
    // A heading keeps only its level, its own background colour, direction and text.
    auto owned = formattingStateOf("c:[ab]");
    EditorState& state = *owned;
    Transaction data;
    // Gives the code block a key that a heading has no use for, language, next to two that have to
    // survive. After level 3 is applied, language is gone and level has been added.
    data.updateNode({0}, QStringLiteral("code"),
                    Json{{"delta", nullptr}, {"language", "cpp"}, {"bgColor", "0xffe8f0d8"}, {"textDirection", "rtl"}});
    state.apply(data);
    applyHeadingLevel(state, state.selection(), 3);
    EXPECT_EQ(state.document().blocks()[0].data,
              (Json{{"delta", nullptr}, {"level", 3}, {"bgColor", "0xffe8f0d8"}, {"textDirection", "rtl"}}));
    // A menu choice acts on the selection saved when it opened.
    auto savedOwned = formattingStateOf("p:[a]\np:b");
    EditorState& saved = *savedOwned;
    // A copy, since auto drops a reference, so moving the caret below cannot change it.
    const auto opened = saved.selection();
    saved.setSelection(EditorSelection::caret({1}, 0));
    applyHeadingLevel(saved, opened, 1);
    EXPECT_EQ(test::notation(saved.document()), QStringLiteral("h1:a\np:b"));
    // Here nullopt is the selection and not the level: with nothing saved, the call reports false.
    EXPECT_FALSE(applyHeadingLevel(saved, std::nullopt, 1));
}

// An empty paragraph is replaced by the new block, while a block with text stays whole and gets
// the new one after it, even with the caret in the middle of "ab". A divider cannot hold a caret
// for typing, so an empty paragraph follows it and takes the caret.
TEST(EditorFormattingConversions, InsertedBlocks) {
    auto code = [](EditorState& s) { return insertBlockAtCaret(s, BlockType::code); };
    auto callout = [](EditorState& s) { return insertBlockAtCaret(s, BlockType::callout); };
    formattingRunCases({
        {"a code block in place of an empty paragraph", "p:ab\np:|", code, "p:ab\nc:|"},
        {"a code block after a paragraph with text", "p:a|b", code, "p:ab\nc:|"},
        {"nothing for a range", "p:[ab]", code, "p:[ab]"},
        {"a callout after a divider", "hr|", callout, "hr\nco:|"},
        {"a divider and a paragraph after the end block", "p:[a\np:b]\np:c", insertDivider, "p:a\np:b\nhr\np:|\np:c"},
    });
    auto caretOwned = formattingStateOf("p:|");
    EditorState& state = *caretOwned;
    state.apply(
        Transaction().updateNode({0}, QStringLiteral("paragraph"), Json{{"delta", nullptr}, {"textDirection", "rtl"}}));
    // The paragraph is empty, so the callout takes its place at index 0, where it is read next. It
    // carries over the text direction and gets an icon that the paragraph never had.
    ASSERT_TRUE(insertBlockAtCaret(state, BlockType::callout));
    const BlockNode& inserted = state.document().blocks()[0];
    EXPECT_EQ(inserted.attribute("textDirection"), "rtl");
    EXPECT_EQ(inserted.attribute("icon"), "\xF0\x9F\x92\xA1");
}

TEST(EditorFormattingConversions, Colours) {
    // A colour of nullopt removes the highlight; the returned action applies it to the selection
    // of the state it is given.
    auto highlight = [](std::optional<std::uint32_t> colour) {
        return [colour](EditorState& s) { return applyColor(s, s.selection(), backgroundColorKey, colour); };
    };
    formattingRunCases({
        {"the fourth highlight swatch", "p:[ab\np:c]d", highlight(0xFF000000u | highlightSwatches[3]),
         "p:[<bg_color=0xffe8f0d8>ab</>\np:<bg_color=0xffe8f0d8>c</>]d"},
        {"remove highlight", "p:[<bg_color=0xffe8f0d8>ab</>]", highlight(std::nullopt), "p:[ab]"},
        {"nothing at a caret", "p:a|b", highlight(0xFFFFFFFFu), "p:a|b"},
    });
    // The swatch is combined with 0xFF000000 to make it opaque, and the stored text is "0x" with
    // eight lower-case digits, alpha first.
    EXPECT_EQ(storedColorText(0xFF000000u | textColorSwatches[0]), QStringLiteral("0xff1c1a19"));
    struct ColourCase {
        const char* text;
        std::optional<std::uint32_t> argb;
    };
    // The "0x" form carries alpha and eight digits in either case. The "#" form takes eight digits
    // with alpha or six without, which then become opaque: "#3E5766" gives 0xFF3E5766.
    // "0x+fe8f0d8" has the right length, but number parsing could accept its sign, so each
    // character has to be a hex digit.
    const ColourCase colours[] = {
        {"0xffe8f0d8", 0xFFE8F0D8u},  {"0xFFE8F0D8", 0xFFE8F0D8u}, {"#3E5766", 0xFF3E5766u},
        {"#803E5766", 0x803E5766u},   {"3E5766", std::nullopt},    {"#3E576", std::nullopt},
        {"0x+fe8f0d8", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : colours)
        EXPECT_EQ(parseStoredColor(QString::fromLatin1(c.text)), c.argb) << c.text;
}

} // namespace
} // namespace korvella
