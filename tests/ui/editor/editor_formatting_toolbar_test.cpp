/*
 * Presses the buttons of a formatting toolbar by their tooltips and compares the document and the
 * selection with the expected notation. open() builds the state, the toolbar and the shown window;
 * press(), active() and topMenu() then work on them. The menu tests also watch the keep-focus
 * count, which is raised while a menu is open and must be back at zero once it has closed.
 */
#include "features/editor/toolbar/editor_formatting_toolbar.h"
#include "features/editor/toolbar/formatting_style_menus.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/editor_notation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class EditorFormattingToolbarTest : public ::testing::Test {
protected:
    void open(const char* document) {
        const auto noted = test::parseNotation(QString::fromUtf8(document));
        state = std::make_unique<EditorState>(noted.document);
        state->setSelection(noted.selection);
        // The callback only counts, so a test can see that the link button asked for a link
        // without a dialog opening.
        toolbar = new EditorFormattingToolbar(*state, {[this] { ++linkRequests; }}, &window);
        window.resize(720, 400);
        window.show();
        QApplication::processEvents();
    }
    // Finds the button by its full tooltip, so the tooltip texts, shortcuts included, are pinned
    // by these tests. A failed ASSERT leaves this helper only; the calling test goes on.
    void press(const char* tooltip) {
        QAbstractButton* button = toolbar->button(QString::fromUtf8(tooltip));
        ASSERT_NE(button, nullptr) << tooltip;
        button->click();
    }
    // The cast is unchecked: the tooltip must belong to an existing button of the
    // FormattingToolbarButton type.
    bool active(const char* tooltip) const {
        return static_cast<FormattingToolbarButton*>(toolbar->button(QString::fromUtf8(tooltip)))->isActive();
    }
    // Null both when no overlay is open and when the top one holds another kind of content, so
    // callers assert before they use it.
    template <typename Menu> Menu* topMenu() {
        Overlay* top = OverlayHost::of(&window)->topOverlay();
        return top ? qobject_cast<Menu*>(top->content()) : nullptr;
    }
    QString doc() const { return test::notation(*state); }

    QWidget window;
    std::unique_ptr<EditorState> state;
    EditorFormattingToolbar* toolbar = nullptr;
    int linkRequests = 0;
};

TEST_F(EditorFormattingToolbarTest, ActiveStatesFollowTheSelection) {
    open("p:[<bold>ab</>cd]\nh4:e\nh2:f");
    // Only "ab" is bold in the selected "abcd". A partly bold selection counts as not bold, so the
    // press bolds all of it instead of clearing the bold half.
    EXPECT_FALSE(active("Bold (Ctrl+B)"));
    press("Bold (Ctrl+B)");
    EXPECT_EQ(doc(), QStringLiteral("p:[<bold>abcd</>]\nh4:e\nh2:f"));
    EXPECT_TRUE(active("Bold (Ctrl+B)"));

    // Block 1 is the level-4 heading: the label stays at the general "Aa", yet the button is lit.
    state->setSelection(EditorSelection::caret({1}, 0));
    EXPECT_FALSE(active("Bold (Ctrl+B)"));
    EXPECT_EQ(toolbar->textStyleButton()->text(), QStringLiteral("Aa"));
    EXPECT_TRUE(toolbar->textStyleButton()->isActive()) << "a level-4 heading is a heading";
    state->setSelection(EditorSelection::caret({2}, 0));
    EXPECT_EQ(toolbar->textStyleButton()->text(), QStringLiteral("H2"));

    // A caret takes the pending style: Italic at a caret turns the button on before anything is typed.
    press("Italic (Ctrl+I)");
    EXPECT_TRUE(active("Italic (Ctrl+I)"));
    EXPECT_FALSE(active("Insert divider"));

    press("Add link");
    EXPECT_EQ(linkRequests, 1);
}

TEST_F(EditorFormattingToolbarTest, ButtonsConvertAndUndoStepByStep) {
    open("q:[a\np:b]\nimg");
    // The range holds a quote and a paragraph. Quote turns the quote back into a paragraph,
    // whereas Checklist below converts both blocks.
    press("Quote");
    EXPECT_EQ(doc(), QStringLiteral("p:[a\np:b]\nimg"));
    press("Checklist");
    EXPECT_EQ(doc(), QStringLiteral("t:[a\nt:b]\nimg"));
    EXPECT_TRUE(active("Checklist"));
    press("Code block");
    EXPECT_EQ(doc(), QStringLiteral("t:[a\nt:b]\nimg")) << "a range inserts no code block";
    press("Clear formatting");
    EXPECT_EQ(doc(), QStringLiteral("p:[a\np:b]\nimg"));
    // Undoes Clear formatting and then Checklist, which leaves the two paragraphs that Quote made.
    // If the Code block press, which changed nothing, had added an undo step, the checklist would
    // still be here.
    state->undo();
    state->undo();
    EXPECT_EQ(test::notation(state->document()), QStringLiteral("p:a\np:b\nimg"));
}

TEST_F(EditorFormattingToolbarTest, TextStyleMenuAppliesToTheSelectionSavedAtOpening) {
    open("p:[a\np:b\np:c]");
    press("Text style");
    auto* menu = topMenu<TextStyleMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->checkedLevel(), 0);
    // One hold while the menu is open; a pick and Escape must each bring it back to 0.
    EXPECT_EQ(state->keepFocusCount(), 1);
    // Moves the selection away while the menu is open. The pick must still reach all three blocks
    // that were selected at opening.
    state->setSelection(EditorSelection::caret({0}, 0));
    menu->items()[2]->click();
    // Lets the menu finish closing before the hold and the overlays are checked.
    QApplication::processEvents();
    EXPECT_EQ(test::notation(state->document()), QStringLiteral("h2:a\nh2:b\nh2:c"));
    EXPECT_EQ(state->keepFocusCount(), 0);
    EXPECT_TRUE(OverlayHost::of(&window)->openOverlays().isEmpty());

    // Dismissed without a choice: nothing changes and the hold is released.
    press("Text style");
    menu = topMenu<TextStyleMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->checkedLevel(), 2);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(menu->handleKey(&escape));
    QApplication::processEvents();
    EXPECT_EQ(state->keepFocusCount(), 0);
    EXPECT_EQ(test::notation(state->document()), QStringLiteral("h2:a\nh2:b\nh2:c"));
}

TEST_F(EditorFormattingToolbarTest, ColourMenusSetAndRemoveTheColour) {
    open("p:[ab]c");
    press("Highlight");
    auto* menu = topMenu<ColorMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items().size(), 13);
    // Keys from the window's filter: to the fourth swatch and Enter.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        menu->handleKey(&down);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(menu->handleKey(&enter));
    QApplication::processEvents();
    EXPECT_EQ(doc(), QStringLiteral("p:[<bg_color=0xffe8f0d8>ab</>]c"));
    EXPECT_TRUE(active("Highlight"));
    EXPECT_FALSE(active("Text color"));

    press("Highlight");
    menu = topMenu<ColorMenu>();
    ASSERT_NE(menu, nullptr);
    // Item 0 takes the colour away and leaves the text and its selection as they were.
    menu->items()[0]->click();
    QApplication::processEvents();
    EXPECT_EQ(doc(), QStringLiteral("p:[ab]c"));
    // The menu was closed once by Enter and once by a click, and neither may leave a hold behind.
    EXPECT_EQ(state->keepFocusCount(), 0);
}

} // namespace
} // namespace korvella
