/*
 * Checks how the editor turns image blocks into pictures: the request made from a block's data,
 * the room a picture takes in the layout, resizing by a handle, and dropping widgets that are
 * scrolled away. The first test calls editorPictureInput directly with a table of blocks. The
 * others build a PictureBlocksRig, which shows a BlockEditorView in a window and answers its
 * picture requests from coroutines picked by the address. After a change, a test calls settle()
 * before it looks at the widgets, the nodes or the recorded requests.
 */
#include "core/network/api_config.h"
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/editor_picture_widgets.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/network_image.h"
#include "support/editor_notation.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

BlockNode pictureNodeWith(Json data) {
    BlockNode node{QString::fromLatin1(BlockType::image)};
    node.data = std::move(data);
    return node;
}

TEST(EditorPictureInput, AddressHeadersSizeAndAlignment) {
    const QString base = QStringLiteral("http://api.test:8443");
    // One row: the block's data and session token going in, then the expected address, header,
    // width and alignment. The header check spells out "Bearer T", so an authorized row must use
    // the token "T".
    struct Case {
        const char* name;
        Json data;
        const char* token;
        const char* url;
        bool authorized;
        double width;
        ImageAlignment alignment;
    };
    const Case cases[] = {
        {"relativeLosesItsTokenQuery",
         {{"url", "/files/a.png?token=abc&x=1"}},
         "T",
         "http://api.test:8443/files/a.png",
         true,
         900,
         ImageAlignment::center},
        {"otherHostKeepsParametersBeforeTheToken",
         {{"url", "https://cdn.test/p.png?size=2&token=x&b=1"}, {"width", 300}, {"align", "left"}},
         "T",
         "https://cdn.test/p.png?size=2",
         false,
         300,
         ImageAlignment::left},
        {"sameHostWithoutThePortGetsNoToken",
         {{"url", "http://api.test/p.png"}, {"align", "right"}},
         "T",
         "http://api.test/p.png",
         false,
         900,
         ImageAlignment::right},
        {"sameSchemeHostAndPortGetTheToken",
         {{"url", "http://api.test:8443/p.png"}, {"width", 120.5}},
         "T",
         "http://api.test:8443/p.png",
         true,
         120.5,
         ImageAlignment::center},
        {"signedOutSendsNothing",
         {{"url", "/files/a.png"}, {"align", "Left"}},
         "",
         "http://api.test:8443/files/a.png",
         false,
         900,
         ImageAlignment::center},
        {"emptyUrlIsTheBaseItself", Json::object(), "T", "http://api.test:8443", true, 900, ImageAlignment::center},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument, 900, is the width expected back for rows whose data has none.
        const AuthImageBlock::Input input =
            editorPictureInput(pictureNodeWith(c.data), base, QString::fromUtf8(c.token), true, 900);
        EXPECT_EQ(input.url, QString::fromUtf8(c.url));
        // An unauthorized row expects nullopt, so the header has to be absent; one with an empty
        // value would fail too.
        EXPECT_EQ(input.headers.value(QStringLiteral("Authorization")),
                  c.authorized ? std::optional(QStringLiteral("Bearer T")) : std::nullopt);
        EXPECT_EQ(input.width, c.width);
        EXPECT_EQ(input.alignment, c.alignment);
    }
}

QCoro::Task<LoadedImage> pictureBlocksPicture(QImage image) {
    co_return LoadedImage{std::move(image)};
}

QCoro::Task<LoadedImage> pictureBlocksFailure() {
    // The co_return below is never reached, but it makes this function a coroutine. The exception
    // is therefore stored in the task and rethrown to whoever awaits it, as a failed fetch would
    // be, not thrown at the call.
    throw ImageFetchError("HTTP 404");
    co_return LoadedImage{};
}

// The gate is taken by value, so the suspended coroutine keeps its own share of it until the wait
// ends.
QCoro::Task<LoadedImage> pictureBlocksHeld(std::shared_ptr<WaitList> gate) {
    co_await gate->wait();
    co_return LoadedImage{QImage(400, 200, QImage::Format_ARGB32)};
}

// An editor inside a container's scope whose pictures come from a script: "missing" fails, "slow" waits for the
// gate, any other is 400 x 200.
struct PictureBlocksRig {
    // The pictures go to the top-level image blocks in document order. Image blocks beyond the
    // list keep their parsed data, and surplus entries are ignored.
    explicit PictureBlocksRig(const char* text, std::vector<Json> pictures) {
        BlockDocument document = test::parseNotation(QString::fromUtf8(text)).document;
        std::size_t next = 0;
        for (BlockNode& block : document.blocks())
            if (block.type == QLatin1String(BlockType::image) && next < pictures.size())
                block.data = pictures[next++];
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
            networkImageProvider.overrideWith([this](Ref&, const NetworkImageRequest& request) {
                // Recorded before the outcome is chosen, so failed and held requests are listed as
                // well. The lambda captures this, so the rig has to stay where it was built.
                requests.push_back(request);
                if (request.url.contains(QLatin1String("missing")))
                    return pictureBlocksFailure();
                if (request.url.contains(QLatin1String("slow")))
                    return pictureBlocksHeld(gate);
                QImage image(400, 200, QImage::Format_ARGB32);
                image.fill(Qt::darkCyan);
                return pictureBlocksPicture(image);
            })});
        controller = UnifiedEditorController::create({.document = blockDocumentToJson(document)}, clock);
        window = std::make_unique<QWidget>();
        window->resize(700, 600);
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), *container);
        // The window owns the editor as its Qt parent; the member is only a plain pointer to it.
        editor = new BlockEditorView(*controller, window.get());
        editor->setGeometry(0, 0, 700, 600);
        window->show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }
    // Runs several rounds because one stage can leave work for another: a flush may post events,
    // and a paint may ask for a picture that only the next flush delivers. repaint() paints at
    // once, without waiting for the event loop.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            container->flush();
            QCoreApplication::processEvents();
            editor->viewport()->repaint();
        }
    }
    // Gives null when the block has no picture widget. Look it up again after settle(), as a new
    // layout may have replaced the widget.
    AuthImageBlock* picture(int index) { return editor->pictureWidgets()->pictureAt({index}); }
    const BlockNode& node(int index) { return *editor->editorState().document().nodeAt({index}); }

    // Members are destroyed in reverse order: the window with its editor goes first, then the
    // controller, then the container, and last the requests, gate and clock that these refer to.
    ManualClock clock{DateTime::utc(2026, 3, 9, 10)};
    std::shared_ptr<WaitList> gate = std::make_shared<WaitList>();
    std::vector<NetworkImageRequest> requests;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<QWidget> window;
    BlockEditorView* editor = nullptr;
};

TEST(EditorPictureBlocks, APictureIsShownInItsBlockWithTheTokenOnlyForTheServer) {
    const QString base = ApiConfig::defaultBaseUrl();
    PictureBlocksRig rig("p:above\nimg\nimg\np:below",
                         {{{"url", "/files/own.png?token=old"}, {"width", 200}}, {{"url", "https://cdn.test/x.png"}}});
    AuthImageBlock* own = rig.picture(1);
    AuthImageBlock* other = rig.picture(2);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->hasPicture());
    ASSERT_EQ(rig.requests.size(), 2U);
    EXPECT_EQ(rig.requests[0].url, base + QStringLiteral("/files/own.png"));
    EXPECT_EQ(rig.requests[0].headers.value(QStringLiteral("Authorization")), QStringLiteral("Bearer access"));
    EXPECT_FALSE(rig.requests[1].headers.contains(QStringLiteral("Authorization")));
    // 200 wide, 2:1: the block is as high as the picture, and the paragraph below starts under both.
    EXPECT_EQ(own->height(), 100);
    EXPECT_LT(own->geometry().bottom(), other->geometry().top());
}

TEST(EditorPictureBlocks, LoadingThenLoadedLaysTheBlockOutAgain) {
    PictureBlocksRig rig("img\np:after|", {{{"url", "https://cdn.test/slow.png"}, {"width", 400}}});
    AuthImageBlock* picture = rig.picture(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isLoading());
    EXPECT_EQ(picture->height(), AuthImageBlock::kLoadingHeight);
    const int caretWhileLoading = rig.editor->caretRect().top();

    rig.gate->open();
    rig.settle();
    picture = rig.picture(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->hasPicture());
    EXPECT_EQ(picture->height(), 200);
    // At 400 wide and 2:1 the loaded picture is 200 high. The caret has to move by exactly the
    // change in height, which fails if the picture grows without the blocks being laid out again.
    EXPECT_EQ(rig.editor->caretRect().top() - caretWhileLoading, 200 - AuthImageBlock::kLoadingHeight);
}

TEST(EditorPictureBlocks, AFailedPictureShowsTheErrorBoxAndLeavesTheNode) {
    PictureBlocksRig rig("img", {{{"url", "https://cdn.test/missing.png"}, {"width", 300}}});
    AuthImageBlock* picture = rig.picture(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->hasFailed());
    // The error box has a fixed height, whatever the width of 300 in the data.
    EXPECT_EQ(picture->height(), AuthImageBlock::kErrorHeight);
    EXPECT_EQ(rig.node(0).data, Json({{"url", "https://cdn.test/missing.png"}, {"width", 300}}));
}

TEST(EditorPictureBlocks, DraggingAHandleWritesTheWidthAsOneUndoStep) {
    PictureBlocksRig rig(
        "p:a\nimg", {{{"url", "https://cdn.test/p.png"}, {"align", "center"}, {"width", 300}, {"height", nullptr}}});
    AuthImageBlock* picture = rig.picture(1);
    ASSERT_NE(picture, nullptr);
    const QRectF handle = picture->handleRect(ImageResizeHandle::right);
    ASSERT_FALSE(handle.isEmpty());
    // The mouse events go to the child widget lying under the handle's center, not to the picture
    // itself.
    QWidget* strip = picture->childAt(handle.center().toPoint());
    ASSERT_NE(strip, nullptr);
    const QPoint start = strip->rect().center();
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, start);
    // The strip follows the growing picture: the release is given where the pointer is on the screen.
    const QPoint end = strip->mapToGlobal(start + QPoint(20, 0));
    QTest::mouseMove(strip, start + QPoint(20, 0));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, strip->mapFromGlobal(end));
    rig.settle();
    // A centered picture grows on both sides, so 20 pixels to the right add 40 to the width: 300
    // becomes 340.
    EXPECT_EQ(rig.node(1).attribute("width"), Json(340.0));
    EXPECT_EQ(rig.node(1).attribute("align"), Json("center"));
    ASSERT_NE(rig.picture(1), nullptr);
    EXPECT_EQ(rig.picture(1)->currentWidth(), 340);

    // A single undo must bring back 300, so the move and the release may not leave separate steps.
    rig.editor->editorState().undo();
    rig.settle();
    EXPECT_EQ(rig.node(1).attribute("width"), Json(300));
    ASSERT_NE(rig.picture(1), nullptr);
    EXPECT_EQ(rig.picture(1)->currentWidth(), 300);
}

TEST(EditorPictureBlocks, AWidthlessPictureIsNarrowedToTheColumn) {
    PictureBlocksRig rig("img", {{{"url", "https://cdn.test/p.png"}, {"width", nullptr}}});
    AuthImageBlock* picture = rig.picture(0);
    ASSERT_NE(picture, nullptr);
    // No width: the window's, which is wider than the column, so the picture fills the column.
    EXPECT_LT(picture->width(), rig.window->width());
    // The picture takes the full width of its widget, with no empty strip beside it.
    EXPECT_EQ(picture->pictureRect().width(), picture->width());
}

TEST(EditorPictureBlocks, PicturesOfBlocksOffTheScreenAreDropped) {
    QString text = QStringLiteral("img");
    // Eighty paragraphs make the note much taller than the 600-pixel window, so scrolling to the
    // end takes block 0 off the screen.
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("\np:line %1").arg(i);
    PictureBlocksRig rig(text.toUtf8().constData(), {{{"url", "https://cdn.test/p.png"}, {"width", 300}}});
    // The widget has to exist before the scroll; otherwise the null at the end would not show that
    // it was dropped.
    ASSERT_NE(rig.picture(0), nullptr);
    rig.editor->verticalScrollBar()->setValue(rig.editor->verticalScrollBar()->maximum());
    rig.settle();
    EXPECT_EQ(rig.picture(0), nullptr);
}

} // namespace
} // namespace korvella
