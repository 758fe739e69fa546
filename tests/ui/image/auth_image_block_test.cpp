/*
 * Tests the image block with pictures from a scripted provider instead of the network.
 * AuthImageRig overrides networkImageProvider with one of three answers (a picture, a failure or a
 * load that stays held), shows the block in a window and lets the load settle before its
 * constructor returns. Tests then read the block's geometry and state, or drag a handle and
 * compare the widths collected through onResize. The gate shared by the rig and the held load is
 * opened only when the rig is destroyed.
 */
#include "core/async/wait_list.h"
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "shared/components/image/auth_image_block.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Finishes without suspending. The image is taken by value so that it lives in the coroutine's own
// frame.
QCoro::Task<LoadedImage> authImageReady(QImage image) {
    co_return LoadedImage{std::move(image)};
}

QCoro::Task<LoadedImage> authImageFails(QString reason) {
    throw ImageFetchError(reason.toStdString());
    // Never reached, but needed: co_return makes this function a coroutine, so the exception is
    // stored in the task and reaches whoever awaits it. Without it the throw would leave the call
    // itself.
    co_return LoadedImage{};
}

// Stays suspended until the gate opens and then fails. Holding the shared pointer by value keeps
// the gate alive for as long as the coroutine waits.
QCoro::Task<LoadedImage> authImageHeld(std::shared_ptr<WaitList> gate) {
    co_await gate->wait();
    throw ImageFetchError("released");
}

// Twice as wide as high, so a block that is 300 wide shows it 150 high.
QImage authImagePicture() {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A block in a 600-wide window whose picture comes from a scripted provider.
struct AuthImageRig {
    enum class Answer { picture, failure, held };
    // The provider copies `gate` while the container is being initialised, which works only
    // because `gate` is declared before `container`. In the opposite order the held load would get
    // an empty pointer.
    explicit AuthImageRig(Answer answer, AuthImageBlock::Input input = {})
        : container{networkImageProvider.overrideWith([answer, gate = gate](Ref&, const NetworkImageRequest&) {
            if (answer == Answer::picture)
                return authImageReady(authImagePicture());
            if (answer == Answer::failure)
                return authImageFails(QStringLiteral("HTTP 404"));
            return authImageHeld(gate);
        })} {
        // The default address has a query, which the logging test needs to show that this part is
        // left out.
        if (input.url.isEmpty())
            input.url = QStringLiteral("https://cdn.example.com/a.png?sig=secret");
        // Captures the rig's address, so a rig has to stay where it was built.
        input.onResize = [this](double w) { reports.push_back(w); };
        window.resize(600, 400);
        block = new AuthImageBlock(container, std::move(input), &window);
        block->setGeometry(0, 0, 600, 300);
        window.show();
        QCoreApplication::processEvents();
        // Events are processed on both sides of the flush, so that the answer can travel from the
        // provider to the block before a test looks at it.
        container.flush();
        QCoreApplication::processEvents();
    }
    ~AuthImageRig() {
        // The block goes before the gate opens, so a held load that is released here and fails has
        // no block left to update. The container is still alive at this point, since members are
        // destroyed after this body.
        delete block;
        gate->open();
    }
    // Drags the handle's strip by `dx` pixels.
    void drag(ImageResizeHandle handle, int dx) {
        // Finds the strip under the centre of the handle. A failed assertion here leaves only this
        // helper and not the calling test.
        const QPoint at = block->handleRect(handle).center().toPoint();
        QWidget* strip = block->childAt(at);
        ASSERT_NE(strip, nullptr);
        // Pointer positions in the block's coordinates: the strip itself moves as the picture resizes.
        const auto on = [&](QPoint blockPoint) { return strip->mapFrom(block, blockPoint); };
        QTest::mousePress(strip, Qt::LeftButton, {}, on(at));
        QTest::mouseMove(strip, on(at + QPoint(dx / 2, 0)));
        // Taken after half of `dx`, to show that the picture follows the pointer before the button
        // is released.
        midDragWidth = block->shownWidth();
        QTest::mouseMove(strip, on(at + QPoint(dx, 0)));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, on(at + QPoint(dx, 0)));
    }
    std::shared_ptr<WaitList> gate = std::make_shared<WaitList>();
    ProviderContainer container;
    QWidget window;
    AuthImageBlock* block = nullptr;
    std::vector<double> reports;
    double midDragWidth = 0;
};

// Leaves the height unset, so the picture keeps its own proportions unless a test sets one.
AuthImageBlock::Input authImageInput(ImageAlignment alignment, bool editable = true, double width = 300) {
    AuthImageBlock::Input input;
    input.alignment = alignment;
    input.editable = editable;
    input.width = width;
    return input;
}

TEST(AuthImageBlock, ShowsTheLoadingRowWhileThePictureDownloads) {
    // The gate stays closed during the test, so the block remains in its loading state, where
    // there is no picture to resize and the handle's rectangle is empty.
    AuthImageRig rig(AuthImageRig::Answer::held, authImageInput(ImageAlignment::left));
    EXPECT_TRUE(rig.block->isLoading());
    EXPECT_EQ(rig.block->heightForWidth(600), AuthImageBlock::kLoadingHeight);
    EXPECT_TRUE(rig.block->handleRect(ImageResizeHandle::left).isEmpty());
}

TEST(AuthImageBlock, PlacesThePictureByItsAlignmentAtItsOwnProportions) {
    AuthImageRig left(AuthImageRig::Answer::picture, authImageInput(ImageAlignment::left));
    ASSERT_TRUE(left.block->hasPicture());
    // The window is 600 wide and the picture 300, so its left edge is at 0, at (600 - 300) / 2 =
    // 150 when centred, and at 300 on the right. The height is 300 * 100 / 200 = 150.
    EXPECT_EQ(left.block->pictureRect(), QRectF(0, 0, 300, 150));
    // Each strip is 5 wide and lies 5 inside the picture's edge: the right one starts at 300 - 5 -
    // 5 = 290.
    EXPECT_EQ(left.block->handleRect(ImageResizeHandle::left), QRectF(5, 0, 5, 150));
    EXPECT_EQ(left.block->handleRect(ImageResizeHandle::right), QRectF(290, 0, 5, 150));
    AuthImageRig centre(AuthImageRig::Answer::picture, authImageInput(ImageAlignment::center));
    EXPECT_EQ(centre.block->pictureRect(), QRectF(150, 0, 300, 150));
    auto input = authImageInput(ImageAlignment::right);
    // A given height replaces the one from the proportions: 80 and not 150.
    input.height = 80;
    AuthImageRig right(AuthImageRig::Answer::picture, input);
    EXPECT_EQ(right.block->pictureRect(), QRectF(300, 0, 300, 80));
}

// `midWidth` is the width after half of `dx`, and `reported` the width after all of it; the drags
// start at 300.
struct AuthImageDragCase {
    ImageAlignment alignment;
    ImageResizeHandle handle;
    int dx;
    double midWidth;
    double reported;
};
class AuthImageDrag : public ::testing::TestWithParam<AuthImageDragCase> {};
TEST_P(AuthImageDrag, ReportsTheNewWidthOnceWhenTheDragEnds) {
    const auto& c = GetParam();
    AuthImageRig rig(AuthImageRig::Answer::picture, authImageInput(c.alignment));
    rig.drag(c.handle, c.dx);
    EXPECT_DOUBLE_EQ(rig.midDragWidth, c.midWidth);
    // Exactly one report, although the pointer moved twice: the steps in between are shown but not
    // reported.
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.reports[0], c.reported);
    EXPECT_DOUBLE_EQ(rig.block->currentWidth(), c.reported);
    EXPECT_DOUBLE_EQ(rig.block->dragOffset(), 0);
}
// Pulling the left handle right by 100 shrinks 300 to 250 halfway and 200 at the end. A centred
// picture changes on both sides, so the same pull counts double: 200, then 100. The right handle
// adds instead: 350, then 400. The last two cases reach the minimum of 30, as 300 - 500 and 300 -
// 2 * 300 would both be negative.
INSTANTIATE_TEST_SUITE_P(
    Handles, AuthImageDrag,
    ::testing::Values(AuthImageDragCase{ImageAlignment::left, ImageResizeHandle::left, 100, 250, 200},
                      AuthImageDragCase{ImageAlignment::center, ImageResizeHandle::left, 100, 200, 100},
                      AuthImageDragCase{ImageAlignment::left, ImageResizeHandle::right, 100, 350, 400},
                      AuthImageDragCase{ImageAlignment::left, ImageResizeHandle::left, 500, 50, 30},
                      AuthImageDragCase{ImageAlignment::center, ImageResizeHandle::right, -300, 30, 30}));

TEST(AuthImageBlock, WithoutEditingNoHandleReactsOrShowsTheResizeCursor) {
    AuthImageRig rig(AuthImageRig::Answer::picture, authImageInput(ImageAlignment::left, false));
    EXPECT_TRUE(rig.block->handleRect(ImageResizeHandle::left).isEmpty());
    // The point lies where an editable block has its left strip, x from 5 to 10. Either no child
    // is there or it is hidden.
    QWidget* under = rig.block->childAt(QPoint(7, 70));
    EXPECT_TRUE(!under || !under->isVisible());
    EXPECT_NE(rig.block->cursor().shape(), Qt::SizeHorCursor);
    // Sent to the block itself, as there is no strip to take it. With a working handle this pull
    // of 100 would have ended at a width of 200.
    QTest::mousePress(rig.block, Qt::LeftButton, {}, QPoint(7, 70));
    QTest::mouseMove(rig.block, QPoint(107, 70));
    QTest::mouseRelease(rig.block, Qt::LeftButton, {}, QPoint(107, 70));
    EXPECT_TRUE(rig.reports.empty());
    EXPECT_DOUBLE_EQ(rig.block->currentWidth(), 300);
}

TEST(AuthImageBlock, AnEditableHandleShowsTheResizeCursorAndTheGripWhileHovered) {
    AuthImageRig rig(AuthImageRig::Answer::picture, authImageInput(ImageAlignment::left));
    QWidget* strip = rig.block->childAt(QPoint(7, 70));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->cursor().shape(), Qt::SizeHorCursor);
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    QCoreApplication::sendEvent(rig.block, &enter);
    EXPECT_TRUE(rig.block->hovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(rig.block, &leave);
    EXPECT_FALSE(rig.block->hovered());
}

TEST(AuthImageBlock, AFailureLogsTheAddressWithoutItsQueryAndShowsTheErrorBox) {
    // Has to exist before the rig, because the load already fails, and is logged, inside the rig's
    // constructor.
    test::ScopedLogCapture log;
    AuthImageRig rig(AuthImageRig::Answer::failure, authImageInput(ImageAlignment::left, true, 250));
    ASSERT_TRUE(rig.block->hasFailed());
    EXPECT_TRUE(log.contains(QStringLiteral("AuthImageBlock: failed to load https://cdn.example.com/a.png: HTTP 404")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.containsPart(QStringLiteral("secret")));
    // The error box keeps the requested width of 250 and is 100 high. It offers no handle even
    // though the block is editable.
    EXPECT_EQ(rig.block->pictureRect(), QRectF(0, 0, 250, 100));
    EXPECT_TRUE(rig.block->handleRect(ImageResizeHandle::left).isEmpty());
}

} // namespace
} // namespace korvella
