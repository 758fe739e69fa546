/*
 * Drives the unified editor as a real, active window and checks what it shows, allows and measures
 * in its full, compact and minimal modes. Documents and expected results are written in a one-line
 * notation, where | is the caret and [ ] the selection, so one string comparison covers both text
 * and selection. A typical test builds settings, hands them to the fixture's open(), sends
 * synthetic keys, clicks or drags, lets events settle, then reads the state back. Parameterised
 * suites repeat one body over a table of modes. The motion settings and the frame scheduler are
 * singletons shared by all tests, so a test that changes them also puts them back.
 */
#include "core/state/provider_container.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/find/editor_find_bar.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/menus/link_dialog.h"
#include "features/editor/toolbar/editor_formatting_toolbar.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/block_editor_view_popups.h"
#include "features/editor/view/unified_editor.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"
#include "support/editor_notation.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// Handling one event can post another, and a deferred deletion can do the same, so the queue is
// drained four times over. The separate DeferredDelete pass is needed because processEvents()
// called outside a running event loop leaves those deletions pending, and tests that expect a
// closed popup to be gone would still find it.
void unifiedSettle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A count of 2 gives "p:Line number 1 of the note", a line break, then "p:Line number 2 of the
// note". The text has no caret mark, so open() leaves the editor unfocused and a test that needs
// the focus has to ask for it.
QString unifiedParagraphs(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("p:Line number %1 of the note").arg(i + 1);
    return lines.join(QLatin1Char('\n'));
}

// A window with a line edit above an editor over a document in the test notation; the editor sits in a column
// (full: filling the rest of the window; compact and minimal: their own height under 60 px of room).
class UnifiedEditorTest : public ::testing::Test {
protected:
    // Declared before the window, so it is destroyed after it; the window's scope refers to this
    // container.
    ProviderContainer container;
    // The editor holds on to this controller, so it has to outlive the window that owns the
    // editor.
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<QWidget> window;
    QLineEdit* elsewhere = nullptr;
    // Owned by the window through Qt parenting. It dangles once the window is reset, until the
    // next open() or a test sets it again.
    UnifiedEditor* editor = nullptr;

    void open(const QString& notation, UnifiedEditorSettings settings, QSize size = {700, 500}) {
        // A test may call open() more than once. The old editor has to go first, because the
        // controller it works on is replaced a few lines down.
        window.reset();
        test::NotedDocument noted = test::parseNotation(notation);
        UnifiedEditorController::Sources sources;
        sources.document = blockDocumentToJson(noted.document);
        controller = UnifiedEditorController::create(std::move(sources));
        window = std::make_unique<QWidget>();
        // Theme and provider scope are attached to the window before the editor is built, so they
        // are already there for anything inside it that looks them up.
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), container);
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        elsewhere = new QLineEdit(window.get());
        column->addWidget(elsewhere);
        // Read now because settings is moved into the editor below and its mode must not be relied
        // on after that.
        const bool full = settings.mode == EditorMode::full;
        if (!full)
            column->addSpacing(60);
        editor = new UnifiedEditor(*controller, std::move(settings), window.get());
        column->addWidget(editor);
        if (!full)
            column->addStretch();
        window->show();
        // Keyboard focus only takes effect in an active window, so activation is awaited before
        // any focus or key is sent.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        unifiedSettle();
        // Only a notation with a caret or selection gets here: "p:Hello" opens without focus,
        // "p:Hel|lo" opens focused. The focus comes first and the selection second, so the
        // selection is the last thing set.
        if (noted.selection) {
            editor->focusEditor();
            state().setSelection(noted.selection);
        }
        unifiedSettle();
    }
    // Drops the window while the controller still exists. The still fixture below also counts on
    // everything on screen being gone when this returns.
    void TearDown() override { window.reset(); }

    // A window of its own over a document, for a test that places the editor itself.
    void makeWindow(const QString& notation) {
        // Any selection in the notation is ignored here and set later by showWithSelection(). Call
        // this once per test, before an editor exists, since it replaces the controller without
        // dropping a window first. The field above the editor is not created, so elsewhere stays
        // null.
        UnifiedEditorController::Sources sources;
        sources.document = blockDocumentToJson(test::parseNotation(notation).document);
        controller = UnifiedEditorController::create(std::move(sources));
        window = std::make_unique<QWidget>();
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), container);
        window->resize(700, 400);
    }
    // Shows that window and selects in the focused editor.
    bool showWithSelection(const QString& notation) {
        // The test must have set the editor by now. Only the selection is taken from the notation
        // and its text is not applied, so the text has to match the one given to makeWindow():
        // "p:Hello world" there goes with "p:[Hello] world" here.
        window->show();
        QApplication::setActiveWindow(window.get());
        // Reported as a result rather than asserted, so the calling test can stop with its own
        // ASSERT_TRUE.
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        unifiedSettle();
        editor->focusEditor();
        state().setSelection(test::parseNotation(notation).selection);
        unifiedSettle();
        return true;
    }

    BlockEditorView* view() { return editor->editorView(); }
    EditorState& state() { return view()->editorState(); }
    // Document and selection together in the notation that open() takes, so expected strings read
    // like the input.
    QString shown() { return test::notation(state()); }
    void type(const QString& text) {
        // Each character goes through Latin-1, and one outside it would arrive as a zero
        // character, so keep typed text to plain letters and signs. Events settle once after the
        // whole string, not between keys.
        for (QChar c : text)
            QTest::keyClick(view(), c.toLatin1());
        unifiedSettle();
    }
    // The key is sent to the editor's view whatever has the focus, so keys meant for a popup's own
    // field need QTest::keyClick on that field.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view(), key, modifiers);
        unifiedSettle();
    }
    // A drag of one local file entering the editor's text area.
    void dragFileIn() {
        // The event only points at this mime data, which is enough because sendEvent() returns
        // after handling it. No file is created: the drag carries just the URL.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // In a scroll area drag events arrive at the viewport, so that is where they are sent, not
        // to the view.
        QApplication::sendEvent(view()->viewport(), &enter);
    }
    void dragLeave() {
        QDragLeaveEvent leave;
        QApplication::sendEvent(view()->viewport(), &leave);
    }
};

// Everything but mode and read-only state keeps its default; tests change further fields on the
// returned copy before handing it over.
UnifiedEditorSettings unifiedSettings(EditorMode mode, bool readOnly = false) {
    UnifiedEditorSettings settings;
    settings.mode = mode;
    settings.readOnly = readOnly;
    return settings;
}

// ---- placeholders ----------------------------------------------------------------------------------------

struct UnifiedPlaceholderCase {
    EditorMode mode;
    // nullopt leaves the setting untouched, so the text expected is the mode's own.
    std::optional<const char*> placeholder;
    const char* expected;
};

class UnifiedEditorPlaceholder : public UnifiedEditorTest,
                                 public ::testing::WithParamInterface<UnifiedPlaceholderCase> {};

// Walks one paragraph through empty, "a", empty again and then split in two. The placeholder
// depends on the document being a single empty block, not just on the caret standing in an empty
// one.
TEST_P(UnifiedEditorPlaceholder, ShowsInAnEmptyParagraphUntilTypingOrASecondBlock) {
    const UnifiedPlaceholderCase& c = GetParam();
    UnifiedEditorSettings settings = unifiedSettings(c.mode);
    if (c.placeholder)
        settings.placeholder = QString::fromUtf8(*c.placeholder);
    open(QStringLiteral("p:|"), std::move(settings));
    EXPECT_EQ(editor->effectivePlaceholder(), QString::fromUtf8(c.expected));
    EXPECT_TRUE(view()->isPlaceholderShown());
    type(QStringLiteral("a"));
    EXPECT_FALSE(view()->isPlaceholderShown()) << "a character hides it";
    press(Qt::Key_Backspace);
    EXPECT_TRUE(view()->isPlaceholderShown());
    // Return in the empty paragraph adds a second empty block, so there is still no text but the
    // placeholder must go.
    press(Qt::Key_Return);
    EXPECT_FALSE(view()->isPlaceholderShown()) << "two empty blocks show none";
}

// The first three rows check the default of each mode; the last shows that a host's text replaces
// compact's default.
INSTANTIATE_TEST_SUITE_P(
    Modes, UnifiedEditorPlaceholder,
    ::testing::Values(UnifiedPlaceholderCase{EditorMode::full, std::nullopt, "Start writing\u2026"},
                      UnifiedPlaceholderCase{EditorMode::compact, std::nullopt, "Add details\u2026"},
                      UnifiedPlaceholderCase{EditorMode::minimal, std::nullopt, "Type a message\u2026"},
                      UnifiedPlaceholderCase{EditorMode::compact, "Description", "Description"}));

// ---- what each mode allows ---------------------------------------------------------------------------------

struct UnifiedModeCase {
    EditorMode mode;
    bool slashMenu;
    bool markdown;
    // Whether the view has a block wrapper at all.
    bool handles;
};

class UnifiedEditorModes : public UnifiedEditorTest, public ::testing::WithParamInterface<UnifiedModeCase> {};

// One document is used for all three checks, so the slash has to be cleaned up before the markdown
// shortcut is tried.
TEST_P(UnifiedEditorModes, SlashMenuMarkdownShortcutsAndHandles) {
    const UnifiedModeCase& c = GetParam();
    open(QStringLiteral("p:|"), unifiedSettings(c.mode));
    EXPECT_EQ(view()->blockWrapper() != nullptr, c.handles);
    type(QStringLiteral("/"));
    EditorSlashMenu* slash = view()->popups().slashMenu();
    // The null check comes first because a mode without the menu may have no menu object.
    EXPECT_EQ(slash && slash->isOpen(), c.slashMenu);
    // Escape closes an open menu, then Backspace takes out the typed slash. Left in place, it
    // would stand before the dash and the shortcut would not be at the start of the paragraph.
    press(Qt::Key_Escape);
    press(Qt::Key_Backspace);
    type(QStringLiteral("- x"));
    // With shortcuts on, "- " turns the paragraph into a b block and disappears, leaving "x"; with
    // them off, all three characters stay as text.
    EXPECT_EQ(shown(), c.markdown ? QStringLiteral("b:x|") : QStringLiteral("p:- x|"));
}

// The modes step down: full has all three features, compact keeps only the markdown shortcuts,
// minimal has none.
INSTANTIATE_TEST_SUITE_P(Modes, UnifiedEditorModes,
                         ::testing::Values(UnifiedModeCase{EditorMode::full, true, true, true},
                                           UnifiedModeCase{EditorMode::compact, false, true, false},
                                           UnifiedModeCase{EditorMode::minimal, false, false, false}));

// ---- the editor style ---------------------------------------------------------------------------------------

struct UnifiedStyleCase {
    EditorMode mode;
    int size;
    // In pixels, and in each row -0.005 of the font size: 16 gives -0.08 and 14 gives -0.07.
    double letterSpacing;
    // A multiple of the font size: 16 × 1.7 is 27.2 px from line to line, 14 × 1.6 is 22.4 px.
    double lineHeight;
};

class UnifiedEditorStyle : public UnifiedEditorTest, public ::testing::WithParamInterface<UnifiedStyleCase> {};

TEST_P(UnifiedEditorStyle, BodyTextMarksCaretAndSelectionFollowTheMode) {
    const UnifiedStyleCase& c = GetParam();
    open(QStringLiteral("p:ab|"), unifiedSettings(c.mode), {700, 400});
    const EditorPaintStyle& style = view()->paintStyle();
    EXPECT_EQ(style.body.family(), QStringLiteral("Satoshi"));
    EXPECT_EQ(style.body.pixelSize(), c.size);
    // For example -0.08 × 64 is -5.12, which rounds to -5/64 or about -0.078, so an exact
    // comparison would fail.
    EXPECT_NEAR(style.body.letterSpacing(), c.letterSpacing, 1.0 / 64) << "kept in 1/64 px";
    EXPECT_EQ(style.body.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(style.text, Theme::light().colors.textPrimary);

    // Lines of a wrapped paragraph are the size times the line height apart; a heading's 1.3 times its own.
    const BlockDocument marked =
        test::parseNotation(QStringLiteral("p:") + QStringLiteral("word ").repeated(60) +
                            QStringLiteral("<bold>b</> <href=https://x.test>l</> <code>c</>\nh2:") +
                            QStringLiteral("Title ").repeated(30))
            .document;
    // The blocks are laid out directly with the view's own style at a fixed 400 px, so the line
    // measurements do not depend on the window or on the document open in it.
    EditorLayoutContext context;
    context.style = &style;
    context.width = 400;
    const EditorBlockLayout paragraph = layoutEditorBlock(marked.blocks()[0], context);
    const QTextLayout& lines = *paragraph.pieces[0].layout;
    // Guards the lineAt() calls below, which need a third line to exist. Sixty words wrap well
    // past that at this width.
    ASSERT_GE(lines.lineCount(), 3);
    EXPECT_NEAR(lines.lineAt(2).y() - lines.lineAt(1).y(), c.size * c.lineHeight, 1.0);
    // In full mode a paragraph of ten lines would come to 4 + 10 × 27.2 + 4 = 280 px.
    EXPECT_NEAR(paragraph.height, 4 + lines.lineCount() * c.size * c.lineHeight + 4, 1.0) << "padding 4 / 4";
    const EditorBlockLayout heading = layoutEditorBlock(marked.blocks()[1], context);
    const QTextLayout& headingLines = *heading.pieces[0].layout;
    ASSERT_GE(headingLines.lineCount(), 2);
    // The same 28.6 px is expected in every row: the heading's size does not follow the mode as
    // body text does.
    EXPECT_NEAR(headingLines.lineAt(1).y() - headingLines.lineAt(0).y(), 22 * 1.3, 1.0);

    // Bold 600, links in the accent and underlined, inline code monospace 14 on the surface colour.
    const QString text = lines.text();
    // Finds the format covering a letter's position, with each range taken as start up to but not
    // including start + length. The letters b, l and c do not occur in "word", so each search hits
    // the marked run. If nothing covers the position a default format comes back, and the
    // expectations fail instead of reading out of range.
    const auto formatAt = [&](QChar ch) {
        const int at = int(text.lastIndexOf(ch));
        for (const QTextLayout::FormatRange& range : lines.formats())
            if (range.start <= at && at < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(QLatin1Char('b')).fontWeight(), 600);
    EXPECT_EQ(formatAt(QLatin1Char('l')).foreground().color(), accentColor);
    EXPECT_TRUE(formatAt(QLatin1Char('l')).fontUnderline());
    const QTextCharFormat code = formatAt(QLatin1Char('c'));
    EXPECT_EQ(code.fontFamilies().toStringList().value(0), QStringLiteral("monospace"));
    EXPECT_EQ(code.font().pixelSize(), 14);
    EXPECT_EQ(code.background().color(), Theme::light().colors.surface);
    // Inline code keeps the normal text colour; only its font and background set it apart.
    EXPECT_EQ(code.foreground().color(), Theme::light().colors.textPrimary);

    // The caret: the accent, 2 wide; the selection: the accent at 20 %.
    const QRect caret = view()->caretRect();
    EXPECT_EQ(caret.width(), 2);
    const QImage painted = view()->viewport()->grab().toImage();
    // Samples the grabbed image at the caret's centre. Widget coordinates and image pixels agree
    // only at a device pixel ratio of 1.
    EXPECT_EQ(painted.pixelColor(caret.center()), accentColor);
    QColor selection = accentColor;
    selection.setAlphaF(0.2F);
    EXPECT_EQ(style.selection, selection);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnifiedEditorStyle,
                         ::testing::Values(UnifiedStyleCase{EditorMode::full, 16, -0.08, 1.7},
                                           UnifiedStyleCase{EditorMode::compact, 14, -0.07, 1.6},
                                           UnifiedStyleCase{EditorMode::minimal, 14, -0.07, 1.6}));

// ---- find ---------------------------------------------------------------------------------------------------

struct UnifiedFindCase {
    EditorMode mode;
    bool readOnly;
    Qt::Key key;
    // Whether the shortcut should bring up the find bar.
    bool opens;
};

class UnifiedEditorFind : public UnifiedEditorTest, public ::testing::WithParamInterface<UnifiedFindCase> {};

TEST_P(UnifiedEditorFind, OpensOnlyInAFullEditableEditor) {
    const UnifiedFindCase& c = GetParam();
    open(QStringLiteral("p:Some |text"), unifiedSettings(c.mode, c.readOnly));
    press(c.key, Qt::ControlModifier);
    // The bar exists only while it is open, so the pointer doubles as the open state. This is an
    // assertion because the checks below dereference it.
    ASSERT_EQ(editor->findBar() != nullptr, c.opens);
    if (!c.opens)
        return;
    // Ctrl+F opens the bar for finding only, Ctrl+H opens the same bar with its replace part
    // showing.
    EXPECT_EQ(editor->findBar()->replaceShown(), c.key == Qt::Key_H);
    EXPECT_TRUE(editor->findBar()->isVisible());
    EXPECT_TRUE(editor->findBar()->findField()->hasFocus());
    EXPECT_TRUE(editor->rect().contains(editor->findBar()->geometry())) << "over the editor";
}

INSTANTIATE_TEST_SUITE_P(Keys, UnifiedEditorFind,
                         ::testing::Values(UnifiedFindCase{EditorMode::full, false, Qt::Key_F, true},
                                           UnifiedFindCase{EditorMode::full, false, Qt::Key_H, true},
                                           UnifiedFindCase{EditorMode::full, true, Qt::Key_F, false},
                                           UnifiedFindCase{EditorMode::full, true, Qt::Key_H, false},
                                           UnifiedFindCase{EditorMode::compact, false, Qt::Key_F, false},
                                           UnifiedFindCase{EditorMode::compact, false, Qt::Key_H, false},
                                           UnifiedFindCase{EditorMode::minimal, false, Qt::Key_F, false}));

// Escape is sent to the bar's own field, since that is what holds the focus. The bar must then be
// gone and the focus back in the text, so that typing can go on.
TEST_F(UnifiedEditorTest, ClosingTheFindBarGivesTheFocusBackToTheEditor) {
    open(QStringLiteral("p:Some |text"), unifiedSettings(EditorMode::full));
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(editor->findBar(), nullptr);
    QTest::keyClick(editor->findBar()->findField(), Qt::Key_Escape);
    unifiedSettle();
    EXPECT_EQ(editor->findBar(), nullptr);
    EXPECT_TRUE(view()->hasFocus());
}

// ---- the floating toolbar -------------------------------------------------------------------------------------

// The toolbar's enter slide is left out where a test measures where it stands.
class UnifiedEditorStill : public UnifiedEditorTest {
protected:
    // The setting is process-wide, so it has to be undone in TearDown() or later tests would run
    // without animations.
    void SetUp() override { MotionSettings::instance().setDisableAnimations(true); }
    // The window goes first, so nothing in it is left to animate when motion is switched back on.
    void TearDown() override {
        UnifiedEditorTest::TearDown();
        MotionSettings::instance().setDisableAnimations(false);
    }
};

TEST_F(UnifiedEditorStill, ASelectionNearTheTopPutsTheToolbarBelowIt) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.showToolbar = true;
    // The small top padding keeps the first line, and so the selection, close to the editor's top
    // edge.
    settings.padding = QMargins(24, 16, 24, 16);
    open(QStringLiteral("p:[Hello] world\np:Second"), std::move(settings));
    ASSERT_NE(editor->toolbar(), nullptr);
    const QList<QRect> rects = view()->selectionRects();
    ASSERT_EQ(rects.size(), 1);
    // Selection rectangles come in window coordinates while toolbarTop() is measured in the
    // editor, so the corner is mapped before the two are compared.
    const QRect selection(editor->mapFrom(window.get(), rects.front().topLeft()), rects.front().size());
    // Checks the premise of the test: if the selection started lower, the toolbar could go above
    // it and the next expectation would test something else.
    ASSERT_LT(selection.top(), 56);
    ASSERT_TRUE(editor->toolbarTop().has_value());
    // QRect::bottom() is the last row inside, hence the + 1. A selection at top 20 and 27 high has
    // bottom() 46, ends at edge 47, and the toolbar starts 8 px further down at 55.
    EXPECT_DOUBLE_EQ(*editor->toolbarTop(), selection.bottom() + 1 + 8);
    // The panel (inside the widget's shadow margin) is where the top says.
    EXPECT_EQ(editor->toolbar()->geometry().top() + EditorFormattingToolbar::kShadowMargin,
              static_cast<int>(*editor->toolbarTop()));
}

// Sixty paragraphs cannot fit in a 360 px window, so with everything selected there is no room
// above the selection or below it.
TEST_F(UnifiedEditorStill, ASelectionDownToTheLastLineKeepsTheToolbarInsideTheEditor) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.showToolbar = true;
    open(unifiedParagraphs(60), std::move(settings), {700, 360});
    editor->focusEditor();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    unifiedSettle();
    ASSERT_TRUE(editor->toolbarTop().has_value());
    // The position is held at 48 px above the editor's lower edge instead of following the end of
    // the selection out of view.
    EXPECT_DOUBLE_EQ(*editor->toolbarTop(), editor->height() - 48);
}

TEST_F(UnifiedEditorStill, AFurtherSelectionAboveMovesTheToolbarAbove) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.showToolbar = true;
    open(unifiedParagraphs(12), std::move(settings));
    editor->focusEditor();
    // Path {6} is the seventh paragraph, and offsets 0 to 4 cover its "Line". Six one-line blocks
    // of about 35 px each lie above it, roughly 211 px, which is ample room for the toolbar.
    state().setSelection(EditorSelection{{{6}, 0}, {{6}, 4}});
    unifiedSettle();
    const QRect rect = view()->selectionRects().front();
    const int top = editor->mapFrom(window.get(), rect.topLeft()).y();
    ASSERT_TRUE(editor->toolbarTop().has_value());
    // Above the selection the distance is 52 px: a selection at 211 puts the toolbar's top at 159.
    EXPECT_DOUBLE_EQ(*editor->toolbarTop(), top - 44 - 8);
}

TEST_F(UnifiedEditorStill, ACompactEditorAtTheTopOfItsFieldPutsTheToolbarInTheNearestAncestorWithRoom) {
    // A field that starts its editor at its own top (as the task description does), under 60 px of room.
    makeWindow(QStringLiteral("p:Hello world"));
    // Built by hand because open() puts the editor straight into the window's column, while this
    // case needs a parent between the two whose top is the editor's top.
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addSpacing(60);
    auto* field = new QWidget(window.get());
    auto* fieldColumn = new QVBoxLayout(field);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::compact);
    settings.showToolbar = true;
    editor = new UnifiedEditor(*controller, std::move(settings), field);
    fieldColumn->addWidget(editor);
    column->addWidget(field);
    column->addStretch();
    ASSERT_TRUE(showWithSelection(QStringLiteral("p:[Hello] world")));

    ASSERT_NE(editor->toolbar(), nullptr);
    EXPECT_EQ(editor->toolbar()->parentWidget(), window.get()) << "the field has no room above the editor";
    // The panel's top in the toolbar's parent, which is the window here. The widget reaches
    // further out by its shadow margin, so that is added back.
    const auto toolbarTop = [&] {
        return editor->toolbar()->geometry().top() + EditorFormattingToolbar::kShadowMargin;
    };
    EXPECT_EQ(toolbarTop(), editor->mapTo(window.get(), QPoint(0, 0)).y() - 48);
    // Checks the whole widget, shadow included, not only the panel measured above.
    EXPECT_GE(editor->toolbar()->geometry().top(), 0) << "nothing of it is cut off";

    // The editor's position within the field does not change, so it gets no move event of its own
    // and the toolbar has to react to an ancestor moving. An editor going from 60 to 90 px takes
    // the panel from 12 to 42.
    field->move(field->x(), field->y() + 30); // the field moves, not the editor inside it
    unifiedSettle();
    EXPECT_EQ(toolbarTop(), editor->mapTo(window.get(), QPoint(0, 0)).y() - 48) << "the toolbar follows";
}

TEST_F(UnifiedEditorStill, PressingAToolbarButtonInsideAScrolledPageKeepsTheFocusAndTheToolbar) {
    makeWindow(QStringLiteral("p:Hello world"));
    // The page scrolls and takes the focus by click, as a task's page does.
    auto* page = new QScrollArea(window.get());
    page->setGeometry(window->rect());
    page->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addSpacing(80);
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::compact);
    settings.showToolbar = true;
    // Created without a parent; the layout and then the scroll area take it over, so the window
    // still ends up owning it.
    editor = new UnifiedEditor(*controller, std::move(settings));
    column->addWidget(editor);
    column->addStretch();
    page->setWidget(content);
    ASSERT_TRUE(showWithSelection(QStringLiteral("p:[Hello] world")));
    ASSERT_NE(editor->toolbar(), nullptr);
    QAbstractButton* bold = editor->toolbar()->button(QStringLiteral("Bold (Ctrl+B)"));
    ASSERT_NE(bold, nullptr);
    // A real mouse press rather than click(), because it is the press that could hand the focus to
    // the page. Losing the focus would hide the toolbar before the button had done its work.
    QTest::mouseClick(bold, Qt::LeftButton, {}, bold->rect().center());
    unifiedSettle();
    EXPECT_TRUE(editor->isFocused());
    EXPECT_NE(editor->toolbar(), nullptr) << "the toolbar stays over the selection";
    // Bold is applied and the same word is still selected, so another button could be pressed
    // straight away.
    EXPECT_EQ(shown(), QStringLiteral("p:[<bold>Hello</>] world"));
}

TEST_F(UnifiedEditorStill, FocusLeavingHidesTheToolbarAtOnce) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::compact);
    settings.showToolbar = true;
    open(QStringLiteral("p:[Hello] world"), std::move(settings));
    ASSERT_NE(editor->toolbar(), nullptr);
    // Above the editor, over the room its host left.
    EXPECT_EQ(editor->toolbar()->parentWidget(), window.get());
    EXPECT_EQ(editor->toolbar()->geometry().top() + EditorFormattingToolbar::kShadowMargin, editor->y() - 48);
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    // There is no unifiedSettle() between the click and this check; with one, a toolbar that was
    // hidden only later would pass as well.
    EXPECT_EQ(editor->toolbar(), nullptr) << "hidden without waiting for a frame";
    EXPECT_FALSE(editor->isFocused());
}

TEST_F(UnifiedEditorTest, TheToolbarsLinkButtonOpensTheLinkDialog) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.showToolbar = true;
    open(QStringLiteral("p:[Hello] world"), std::move(settings));
    ASSERT_NE(editor->toolbar(), nullptr);
    QAbstractButton* link = editor->toolbar()->button(QStringLiteral("Add link"));
    ASSERT_NE(link, nullptr);
    link->click();
    unifiedSettle();
    // The dialog is shown as an overlay of the window, so it is looked up through the window's
    // overlay host and not among the editor's children.
    Overlay* dialog = OverlayHost::of(window.get())->topOverlay();
    ASSERT_NE(dialog, nullptr);
    auto* content = qobject_cast<LinkDialog*>(dialog->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->title(), QStringLiteral("Add Link"));
    content->field()->setText(QStringLiteral("https://example.org"));
    QTest::keyClick(content->field(), Qt::Key_Return);
    unifiedSettle();
    // The link covers exactly the text that was selected before the dialog took the focus, and the
    // selection is still there afterwards.
    EXPECT_EQ(shown(), QStringLiteral("p:[<href=https://example.org>Hello</>] world"));
}

// The slash menu belongs to the view's popups and, unlike the floating toolbar, does not go away
// when the editor loses the focus.
TEST_F(UnifiedEditorTest, FocusLeavingKeepsAnOpenSlashMenu) {
    open(QStringLiteral("p:|"), unifiedSettings(EditorMode::full));
    type(QStringLiteral("/"));
    ASSERT_NE(view()->popups().slashMenu(), nullptr);
    ASSERT_TRUE(view()->popups().slashMenu()->isOpen());
    // By the keyboard: a press outside closes the menu by its own rule.
    elsewhere->setFocus(Qt::TabFocusReason);
    unifiedSettle();
    EXPECT_TRUE(view()->popups().slashMenu()->isOpen());
}

TEST_F(UnifiedEditorTest, MinimalAndHostsWithoutTheToolbarShowNone) {
    // Two separate reasons for having no toolbar: the first round is a full editor whose host did
    // not ask for one, the second a minimal editor whose host did. Both have a selection, which
    // would otherwise bring it up.
    for (const bool showToolbar : {false, true}) {
        UnifiedEditorSettings settings = unifiedSettings(showToolbar ? EditorMode::minimal : EditorMode::full);
        settings.showToolbar = showToolbar;
        open(QStringLiteral("p:[Hello] world"), std::move(settings));
        EXPECT_EQ(editor->toolbar(), nullptr) << "showToolbar " << showToolbar;
    }
}

// ---- read-only ----------------------------------------------------------------------------------------------

struct UnifiedReadOnlyCase {
    bool readOnly;
    bool toolbar;
    bool dropHighlight;
};

class UnifiedEditorReadOnly : public UnifiedEditorTest, public ::testing::WithParamInterface<UnifiedReadOnlyCase> {};

TEST_P(UnifiedEditorReadOnly, ToolbarAndDropHighlight) {
    const UnifiedReadOnlyCase& c = GetParam();
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full, c.readOnly);
    settings.showToolbar = true;
    open(QStringLiteral("p:[Hello] world"), std::move(settings));
    EXPECT_EQ(editor->toolbar() != nullptr, c.toolbar);
    dragFileIn();
    // The highlight exists only during an accepted drag, so its presence and isDragOver() must
    // agree.
    EXPECT_EQ(editor->dropHighlight() != nullptr, c.dropHighlight);
    EXPECT_EQ(editor->isDragOver(), c.dropHighlight);
    if (c.dropHighlight) {
        EXPECT_EQ(editor->dropHighlight()->geometry(), editor->rect());
        // The highlight covers the whole editor, so it has to let mouse events through to the text
        // beneath.
        EXPECT_TRUE(editor->dropHighlight()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // Sent in the read-only row too, where there is no highlight to remove and the leave must
    // simply change nothing.
    dragLeave();
    EXPECT_EQ(editor->dropHighlight(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editable, UnifiedEditorReadOnly,
                         ::testing::Values(UnifiedReadOnlyCase{false, true, true},
                                           UnifiedReadOnlyCase{true, false, false}));

TEST_F(UnifiedEditorTest, ReadOnlyTakesNoEditsButStillSelectsAndCopies) {
    open(QStringLiteral("p:Hello |world"), unifiedSettings(EditorMode::full, true));
    type(QStringLiteral("xy"));
    press(Qt::Key_Backspace);
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("p:Hello |world"));
    // Puts something on the clipboard, so that the paste below would show in the text if it were
    // let through.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    press(Qt::Key_V, Qt::ControlModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("p:Hello |world"));
    press(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("p:Hello [world]"));
    press(Qt::Key_C, Qt::ControlModifier);
    // The clipboard held "pasted" until now, so finding "world" shows that the copy really ran.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("world"));
    EXPECT_FALSE(view()->acceptDrops());
}

// ---- sizing and fades ---------------------------------------------------------------------------------------

TEST_F(UnifiedEditorTest, CompactWithOverflowFadesAtTheEdgesThatHaveMore) {
    // Thirty lines at 14 × 1.6 + 8, about 30 px each, come to some 900 px against a height of 192,
    // so there is plenty to scroll.
    open(unifiedParagraphs(30), unifiedSettings(EditorMode::compact));
    EXPECT_EQ(editor->editorHeight(), 192);
    EXPECT_FALSE(editor->topFadeShown());
    EXPECT_TRUE(editor->bottomFadeShown());
    QScrollBar* bar = view()->verticalScrollBar();
    // At the very end there is more above and none below, so the two fades swap.
    bar->setValue(bar->maximum());
    unifiedSettle();
    EXPECT_TRUE(editor->topFadeShown());
    EXPECT_FALSE(editor->bottomFadeShown());
}

TEST_F(UnifiedEditorTest, CompactWithEverythingInViewOrShrinkWrappedHasNoFades) {
    open(QStringLiteral("p:One\np:Two"), unifiedSettings(EditorMode::compact));
    EXPECT_FALSE(editor->topFadeShown());
    EXPECT_FALSE(editor->bottomFadeShown());
    UnifiedEditorSettings wrapped = unifiedSettings(EditorMode::compact);
    // Same thirty paragraphs as in the overflow test, so the text still runs past the box; with
    // shrink-wrap on, the lower fade stays off all the same.
    wrapped.shrinkWrap = true;
    open(unifiedParagraphs(30), std::move(wrapped));
    EXPECT_FALSE(editor->bottomFadeShown());
}

struct UnifiedSizeCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    EditorMode mode;
    std::optional<bool> shrinkWrap;
    std::optional<int> maxHeight;
    int paragraphs;
    // Expected sized editor height; -1: the content's, below the maximum.
    int height;
};

class UnifiedEditorSizes : public UnifiedEditorTest, public ::testing::WithParamInterface<UnifiedSizeCase> {};

TEST_P(UnifiedEditorSizes, ByMode) {
    const UnifiedSizeCase& c = GetParam();
    // With motion off the height is final as soon as the editor has settled. The expectations
    // inside open() do not return early, so the setting is restored right after it.
    MotionSettings::instance().setDisableAnimations(true);
    UnifiedEditorSettings settings = unifiedSettings(c.mode);
    settings.shrinkWrap = c.shrinkWrap;
    settings.maxHeight = c.maxHeight;
    open(unifiedParagraphs(c.paragraphs), std::move(settings));
    MotionSettings::instance().setDisableAnimations(false);
    if (c.height >= 0) {
        EXPECT_EQ(editor->editorHeight(), c.height);
    } else {
        // The -1 rows: the editor is exactly as tall as its content, and that must stay under the
        // limit or the row would not be testing a short document.
        EXPECT_EQ(editor->editorHeight(), view()->contentHeight());
        EXPECT_LT(editor->editorHeight(), c.maxHeight.value_or(c.mode == EditorMode::compact ? 192 : 120));
    }
    // The widget is taller than its text area by the mode's own padding: a compact editor of 192
    // is 192 + 16 = 208 px high.
    const int padding = c.mode == EditorMode::compact ? 16 : c.mode == EditorMode::minimal ? 4 : 0;
    EXPECT_EQ(editor->height(), editor->editorHeight() + padding);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UnifiedEditorSizes,
    ::testing::Values(UnifiedSizeCase{"compact", EditorMode::compact, std::nullopt, std::nullopt, 1, 192},
                      UnifiedSizeCase{"compactMax", EditorMode::compact, std::nullopt, 150, 1, 150},
                      UnifiedSizeCase{"compactWrappedShortKeepsItsBox", EditorMode::compact, true, std::nullopt, 2,
                                      192},
                      UnifiedSizeCase{"compactWrappedLong", EditorMode::compact, true, std::nullopt, 30, 192},
                      UnifiedSizeCase{"minimalShort", EditorMode::minimal, std::nullopt, std::nullopt, 1, -1},
                      UnifiedSizeCase{"minimalWrappedShort", EditorMode::minimal, true, std::nullopt, 1, -1},
                      UnifiedSizeCase{"minimalWrappedLong", EditorMode::minimal, true, std::nullopt, 20, 120}),
    [](const auto& info) { return std::string(info.param.name); });

// The scroll area lets its content grow past the 400 px window, so the full editor gets no height
// from outside and has to fall back on its own.
TEST_F(UnifiedEditorTest, FullInAnUnboundedColumnIs500HighOrItsMaximum) {
    for (const std::optional<int> max : {std::optional<int>(), std::optional<int>(300)}) {
        // On the second round this assignment destroys the previous window and its editor, before
        // the controller they used is replaced below.
        window = std::make_unique<QWidget>();
        Theme::install(window.get(), Theme::light());
        window->resize(700, 400);
        auto* scroll = new QScrollArea(window.get());
        scroll->setGeometry(0, 0, 700, 400);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        controller = UnifiedEditorController::create({});
        UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
        settings.maxHeight = max;
        editor = new UnifiedEditor(*controller, std::move(settings));
        column->addWidget(editor);
        column->addStretch();
        scroll->setWidget(content);
        window->show();
        unifiedSettle();
        EXPECT_EQ(editor->height(), max.value_or(500));
    }
}

TEST_F(UnifiedEditorTest, CompactHeightChangesEaseUnlessMotionIsReduced) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::compact);
    // Passed as a copy, not moved, because the same settings are changed and applied twice more
    // below.
    open(QStringLiteral("p:One"), settings);
    ASSERT_EQ(editor->sizeHint().height(), 192 + 16);
    // From here time passes only through advance(), so the heights in mid-animation do not depend
    // on how fast the test runs.
    FrameScheduler::instance().setManualTime(true);
    settings.maxHeight = 100;
    editor->setSettings(settings);
    EXPECT_EQ(editor->sizeHint().height(), 192 + 16) << "starts from where it was";
    FrameScheduler::instance().advance(std::chrono::milliseconds(100));
    // Halfway through, the height lies strictly between the old 208 and the new 116, which shows
    // that it eases and does not jump.
    EXPECT_LT(editor->sizeHint().height(), 192 + 16);
    EXPECT_GT(editor->sizeHint().height(), 100 + 16);
    // Brings the total to 220 ms, just past the end of the animation.
    FrameScheduler::instance().advance(std::chrono::milliseconds(120));
    EXPECT_EQ(editor->sizeHint().height(), 100 + 16) << "within 200 ms";
    // Real time has to return before the test ends, since the scheduler is shared with every later
    // test.
    FrameScheduler::instance().setManualTime(false);
    MotionSettings::instance().setDisableAnimations(true);
    settings.maxHeight = 80;
    editor->setSettings(settings);
    MotionSettings::instance().setDisableAnimations(false);
    // With motion off the new height, 80 + 16 = 96, holds at once, without advancing any frames.
    EXPECT_EQ(editor->sizeHint().height(), 80 + 16);
}

// ---- header, footer, callbacks, focus -----------------------------------------------------------------------

TEST_F(UnifiedEditorTest, HeaderAndFooterScrollWithTheBlocks) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.padding = QMargins(20, 10, 20, 0);
    auto* header = new QWidget;
    header->setFixedHeight(40);
    auto* footer = new QWidget;
    footer->setFixedHeight(80);
    // Both widgets are created without a parent. The editor places the header in the view's
    // viewport, so it goes away with the window.
    settings.header = header;
    settings.footer = footer;
    open(unifiedParagraphs(40), std::move(settings), {700, 300});
    // The blocks start below the top padding and the header, at 50 px. At the end there is no
    // bottom padding, so only the footer's 80 px count.
    EXPECT_EQ(view()->contentTop(), 10 + 40);
    EXPECT_EQ(view()->contentBottom(), 80);
    EXPECT_EQ(header->parentWidget(), view()->viewport());
    // The header lines up with the text, not with the block handles: the left padding plus the
    // gutter kept for them.
    EXPECT_EQ(header->geometry().topLeft(), QPoint(20 + BlockEditorView::blockGutterWidth, 10));
    QScrollBar* bar = view()->verticalScrollBar();
    bar->setValue(30);
    // Scrolled by 30, the header stands at -20, partly out of view, so it moves with the content
    // instead of staying pinned.
    EXPECT_EQ(header->y(), 10 - 30);
    // Blocks coming into view replace their estimated heights: scrolled on until the end stays.
    for (int i = 0; i < 4; ++i) {
        // The maximum is read again each time, because painting the newly visible blocks can
        // change it. repaint() paints at once, where update() would wait for the event loop.
        bar->setValue(bar->maximum());
        view()->viewport()->repaint();
    }
    EXPECT_EQ(footer->geometry().bottom() + 1, view()->viewport()->height()) << "the footer ends the content";
}

TEST_F(UnifiedEditorTest, CallsTheHostOnChangesAndFocusChanges) {
    int changes = 0;
    QList<bool> focus;
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::compact);
    settings.onChanged = [&changes] { ++changes; };
    settings.onFocusChange = [&focus](bool focused) { focus << focused; };
    open(QStringLiteral("p:Hello"), std::move(settings));
    editor->focusEditor();
    unifiedSettle();
    // Offset 5 is the end of "Hello". Moving the caret is not a change to the document, so it must
    // not add to the count.
    state().setSelection(EditorSelection::caret({0}, 5));
    type(QStringLiteral("ab"));
    press(Qt::Key_Return);
    // One call each for "a", "b" and the Return; neither the focus nor the selection change
    // counts.
    EXPECT_EQ(changes, 3);
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    // The whole list is compared, so a repeated report of the same state would fail as well as a
    // missing one.
    EXPECT_EQ(focus, (QList<bool>{true, false}));
}

// The notation has no caret mark, so open() does not focus the editor itself and the focus can
// only come from the setting.
TEST_F(UnifiedEditorTest, AutofocusTakesTheFocusWhenFirstShown) {
    UnifiedEditorSettings settings = unifiedSettings(EditorMode::full);
    settings.autofocus = true;
    open(QStringLiteral("p:Hello"), std::move(settings));
    EXPECT_TRUE(view()->hasFocus());
    EXPECT_TRUE(editor->isFocused());
}

} // namespace
} // namespace korvella
