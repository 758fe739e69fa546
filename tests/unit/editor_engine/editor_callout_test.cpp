/*
 * Checks how a callout's icon is read, matched to a picker tile and changed. The icon text that
 * calloutIconOf returns is what calloutPickerChosenIndex looks up. calloutIconPick only builds a
 * transaction from a document, a path and an icon; the document changes when EditorState applies
 * it.
 */
#include "features/editor/engine/editor_callout.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

BlockNode calloutNodeWith(const Json& icon) {
    BlockNode node = BlockNode::textBlock(QString::fromLatin1(BlockType::callout));
    // A null icon leaves the attribute unset, which is how the "missing" case gets a callout
    // without one.
    if (!icon.is_null())
        node.setAttribute("icon", icon);
    return node;
}

TEST(EditorCallout, IconReadsAsStoredElseTheBulb) {
    struct Case {
        const char* name;
        Json stored;
        QString shown;
        // Index of the tile showing this icon, or -1 when no tile matches.
        int chosen;
    };
    // Matching compares the whole text: U+2139 followed by the selector U+FE0F is tile 1, while
    // U+2139 alone is shown as stored but matches no tile. The fallback bulb marks tile 0 even
    // though nothing usable is stored.
    const Case cases[] = {
        {"missing", Json(), QStringLiteral("\U0001F4A1"), 0},
        {"notText", Json(3), QStringLiteral("\U0001F4A1"), 0},
        {"withSelector", Json("\u2139\uFE0F"), QStringLiteral("\u2139\uFE0F"), 1},
        {"withoutSelectorMatchesNoTile", Json("\u2139"), QStringLiteral("\u2139"), -1},
        {"anyOtherText", Json("note"), QStringLiteral("note"), -1},
        {"lastTile", Json("\U0001F4AC"), QStringLiteral("\U0001F4AC"), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = calloutIconOf(calloutNodeWith(c.stored));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(calloutPickerChosenIndex(shown), c.chosen);
    }
}

TEST(EditorCallout, PickerOffersEightIconsTheSecondAndThirdWithTheSelector) {
    const QStringList& icons = calloutPickerIcons();
    ASSERT_EQ(icons.size(), 8);
    EXPECT_TRUE(icons[1].endsWith(QChar(0xFE0F)));
    EXPECT_TRUE(icons[2].endsWith(QChar(0xFE0F)));
    // removeDuplicates edits the list in place and returns how many entries it removed, so it
    // needs a copy.
    QStringList distinct = icons;
    EXPECT_EQ(distinct.removeDuplicates(), 0);
}

TEST(EditorCallout, APickSetsTheIconKeepsTheRestAndUndoesInOneStep) {
    test::NotedDocument noted = test::parseNotation(QStringLiteral("p:a\nco:<bold>tip</>|"));
    // Set before the state is built, so that it is no part of the undo history.
    noted.document.nodeAt({1})->setAttribute("textDirection", "ltr");
    EditorState state(noted.document);
    state.setSelection(noted.selection);

    state.apply(calloutIconPick(state.document(), {1}, QStringLiteral("\u26A0\uFE0F")));
    const BlockNode& callout = *state.document().nodeAt({1});
    EXPECT_EQ(callout.attribute("icon"), Json("\u26A0\uFE0F"));
    EXPECT_EQ(callout.attribute("textDirection"), Json("ltr"));
    // The notation leaves the icon out, so this line covers only the text, its styling and the
    // caret.
    EXPECT_EQ(test::notation(state), QStringLiteral("p:a\nco:<bold>tip</>|"));

    state.undo();
    EXPECT_TRUE(state.document().nodeAt({1})->attribute("icon").is_null());
}

TEST(EditorCallout, PickingTheSameIconStillMakesATransaction) {
    BlockDocument document = test::parseNotation(QStringLiteral("co:x")).document;
    document.nodeAt({0})->setAttribute("icon", "\U0001F4A1");
    const Transaction pick = calloutIconPick(document, {0}, QStringLiteral("\U0001F4A1"));
    EXPECT_FALSE(pick.isEmpty());
}

TEST(EditorCallout, APickOnAnythingButACalloutChangesNothing) {
    const BlockDocument document = test::parseNotation(QStringLiteral("p:a\nhr")).document;
    // In order: a paragraph, a divider, a path leading nowhere and the page itself.
    for (const BlockPath& path : {BlockPath{0}, BlockPath{1}, BlockPath{5}, BlockPath{}})
        EXPECT_TRUE(calloutIconPick(document, path, QStringLiteral("x")).isEmpty());
}

} // namespace
} // namespace korvella
