/*
 * Checks the geometry and behaviour of page headers, their progress and compact top bar, the
 * quick-add button and the scrolling detail page body. Most tests build real widgets, give them a
 * size, show them and process events before reading positions, because layout settles only then.
 * Headers placed by hand take their height from heightForWidth for the same width. Clicks on the
 * top bar travel as request events to the nearest enclosing widget that accepts them, while the
 * quick-add button calls a handler found in its provider container.
 */
#include "app/shell/detail_page_body.h"
#include "shared/components/frames/add_item_button.h"
#include "shared/components/frames/compact_top_bar.h"
#include "shared/components/frames/page_header.h"
#include "support/log_capture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The first five values set up a header and the last three state what is expected of it. The
// actionShown value is compared only while the first action widget exists.
struct HeaderCase {
    std::optional<int> done, total;
    bool action, secondAction;
    int width; // of the header, inside no insets
    bool stacked, progress, actionShown;
};

class PageHeaderArrangement : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PageHeaderArrangement, FollowsTheRightSideAndTheWidth) {
    const HeaderCase& c = GetParam();
    QWidget window;
    window.resize(c.width, 400);
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Today");
    fields.subtitle = QStringLiteral("Monday");
    fields.doneCount = c.done;
    fields.totalCount = c.total;
    // A guarded pointer, so the visibility check below is skipped both when the case has no action
    // and when the widget has been destroyed.
    QPointer<QWidget> action = c.action ? new QPushButton(QStringLiteral("Add")) : nullptr;
    fields.action = action;
    if (c.secondAction)
        fields.secondAction = new QPushButton(QStringLiteral("More"));
    auto* header = new PageHeader(std::move(fields), &window);
    // The window has no layout, so the test has to place the header and give it the height it asks
    // for at this width.
    header->setGeometry(0, 0, c.width, header->heightForWidth(c.width));
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(header->isStacked(), c.stacked);
    EXPECT_EQ(header->hasProgress(), c.progress);
    EXPECT_EQ(header->findChild<PageProgress*>() != nullptr, c.progress);
    if (action) {
        EXPECT_EQ(action->isVisible(), c.actionShown);
    }
    // Null when there is neither progress nor an action, in which case there are no column
    // positions left to compare.
    QWidget* right = header->rightColumn();
    if (!right)
        return;
    const QRect left = header->leftColumn()->geometry();
    if (c.stacked) {
        EXPECT_GT(right->y(), left.bottom()) << "the right column goes below the title";
        // QRect::right() is the last pixel inside, so in a header 379 wide the column must end at
        // 378.
        EXPECT_EQ(right->geometry().right(), c.width - 1) << "against the right edge";
    } else {
        // The left column's right() is its last pixel, so adding 1 gives the first free one and
        // adding 12 skips the gap.
        EXPECT_EQ(right->x(), left.right() + 1 + 12) << "after a 12-pixel gap";
        EXPECT_EQ(right->y(), left.y());
    }
}

// The first two rows pin the threshold: with a right side, 379 stacks and 380 does not. Progress
// needs a done count and a total above zero, so 3 of 0 and a missing done count both leave the
// action visible, while 0 of 5 still shows progress. A second action alone is enough of a right
// side to stack at 379.
INSTANTIATE_TEST_SUITE_P(
    Table, PageHeaderArrangement,
    ::testing::Values(HeaderCase{3, 8, false, false, 379, true, true, false},
                      HeaderCase{3, 8, false, false, 380, false, true, false},
                      HeaderCase{3, 8, true, false, 700, false, true, false}, // progress hides the first action
                      HeaderCase{3, 0, true, false, 379, true, false,
                                 true}, // no progress with total 0: the action instead
                      HeaderCase{3, 0, false, false, 100, false, false, false}, // no right side never stacks
                      HeaderCase{std::nullopt, std::nullopt, false, false, 100, false, false, false},
                      HeaderCase{std::nullopt, 8, true, false, 500, false, false, true},
                      HeaderCase{std::nullopt, std::nullopt, false, true, 379, true, false, false},
                      HeaderCase{0, 5, true, true, 640, false, true, false}));

// An extra under the subtitle that shows only later (a chip once its data comes) grows the header; the title
// keeps its full height.
TEST(PageHeaderExtra, AnExtraThatShowsLaterGrowsTheHeader) {
    QWidget window;
    window.resize(700, 400);
    auto* chip = new QLabel(QStringLiteral("0\u00B0C"));
    // Hidden before the header receives it, so the first height is measured without the chip.
    chip->hide();
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Today");
    fields.subtitle = QStringLiteral("Friday, Dec 18");
    fields.extra = chip;
    auto* header = new PageHeader(std::move(fields), &window);
    header->setGeometry(0, 0, 700, header->heightForWidth(700));
    window.show();
    QApplication::processEvents();
    const int before = header->height();
    const int titleHeight = header->findChild<QLabel*>(QStringLiteral("pageTitle"))->height();

    chip->show();
    QApplication::processEvents();
    // A second round of events leaves room for layout work posted during the first one.
    QApplication::processEvents();
    // At least the chip's own height is required, which leaves room for spacing around it.
    EXPECT_GE(header->height(), before + chip->sizeHint().height());
    EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("pageTitle"))->height(), titleHeight);
}

TEST(PageProgressFraction, IsClampedAndZeroWithoutATotal) {
    struct Case {
        int done, total;
        double fraction;
    };
    // 9 of 8 would be 1.125 and is cut to 1, -2 of 8 would be -0.25 and is raised to 0, and a
    // total of 0 gives 0 instead of a division by zero. Only 4 of 8 passes through unchanged as a
    // true fraction, 0.5.
    for (const Case& c : {Case{0, 5, 0.0}, Case{9, 8, 1.0}, Case{3, 0, 0.0}, Case{4, 8, 0.5}, Case{-2, 8, 0.0}})
        EXPECT_DOUBLE_EQ(PageProgress::fraction(c.done, c.total), c.fraction) << c.done << " of " << c.total;
    EXPECT_EQ(PageProgress(0, 5).accessibleName(), QStringLiteral("0 of 5"));
}

TEST(PageHeaderTopBar, ComesFirstOnlyBelowSixHundredOfWindowWidth) {
    QWidget window;
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Inbox");
    fields.insets = QMargins(16, 12, 16, 0);
    auto* header = new PageHeader(std::move(fields), &window);
    // The window is 599 wide but the header only 300, so the test can tell which of the two widths
    // decides. It is the window's.
    window.resize(599, 500);
    header->setGeometry(0, 0, 300, header->heightForWidth(300));
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(header->showsTopBar());
    EXPECT_TRUE(header->topBar()->isVisible());
    // The left inset of 16 and the top inset of 12 give the corner.
    EXPECT_EQ(header->topBar()->geometry().topLeft(), QPoint(16, 12)) << "inside the insets";
    EXPECT_GT(header->leftColumn()->y(), header->topBar()->geometry().bottom());
    EXPECT_EQ(header->topBar()->searchButton()->label(), QStringLiteral("Search"));
    EXPECT_EQ(header->topBar()->menuButton()->label(), QStringLiteral("Menu"));
    EXPECT_LT(header->topBar()->searchButton()->x(), header->topBar()->menuButton()->x());
    EXPECT_EQ(header->topBar()->menuButton()->geometry().right(), header->topBar()->width() - 1) << "right-aligned";
    // Kept to show below that the header gives back the top bar's space.
    const int compactHeight = header->height();

    // The window widens while the header keeps its width.
    window.resize(600, 500);
    QApplication::processEvents();
    EXPECT_FALSE(header->topBar()->isVisible());
    // The test does not set the geometry again, so the header must have shrunk by itself after the
    // window was resized.
    EXPECT_LT(header->height(), compactHeight);
    // With the top bar gone the title column moves up to the top inset.
    EXPECT_EQ(header->leftColumn()->y(), 12);

    // Without a compact frame on screen, Menu does nothing.
    window.resize(500, 500);
    QApplication::processEvents();
    // No expectation follows; the click only has to return normally with no ancestor that takes
    // the request.
    QTest::mouseClick(header->topBar()->menuButton(), Qt::LeftButton);
}

// A frame that takes the top bar's requests, as the compact frame does.
class RequestTaker : public QWidget {
public:
    QList<TopBarRequestEvent::Request> taken;

protected:
    // Accepting the event and returning true marks the request as taken, which stops it from
    // reaching a frame further out. Other events must go to QWidget, or showing and layout would
    // fail. The cast relies on the type check before it.
    bool event(QEvent* event) override {
        if (event->type() != TopBarRequestEvent::type())
            return QWidget::event(event);
        taken << static_cast<TopBarRequestEvent*>(event)->request();
        event->accept();
        return true;
    }
};

TEST(PageHeaderTopBar, ButtonsAskTheNearestFrameThatTakesThem) {
    RequestTaker outer;
    auto* inner = new RequestTaker;
    auto* page = new QWidget(inner);
    auto* innerLayout = new QVBoxLayout(&outer);
    // Adding inner to the layout makes it a child of outer, giving the chain outer, inner, page,
    // header. Both frames could take a request, and outer also destroys inner at the end.
    innerLayout->addWidget(inner);
    PageHeader::Fields fields;
    fields.title = QStringLiteral("Inbox");
    auto* header = new PageHeader(std::move(fields), page);
    // 400 is below the 600 limit, so the top bar with its two buttons is on screen.
    outer.resize(400, 500);
    outer.show();
    QApplication::processEvents();
    ASSERT_TRUE(header->topBar()->isVisible());

    QTest::mouseClick(header->topBar()->menuButton(), Qt::LeftButton);
    QTest::mouseClick(header->topBar()->searchButton(), Qt::LeftButton);
    EXPECT_EQ(inner->taken, (QList<TopBarRequestEvent::Request>{TopBarRequestEvent::Request::menu,
                                                                TopBarRequestEvent::Request::search}));
    EXPECT_TRUE(outer.taken.isEmpty()) << "the nearest one answers";

    // Neither widget in this chain handles the request, so sending it has to report false.
    QWidget alone;
    auto* lone = new QWidget(&alone);
    EXPECT_FALSE(TopBarRequestEvent::send(lone, TopBarRequestEvent::Request::menu)) << "nobody takes it";
}

TEST(AddItemButtonTest, OpensQuickAddWithItsPresetsAndLogsOnceWithoutAHandler) {
    // The first value, the area, is deliberately absent; the last check makes sure it arrives that
    // way.
    const QuickAddPresets presets{std::nullopt, Date::fromYmd(2026, 3, 8), QStringLiteral("p1")};
    ProviderContainer container;
    AddItemButton button(container, presets);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Add item (Q)"));
    EXPECT_GE(button.width(), 44);
    EXPECT_GE(button.height(), 44);
    button.show();

    // Capture starts before the first click so that both clicks are counted. Two clicks without a
    // handler must leave one line.
    test::ScopedLogCapture log;
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(log.lines().count(QStringLiteral("openQuickAdd: quick add is not available yet")), 1);

    // An optional tells a handler that was never called from one called with empty presets. It is
    // declared before the container and the button because the handler keeps a reference to it.
    std::optional<QuickAddPresets> opened;
    ProviderContainer withHandler{quickAddHandlerProvider.overrideWithValue(
        QuickAddHandler([&opened](QWidget*, const QuickAddPresets& p) { opened = p; }))};
    AddItemButton bound(withHandler, presets);
    bound.show();
    QTest::mouseClick(&bound, Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, presets);
    EXPECT_FALSE(opened->areaId) << "absent presets stay empty";
}

class DetailBody : public ::testing::Test {
protected:
    // A body 800 × 600 with content of the given height and a 100-pixel footer.
    DetailPageBody& make(int contentHeight, int maxWidth = 720) {
        auto* content = new QWidget;
        content->setFixedHeight(contentHeight);
        // The content may grow sideways, so its width comes from the body's limits, while its
        // height stays at the value the test asked for.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* footer = new QLabel(QStringLiteral("Connections"));
        footer->setFixedSize(300, 100);
        m_body = std::make_unique<DetailPageBody>(content, footer, maxWidth, QMargins(20, 16, 20, 16));
        m_body->resize(800, 600);
        m_body->show();
        QApplication::processEvents();
        // The reference points at the object held by m_body, so a second call in the same test
        // would leave the earlier reference dangling.
        return *m_body;
    }
    std::unique_ptr<DetailPageBody> m_body;
};

TEST_F(DetailBody, AShortPageKeepsTheFooterAtTheBottomAndDoesNotScroll) {
    DetailPageBody& body = make(200);
    const int viewport = body.scrollArea()->viewport()->height();
    EXPECT_EQ(body.canvasHeight(), viewport);
    EXPECT_EQ(body.scrollController()->maximum(), 0);
    // The last footer row sits above the 16-pixel bottom inset and the gap; the 1 is there because
    // bottom() is itself the last row.
    EXPECT_EQ(body.footerGeometry().bottom(), viewport - 1 - 16 - DetailPageBody::footerGapBelow);
    EXPECT_EQ(body.footerGeometry().center().x(), body.contentGeometry().center().x()) << "bottom centre";
}

TEST_F(DetailBody, ALongPageLetsTheFooterFollowTheContentAndScrolls) {
    DetailPageBody& body = make(1500);
    const QRect content = body.contentGeometry();
    EXPECT_EQ(content.width(), 720) << "at most the maximum width";
    // The width is read from the viewport, since a scroll bar may take part of the 800. With a
    // full 800 the sum is 20 + (800 - 40 - 720) / 2 = 40.
    EXPECT_EQ(content.x(), 20 + (body.scrollArea()->viewport()->width() - 40 - 720) / 2) << "centred";
    // Content 1500 high that starts at 16 ends at row 1515, so the footer starts at 1516 + 32 plus
    // the gap.
    EXPECT_EQ(body.footerGeometry().top(), content.bottom() + 1 + 16 + 16 + DetailPageBody::footerGapAbove);
    EXPECT_GT(body.scrollController()->maximum(), 0);

    // Growing past the window and shrinking back follows the content.
    body.content()->setFixedHeight(100);
    // The new height reaches the canvas and the scroll range only once the pending layout events
    // have run.
    QApplication::processEvents();
    EXPECT_EQ(body.scrollController()->maximum(), 0);
    EXPECT_EQ(body.canvasHeight(), body.scrollArea()->viewport()->height());
}

TEST_F(DetailBody, ANarrowWindowGivesTheContentTheWidthInsideTheInsets) {
    DetailPageBody& body = make(100, 900);
    body.resize(500, 600);
    QApplication::processEvents();
    // The maximum of 900 exceeds the window, so only the insets limit the width: a 500-pixel
    // viewport leaves 460.
    EXPECT_EQ(body.contentGeometry(), QRect(20, 16, body.scrollArea()->viewport()->width() - 40, 100));
}

} // namespace
} // namespace korvella
