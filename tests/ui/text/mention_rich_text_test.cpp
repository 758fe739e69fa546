/*
 * Exercises a text view whose links are shown as chips: what it draws, how it reacts to the
 * pointer, and the hover card it opens. Most tests build a Host window, take a point from the
 * current layout and send mouse or wheel events there, then read the view's state. Tint animations
 * are stepped by hand with advance(), while the hover delay is waited for in real time. Cards are
 * destroyed later through the event loop, so tests flush deferred deletes before checking that the
 * overlay has let go of one.
 */
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/tiles/entity_hover_card.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/entity_kinds.h"
#include "support/manual_frame_time.h"

#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// A window holding the text, recording the presses that reach it from below.
class Host : public QWidget {
public:
    explicit Host(const QString& text, int maxLines = 0) {
        resize(420, 200);
        view = new MentionRichText(text, TextStyle::make(14, 400, 0, 1.43), maxLines, this);
        // The view starts 100 px down, which leaves room above it for a hover card.
        view->setGeometry(10, 100, 400, 60);
        show();
    }
    MentionRichText* view;
    int pressesBelow = 0;

    // The point is in the view's own coordinates. With no such chip the test is marked failed, but
    // it runs on with a null point.
    QPoint chipCentre(int chip) const {
        for (const RichFragment& f : view->currentLayout().fragments) {
            if (f.chip == chip)
                return f.box.center().toPoint();
        }
        ADD_FAILURE() << "no chip " << chip;
        return {};
    }
    QPoint plainPoint() const {
        for (const RichFragment& f : view->currentLayout().fragments) {
            // A negative run is skipped too, so the point lies on a fragment that belongs to one
            // of the text's runs.
            if (f.chip < 0 && f.run >= 0)
                return f.box.center().toPoint();
        }
        ADD_FAILURE() << "no plain text";
        return {};
    }

protected:
    // Qt hands a mouse press that a child ignores to its parent, so this counts the presses the
    // view did not take.
    void mousePressEvent(QMouseEvent*) override { ++pressesBelow; }
};

// Sends the move straight to the widget without touching the real pointer. Delivery is
// synchronous, so the hover state can be checked as soon as this returns.
void hover(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

class MentionRichTextTest : public testing::ManualFrameTime {
protected:
    void SetUp() override {
        ManualFrameTime::SetUp();
        ASSERT_TRUE(registerBundledFonts());
    }
};

struct ShownCase {
    const char* name;
    QString text;
    QString shown;
    QStringList chipTypes;
};

TEST_F(MentionRichTextTest, ShowsEachLinkAsAChipInItsKindsColour) {
    // In "overlapping" the first link starts at "[@x" and its name runs up to the first "](",
    // giving "@x [#t" of type tag. The inner "[#t](tag:1)" gives "@t", also a tag. Both end at the
    // same place, so plain text resumes with "](person:2) end" and no person chip appears. A link
    // with an empty id is no link and stays as typed.
    const ShownCase cases[] = {
        {"plain", u"Buy milk"_qs, u"Buy milk"_qs, {}},
        {"onlyALink", u"[@Ann](person:p1)"_qs, u"@Ann"_qs, {u"person"_qs}},
        {"linkAtTheEnd", u"call [@Ann](person:p1)"_qs, u"call @Ann"_qs, {u"person"_qs}},
        // Every kind shows "@" before the name, in the colour of the type the link names.
        {"hashAndWiki",
         u"[#work](tag:t1) and [[[Plan]]](note:n1)!"_qs,
         u"@work and @Plan!"_qs,
         {u"tag"_qs, u"note"_qs}},
        // Overlapping links: both chips, nothing between them, the text goes on after the later end.
        {"overlapping", u"[@x [#t](tag:1)](person:2) end"_qs, u"@x [#t@t](person:2) end"_qs, {u"tag"_qs, u"tag"_qs}},
        {"brokenLinkStaysText", u"[@Ann](person:)"_qs, u"[@Ann](person:)"_qs, {}},
        {"loneSurrogate", u"[@A"_qs + QChar(0xD800) + u"](person:1)"_qs, u"@A\uFFFD"_qs, {u"person"_qs}},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.text);
        EXPECT_EQ(host.view->shownText(), c.shown);
        QStringList types;
        for (const RichFragment& f : host.view->currentLayout().fragments) {
            if (f.chip < 0)
                continue;
            // A fragment's chip number is also the index of its token.
            const QString type = host.view->tokens()[f.chip].type;
            types << type;
            EXPECT_EQ(f.color, entityKindColor(type));
            EXPECT_EQ(f.font.weight(), QFont::Medium);
            EXPECT_EQ(host.view->chipBackground(f.chip), withOpacity(entityKindColor(type), 0.12));
        }
        // Compares order and count as well, so a chip split over two fragments would fail here.
        EXPECT_EQ(types, c.chipTypes);
        // Only a text with links follows the pointer.
        EXPECT_EQ(host.view->hasMouseTracking(), !c.chipTypes.isEmpty());
    }
}

TEST_F(MentionRichTextTest, CutsAtTheLineLimitWithAnEllipsis) {
    Host host(u"[@Ann](person:p1) needs the quarterly report, the slides and the budget before Friday"_qs, 1);
    host.view->resize(200, host.view->heightForWidth(200));
    const RichTextLayout& layout = host.view->currentLayout();
    EXPECT_EQ(layout.lineCount, 1);
    EXPECT_TRUE(host.view->shownText().startsWith(u"@Ann"_qs));
    EXPECT_TRUE(host.view->shownText().endsWith(u"…"_qs));
    // The small allowance absorbs rounding in the summed text widths.
    EXPECT_LE(layout.widest, 200.01);
    EXPECT_EQ(host.view->heightForWidth(200), host.view->heightForWidth(120)); // still one line
}

TEST_F(MentionRichTextTest, TheTintDeepensUnderThePointerOver150ms) {
    Host host(u"ask [@Ann](person:p1) now"_qs);
    const QColor person = entityKindColor(u"person"_qs);
    hover(host.view, host.chipCentre(0));
    EXPECT_EQ(host.view->hoveredChip(), 0);
    advance(75);
    const double mid = host.view->chipBackground(0).alphaF();
    // Halfway through the 150 ms, a straight line from 0.12 to 0.20 would stand at 0.16. The wide
    // bounds accept an eased curve but reject a tint that has not started or has already finished.
    EXPECT_GT(mid, 0.125);
    EXPECT_LT(mid, 0.195);
    // Brings the total to 175 ms, past the end of the animation, so the exact final tint can be
    // compared.
    advance(100);
    EXPECT_EQ(host.view->chipBackground(0), withOpacity(person, 0.20));
    hover(host.view, host.plainPoint());
    EXPECT_EQ(host.view->hoveredChip(), -1);
    advance(200);
    EXPECT_EQ(host.view->chipBackground(0), withOpacity(person, 0.12));
}

TEST_F(MentionRichTextTest, ATapOnAChipGoesToTheHandlerAndEveryOtherTapToTheViewBelow) {
    Host host(u"ask [@Ann](person:p1) now"_qs);
    QList<MentionToken> tapped;
    host.view->setOnTap([&](const MentionToken& t) { tapped << t; });
    hover(host.view, host.chipCentre(0));
    EXPECT_EQ(host.view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(host.view, Qt::LeftButton, {}, host.chipCentre(0));
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].id, u"p1"_qs);
    EXPECT_EQ(tapped[0].name, u"Ann"_qs);
    EXPECT_EQ(host.pressesBelow, 0);

    QTest::mouseClick(host.view, Qt::LeftButton, {}, host.plainPoint());
    EXPECT_EQ(tapped.size(), 1);
    EXPECT_EQ(host.pressesBelow, 1);

    // A press on the chip released off it is no tap.
    QTest::mousePress(host.view, Qt::LeftButton, {}, host.chipCentre(0));
    QTest::mouseRelease(host.view, Qt::LeftButton, {}, host.plainPoint());
    EXPECT_EQ(tapped.size(), 1);

    // Without a handler the chip takes no taps and keeps the basic cursor.
    host.view->setOnTap({});
    // Moving off the chip and back makes the view see it as newly entered, now without a handler.
    hover(host.view, host.plainPoint());
    hover(host.view, host.chipCentre(0));
    EXPECT_NE(host.view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(host.view, Qt::LeftButton, {}, host.chipCentre(0));
    // One press came from the plain text and one from this click. The press released off the chip
    // added none, because the chip had a handler then and kept it.
    EXPECT_EQ(host.pressesBelow, 2);
}

TEST_F(MentionRichTextTest, AHandlerMayReplaceTheTextItWasCalledFor) {
    Host host(u"[@Ann](person:p1)"_qs);
    // The handler runs while the view is still handling the click, and setText replaces the links
    // it was called for. The view therefore can't rely on its old tokens or chips once the handler
    // returns.
    host.view->setOnTap([&](const MentionToken&) { host.view->setText(u"gone"_qs); });
    QTest::mouseClick(host.view, Qt::LeftButton, {}, host.chipCentre(0));
    EXPECT_EQ(host.view->shownText(), u"gone"_qs);
}

TEST_F(MentionRichTextTest, RestingOnAChipOpensItsHoverCardAndLeavingItClosesIt) {
    Host host(u"ask [@Ann Lee](person:p1) now"_qs);
    OverlayHost* overlays = OverlayHost::of(&host);
    hover(host.view, host.chipCentre(0));
    // Entering the chip only starts the delay; the card must not exist yet.
    EXPECT_EQ(host.view->hoverCard(), nullptr);
    // Waits with the event loop running, since the delay can't elapse otherwise; 5000 ms is just
    // the limit before the test gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.view->hoverCard() != nullptr; }, 5000));
    EntityHoverCard* card = host.view->hoverCard();
    EXPECT_EQ(overlays->hoverCard(), card);
    EXPECT_EQ(card->entity().kind, u"person"_qs);
    EXPECT_EQ(card->entity().title, u"Ann Lee"_qs);
    // Placed for the chip in window coordinates: the chip is 100 px from the top, so the card sits above it.
    const QPointF cardAt = card->cardPosition(host.width());
    EXPECT_LT(cardAt.y(), 100);
    EXPECT_EQ(card->pos(), card->widgetPosition(host.width()));

    hover(host.view, host.plainPoint());
    EXPECT_EQ(host.view->hoverCard(), nullptr);
    // The view forgets the card at once, but the widget is destroyed by a deferred delete. The
    // test never returns to the main event loop, so the delete has to be flushed before the
    // overlay is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(overlays->hoverCard(), nullptr);
}

TEST_F(MentionRichTextTest, LeavingBeforeTheDelayOpensNoCard) {
    Host host(u"[@Ann](person:p1) and more"_qs);
    hover(host.view, host.chipCentre(0));
    hover(host.view, host.plainPoint());
    // Waits 100 ms beyond the delay, so a card whose opening was not cancelled would have shown up
    // by now.
    QTest::qWait(MentionRichText::kHoverDelayMs + 100);
    EXPECT_EQ(host.view->hoverCard(), nullptr);
    EXPECT_EQ(OverlayHost::of(&host)->hoverCard(), nullptr);
}

TEST_F(MentionRichTextTest, AWheelStepClosesTheCardAndIsLeftForTheListToScroll) {
    Host host(u"[@Ann](person:p1) and more"_qs);
    hover(host.view, host.chipCentre(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.view->hoverCard() != nullptr; }, 5000));
    const QPointF at = host.chipCentre(0);
    // An angle delta of -120 is one wheel notch towards the user, 15 degrees in Qt's units of an
    // eighth.
    QWheelEvent wheel(at, host.view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(host.view, &wheel);
    EXPECT_EQ(host.view->hoverCard(), nullptr);
    // Scrolling would move the text from under the pointer, so the hover ends together with the
    // card.
    EXPECT_EQ(host.view->hoveredChip(), -1);
    EXPECT_FALSE(wheel.isAccepted()); // a real wheel event then goes on to the scrolling list
}

TEST_F(MentionRichTextTest, TheCardGoesWithItsText) {
    auto host = std::make_unique<Host>(u"[@Ann](person:p1) and more"_qs);
    OverlayHost* overlays = OverlayHost::of(host.get());
    hover(host->view, host->chipCentre(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->view->hoverCard() != nullptr; }, 5000));
    // A QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    const QPointer<EntityHoverCard> card = host->view->hoverCard();
    host->view->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(overlays->hoverCard(), nullptr);
}

} // namespace
} // namespace korvella
