// One editing session on a long note, step by step, as a user drives it: typing with a compose key and an input
// method, a copy across blocks pasted elsewhere, a heading and a picture from the "/" menu, a replace through the
// find bar, a block dragged by its handle, then every step undone with Ctrl+Z back to the note as it opened.

#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/find/editor_find_bar.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/toolbar/editor_formatting_toolbar.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/block_editor_view_popups.h"
#include "features/editor/view/editor_block_drag.h"
#include "features/editor/view/editor_picture_widgets.h"
#include "features/editor/view/unified_editor.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/network_image.h"
#include "support/editor_document_generator.h"
#include "support/editor_notation.h"
#include "support/fake_attachment_uploads.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

QCoro::Task<LoadedImage> roadPicture() {
    QImage image(320, 160, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    co_return LoadedImage{std::move(image)};
}

int roadCount(const BlockDocument& document, const QString& word) {
    int count = 0;
    for (const QString& line : documentToPlainText(blockDocumentToJson(document)).split(QLatin1Char('\n')))
        count += int(line.count(word));
    return count;
}

// The blocks [from, from + count) of a document, for comparing a stretch of it.
QString roadBlocks(const BlockDocument& document, int from, int count) {
    BlockDocument part;
    for (int i = from; i < from + count && i < int(document.blocks().size()); ++i)
        part.blocks().push_back(document.blocks()[std::size_t(i)]);
    return test::notation(part);
}

// A full, editable note editor in a shown, focused window over the seeded 2,000-block document; pictures come
// from a fixed image, the picker and the uploads are scripted.
class EditorRoadTest : public ::testing::Test {
protected:
    ManualClock clock{DateTime::utc(2026, 3, 9, 10)};
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    std::shared_ptr<test::InstantAttachmentUploads> uploads = std::make_shared<test::InstantAttachmentUploads>();
    ProviderContainer container{{
        authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
        networkImageProvider.overrideWith([](Ref&, const NetworkImageRequest&) { return roadPicture(); }),
        filePickerProvider.overrideWithValue(std::static_pointer_cast<FilePicker>(picker)),
        attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(uploads)),
    }};
    const BlockDocument opened = test::generatedEditorDocument(2000);
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<QWidget> window;
    UnifiedEditor* editor = nullptr;

    void SetUp() override {
        controller = UnifiedEditorController::create({.document = blockDocumentToJson(opened)}, clock);
        window = std::make_unique<QWidget>();
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), container);
        window->resize(900, 700);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        UnifiedEditorSettings settings;
        settings.mode = EditorMode::full;
        settings.showToolbar = true;
        settings.entityType = QStringLiteral("note");
        settings.entityId = QStringLiteral("n1");
        editor = new UnifiedEditor(*controller, std::move(settings), window.get());
        column->addWidget(editor);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->focusEditor();
        settle();
    }
    void TearDown() override { window.reset(); }

    BlockEditorView* view() { return editor->editorView(); }
    EditorState& state() { return view()->editorState(); }
    const BlockDocument& document() { return state().document(); }
    QString blockText(int index) { return document().blocks()[std::size_t(index)].delta->plainText(); }

    void settle() {
        for (int i = 0; i < 4; ++i) {
            container.flush();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A pause longer than the typing coalescing, so the next edit is an undo step of its own.
    void pause() { clock.advanceSeconds(2); }
    void type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(view(), c.toLatin1());
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view(), key, modifiers);
        settle();
    }
    void inputMethod(const QString& preedit, const QString& commit = {}) {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty())
            attributes.append({QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()});
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(view(), &event);
        settle();
    }
    // A click at the start of the block's first line (not on a link, whose tap opens the link menu).
    void clickStartOf(int index) {
        const auto area = view()->blockArea({index});
        ASSERT_TRUE(area.has_value());
        const QPoint at(int(area->firstLine.left()) + 1, int(area->firstLine.center().y()));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        EXPECT_EQ(topOverlay(), nullptr);
    }
    void expectCaretShownIn(int index) {
        ASSERT_TRUE(state().selection().has_value());
        EXPECT_EQ(state().selection()->head.path.front(), index);
        const QRect caret = view()->caretRect();
        EXPECT_FALSE(caret.isNull());
        EXPECT_TRUE(view()->viewport()->rect().contains(caret)) << "the caret is on the screen";
    }
    QString caret() {
        const auto& selection = state().selection();
        if (!selection)
            return {};
        QStringList path;
        for (int index : selection->head.path)
            path << QString::number(index);
        return QStringLiteral("[%1]:%2").arg(path.join(QLatin1Char(',')), QString::number(selection->head.offset));
    }
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
    DragSession* activeDrag() { return DragController::of(window.get())->active(); }
};

TEST_F(EditorRoadTest, ALongNoteEditedStepByStepUndoesBackToTheOpenedNote) {
    ASSERT_EQ(document(), opened);
    ASSERT_EQ(view()->topLevelBlockCount(), 2000);
    EXPECT_EQ(view()->firstVisibleBlockIndex(), 0);
    EXPECT_FALSE(view()->isBlockLaidOut(1999)) << "only the blocks on the screen are laid out";
    const QString first = blockText(3);
    const int cafes = roadCount(opened, QStringLiteral("café"));
    ASSERT_GT(cafes, 100);

    // Each step's document and how many Ctrl+Z take it back to the one before.
    std::vector<std::pair<BlockDocument, int>> steps;

    // 1. A word with a composed character: the dead key shows as a preedit, the compose commits "é".
    clickStartOf(3);
    expectCaretShownIn(3);
    EXPECT_EQ(state().selection()->head.offset, 0);
    type(QStringLiteral("caf"));
    inputMethod(QStringLiteral("\u00B4"));
    EXPECT_EQ(blockText(3), QStringLiteral("caf") + first) << "the dead key is not text yet";
    ASSERT_TRUE(view()->preedit().has_value());
    inputMethod({}, QStringLiteral("\u00E9"));
    type(QStringLiteral(" "));
    EXPECT_FALSE(view()->preedit().has_value());
    EXPECT_EQ(blockText(3), QStringLiteral("café ") + first);
    EXPECT_EQ(view()->focusedBlockText(), QStringLiteral("café ") + first);
    expectCaretShownIn(3);
    steps.push_back({document(), 1});

    // 2. An input method's preedit is drawn at the caret, never in the document; its commit is one step.
    pause();
    const int caretX = view()->caretRect().left();
    for (const char* composing : {"\u306B", "\u306B\u307B", "\u306B\u307B\u3093"})
        inputMethod(QString::fromUtf8(composing));
    EXPECT_EQ(document(), steps.back().first) << "the preedit never enters the document";
    ASSERT_TRUE(view()->preedit().has_value());
    EXPECT_EQ(view()->preedit()->text, QStringLiteral("\u306B\u307B\u3093"));
    EXPECT_GT(view()->caretRect().left(), caretX) << "the caret is drawn after the preedit";
    inputMethod({}, QStringLiteral("\u65E5\u672C"));
    EXPECT_FALSE(view()->preedit().has_value());
    EXPECT_EQ(blockText(3), QStringLiteral("café \u65E5\u672C") + first);
    steps.push_back({document(), 1});

    // 3. Shift+Down line by line and Shift+End select from the numbered item at 4 into the one at 6; the copy pastes
    // back after the heading at 11 with its block types and marks.
    pause();
    clickStartOf(4);
    for (int i = 0; i < 8 && state().selection()->head.path.front() < 6; ++i)
        press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_End, Qt::ShiftModifier);
    const std::vector<BlockEditorView::SelectedRange> painted = view()->paintedSelection();
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.front().path, BlockPath{4});
    EXPECT_EQ(painted.back().path, BlockPath{6});
    EXPECT_EQ(painted.size(), 3U);
    ASSERT_NE(editor->toolbar(), nullptr) << "a ranged selection shows the formatting toolbar";
    EXPECT_TRUE(editor->toolbar()->isVisible());
    const int copiedTo = state().selection()->head.offset;
    ASSERT_GT(copiedTo, 0);
    press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasFormat(QString::fromLatin1(editorBlocksMimeType)));
    EXPECT_EQ(document(), steps.back().first);

    clickStartOf(11);
    press(Qt::Key_End);
    ASSERT_EQ(caret(), QStringLiteral("[11]:%1").arg(blockText(11).size())) << "the end of the heading";
    press(Qt::Key_Return);
    press(Qt::Key_V, Qt::ControlModifier);
    {
        // The pasted stretch: blocks 4 and 5 whole, block 6 up to where the selection ended.
        BlockDocument expected;
        expected.blocks() = {opened.blocks()[4], opened.blocks()[5], opened.blocks()[6]};
        Delta& last = *expected.blocks()[2].delta;
        last.remove(copiedTo, last.length());
        EXPECT_EQ(roadBlocks(document(), 12, 3), test::notation(expected));
        EXPECT_EQ(roadBlocks(document(), 15, 1), roadBlocks(opened, 12, 1)) << "the block after the paste";
    }
    expectCaretShownIn(14);
    steps.push_back({document(), 2});

    // 4. "/" with a filter and Enter turns a new line into a heading.
    pause();
    press(Qt::Key_Return);
    type(QStringLiteral("/h1"));
    ASSERT_NE(view()->popups().slashMenu(), nullptr);
    EXPECT_TRUE(view()->popups().slashMenu()->isOpen());
    EXPECT_NE(topOverlay(), nullptr);
    EXPECT_TRUE(view()->hasFocus()) << "the menu takes no focus";
    press(Qt::Key_Return);
    EXPECT_FALSE(view()->popups().slashMenu()->isOpen());
    EXPECT_EQ(topOverlay(), nullptr);
    type(QStringLiteral("Road notes"));
    EXPECT_EQ(roadBlocks(document(), 15, 1), QStringLiteral("h1:Road notes"));
    expectCaretShownIn(15);
    {
        const auto heading = view()->blockArea({15});
        const auto paragraph = view()->blockArea({13});
        ASSERT_TRUE(heading && paragraph);
        EXPECT_GT(heading->firstLine.height(), paragraph->firstLine.height()) << "drawn at the heading's size";
    }
    steps.push_back({document(), 4});

    // 5. "/image" and Enter: the picker's file is uploaded and shown as a picture under the heading.
    pause();
    press(Qt::Key_Return);
    picker->answer(QStringLiteral("/home/ann/Pictures/road.png"));
    type(QStringLiteral("/image"));
    EXPECT_TRUE(view()->popups().slashMenu()->isOpen());
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(picker->asked(), 1);
    EXPECT_EQ(uploads->uploadedPaths, QStringList{QStringLiteral("/home/ann/Pictures/road.png")});
    EXPECT_EQ(roadBlocks(document(), 15, 3), QStringLiteral("h1:Road notes\nimg\np:"));
    EXPECT_EQ(document().blocks()[16].attribute("url"), Json("/attachments/up1/content"));
    view()->viewport()->repaint();
    settle();
    AuthImageBlock* picture = view()->pictureWidgets()->pictureAt({16});
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(picture->hasPicture());
    expectCaretShownIn(17);
    steps.push_back({document(), 4});

    // 6. Ctrl+H, a word and its replacement, Replace all: every match in the note, as one step.
    pause();
    press(Qt::Key_H, Qt::ControlModifier);
    EditorFindBar* bar = editor->findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->replaceShown());
    EXPECT_TRUE(bar->findField()->hasFocus());
    QTest::keyClicks(bar->findField(), QStringLiteral("caf"));
    {
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00E9"));
        QApplication::sendEvent(bar->findField(), &composed);
    }
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("café"));
    bar->flushSearch();
    settle();
    // The opened note's, the typed one and the pasted ones.
    const int found = roadCount(document(), QStringLiteral("café"));
    ASSERT_GT(found, cafes);
    EXPECT_EQ(int(bar->searchService().matches().size()), found);
    EXPECT_TRUE(bar->counterText().contains(QString::number(found))) << bar->counterText().toStdString();
    QTest::keyClicks(bar->replaceField(), QStringLiteral("bistro"));
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(roadCount(document(), QStringLiteral("café")), 0);
    EXPECT_EQ(roadCount(document(), QStringLiteral("bistro")), found);
    EXPECT_EQ(blockText(3), QStringLiteral("bistro \u65E5\u672C") +
                                QString(first).replace(QStringLiteral("café"), QStringLiteral("bistro")));
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(editor->findBar(), nullptr);
    EXPECT_TRUE(view()->hasFocus()) << "closing the bar gives the editor its focus back";
    steps.push_back({document(), 1});

    // 7. Back at the top, the list item at 2 dragged by its handle onto the first block lands in front of it.
    pause();
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view()->firstVisibleBlockIndex(), 0);
    {
        const auto area = view()->blockArea({2});
        ASSERT_TRUE(area.has_value());
        QTest::mouseMove(view()->viewport(), QPoint(int(area->rect.left()) + 12, int(area->firstLine.center().y())));
        EditorBlockWrapper* wrapper = view()->blockWrapper();
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->hoveredPath(), std::optional<BlockPath>(BlockPath{2}));
        ASSERT_TRUE(wrapper->handle()->isVisible());
        QTest::mousePress(wrapper->handle(), Qt::LeftButton, {}, QPoint(14, 8));
        for (int i = 0; i < 200 && !activeDrag(); ++i)
            QTest::qWait(10);
        DragSession* drag = activeDrag();
        ASSERT_NE(drag, nullptr);
        const auto target = view()->blockArea({0});
        const QPoint over =
            view()->viewport()->mapToGlobal(QPoint(int(target->rect.left()) + 12, int(target->firstLine.center().y())));
        drag->moveTo(over);
        EXPECT_EQ(wrapper->dropOverPath(), std::optional<BlockPath>(BlockPath{0}));
        EXPECT_TRUE(wrapper->insertionLine()->isVisible());
        drag->dropAt(over);
        settle();
        EXPECT_EQ(activeDrag(), nullptr);
        EXPECT_FALSE(wrapper->insertionLine()->isVisible());
    }
    EXPECT_EQ(roadBlocks(document(), 0, 1), roadBlocks(steps.back().first, 2, 1));
    EXPECT_EQ(roadBlocks(document(), 1, 2), roadBlocks(steps.back().first, 0, 2));
    steps.push_back({document(), 1});

    // Back, one step at a time.
    view()->setFocus();
    for (std::size_t step = steps.size(); step-- > 0;) {
        SCOPED_TRACE(::testing::Message() << "undoing step " << step + 1);
        for (int i = 0; i < steps[step].second; ++i)
            press(Qt::Key_Z, Qt::ControlModifier);
        const BlockDocument& before = step == 0 ? opened : steps[step - 1].first;
        EXPECT_EQ(document(), before) << roadBlocks(document(), 0, 16).toStdString();
    }
    EXPECT_EQ(document(), opened);
    EXPECT_FALSE(state().canUndo());
    EXPECT_EQ(view()->topLevelBlockCount(), 2000);
}

} // namespace
} // namespace korvella
