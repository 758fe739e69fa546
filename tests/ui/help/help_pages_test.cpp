/*
 * Checks the help center's list of guide cards and the page that shows one guide. Tests of real
 * content use helpGuides(), while rules that depend on the number of sections use small guides
 * from helpTestGuide. The pages get a recording navigator, and the guide pages also get manual
 * timers, so navigation is compared as text and the time after a copy is stepped by hand.
 */
#include "features/help/help_guides.h"
#include "features/help/help_pages.h"
#include "features/help/help_views.h"
#include "shared/components/theme/bundled_fonts.h"
#include "support/manual_timers.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Builds a guide with exactly `sections` sections, so a test can sit on either side of a count
// limit. The title is the slug in upper case, which keeps the two apart in a comparison.
Guide helpTestGuide(const char* slug, int sections) {
    Guide guide;
    guide.slug = QString::fromLatin1(slug);
    guide.icon = 0xE15A;
    guide.title = QString::fromLatin1(slug).toUpper();
    guide.subtitle = QStringLiteral("A guide");
    for (int i = 0; i < sections; ++i) {
        GuideSection section;
        section.title = QStringLiteral("Section ") + QString::number(i + 1);
        // The line break gives two paragraphs, and the second is long enough to wrap.
        section.intro = QStringLiteral("Some **bold** words.\nA second paragraph that is long enough to need several "
                                       "lines at the width of a narrow window, and then a little more.");
        guide.sections << section;
    }
    return guide;
}

// Finds the count labels by how their text ends, in the order findChildren returns them. Other
// text on a test page must therefore not end in "section" or "sections"; the subtitle "A guide"
// does not.
QStringList helpCountLabels(const QWidget& page) {
    QStringList out;
    for (auto* label : page.findChildren<GuideTextLabel*>()) {
        if (label->text().endsWith(QLatin1String("section")) || label->text().endsWith(QLatin1String("sections")))
            out << label->text();
    }
    return out;
}

TEST(HelpCenter, TheFeaturedGuideComesFirstThenGuidesThenTheOthersInOrder) {
    test::RecordingNavigator navigator;
    HelpCenterPage page(helpGuides(), &navigator);
    page.resize(900, 800);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.cardSlugs(),
              (QStringList{"productivity-system", "tasks", "projects-and-areas", "goals", "habits", "notes", "calendar",
                           "people-and-organizations", "tags-and-connections", "ai-assistant", "mcp-server"}));
    EXPECT_TRUE(page.showsGuidesLabel());
    // A card's object name is "guideCard_" followed by its slug.
    auto* card = page.findChild<QWidget*>(QStringLiteral("guideCard_tasks"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(navigator.went, QStringList{"push /settings/help/tasks"});
}

TEST(HelpCenter, WithoutAFeaturedGuideThereIsNoGuidesLabelAndOneSectionIsSingular) {
    test::RecordingNavigator navigator;
    HelpCenterPage page({helpTestGuide("one", 1), helpTestGuide("two", 2)}, &navigator);
    page.show();
    EXPECT_FALSE(page.showsGuidesLabel());
    EXPECT_EQ(page.cardSlugs(), (QStringList{"one", "two"}));
    // The guides have one and two sections, the smallest pair that shows both the singular and the
    // plural form.
    EXPECT_EQ(helpCountLabels(page), (QStringList{"1 section", "2 sections"}));
}

class GuidePageTest : public ::testing::Test {
protected:
    // Texts are measured in the bundled fonts, as the application measures them.
    void SetUp() override { ASSERT_TRUE(registerBundledFonts()); }
    test::RecordingNavigator navigator;
    ManualTimers timers;
};

TEST_F(GuidePageTest, ASlugOpensItsGuideExactlyAndAnyOtherShowsGuideNotFound) {
    GuidePage tasks(helpGuides(), QStringLiteral("tasks"), &navigator, timers);
    EXPECT_TRUE(tasks.found());
    EXPECT_EQ(tasks.appBarTitle(), QStringLiteral("Tasks"));
    ASSERT_EQ(tasks.tableOfContents().size(), 11);
    EXPECT_EQ(tasks.tableOfContents().first(), QStringLiteral("Start Here"));

    // Differs from the slug above only in its capital letter: the lookup is case-sensitive, and a
    // miss gives the general title "Guide" with a message in place of content.
    GuidePage missing(helpGuides(), QStringLiteral("Tasks"), &navigator, timers);
    EXPECT_FALSE(missing.found());
    EXPECT_EQ(missing.appBarTitle(), QStringLiteral("Guide"));
    auto* text = missing.findChild<QLabel*>(QStringLiteral("guideNotFound"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Guide not found."));

    // Two and three sections lie on either side of the limit: with two the table of contents is
    // empty, with three it lists all three.
    GuidePage two({helpTestGuide("two", 2)}, QStringLiteral("two"), &navigator, timers);
    EXPECT_TRUE(two.tableOfContents().isEmpty()) << "two sections need no table of contents";
    GuidePage three({helpTestGuide("three", 3)}, QStringLiteral("three"), &navigator, timers);
    EXPECT_EQ(three.tableOfContents().size(), 3);
}

TEST_F(GuidePageTest, BackToTopShowsOnlyPastFourHundredPixels) {
    GuidePage page(helpGuides(), QStringLiteral("tasks"), &navigator, timers);
    page.resize(700, 600);
    page.show();
    QApplication::processEvents();
    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    // A scroll bar clamps values to its maximum. On a page too short to scroll this far,
    // setValue(401) would stop earlier and the check below would fail for the wrong reason.
    ASSERT_GT(bar->maximum(), 500);
    // The limit itself does not count as past it: 400 keeps the button hidden and 401 shows it.
    bar->setValue(400);
    EXPECT_FALSE(page.backToTopShown());
    bar->setValue(401);
    EXPECT_TRUE(page.backToTopShown());
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("guideBackToTop"))->isVisible());
    bar->setValue(10);
    // No events are processed and no timer is advanced after the scroll, so the button has to hide
    // within setValue itself.
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("guideBackToTop"))->isVisible()) << "gone at once";
}

TEST_F(GuidePageTest, SectionsTakeTheHeightTheirTextNeeds) {
    GuidePage page(helpGuides(), QStringLiteral("tasks"), &navigator, timers);
    page.resize(600, 700);
    page.show();
    QApplication::processEvents();
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // Picks widgets that work out their own height from their width. Those with a layout are
        // skipped, as their height comes from their children, and so are hidden ones, which need
        // not have been given a size.
        if (w->hasHeightForWidth() && !w->layout() && w->isVisibleTo(&page)) {
            // Compares at the width the widget really got; anything lower would cut off its last
            // lines of text. The class and accessible name in the message tell which widget it
            // was.
            EXPECT_GE(w->height(), w->heightForWidth(w->width()))
                << w->metaObject()->className() << " " << w->accessibleName().toStdString();
        }
    }
}

TEST_F(GuidePageTest, CopyShowsCopiedForTwoSecondsFromTheFirstPress) {
    GuidePage page(helpGuides(), QStringLiteral("mcp-server"), &navigator, timers);
    page.show();
    auto* block = page.findChild<GuideCodeBlockView*>();
    ASSERT_TRUE(block);
    block->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), block->code());
    EXPECT_TRUE(block->copied());
    // The second press comes at 1500 ms and must not restart the period. The next 500 ms reach
    // 2000 ms, where the state ends; a restarted period would have lasted until 3500 ms.
    timers.advance(std::chrono::milliseconds(1500));
    block->copy();
    EXPECT_TRUE(block->copied());
    timers.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(block->copied()) << "2 seconds after the first press";
    // Goes past 3500 ms, to show that the second press left nothing behind that changes the state
    // later.
    timers.advance(std::chrono::seconds(3));
    EXPECT_FALSE(block->copied());
}

TEST_F(GuidePageTest, LeavingThePageWhileCopiedChangesNothingLater) {
    {
        // The inner scope destroys the page while the copied state is still running. The timers
        // belong to the fixture and live on, so a callback left in them would run against a
        // deleted block.
        GuidePage page(helpGuides(), QStringLiteral("mcp-server"), &navigator, timers);
        page.findChild<GuideCodeBlockView*>()->copy();
    }
    timers.advance(std::chrono::seconds(3));
    // Checked in addition to surviving the advance: no timer may remain registered once the page
    // is gone.
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(GuideViews, ACalloutWithoutAKindIsATip) {
    GuideSection section;
    section.callout = QStringLiteral("Look **here**");
    // The section sets callout text but no kind, so the kind passed here is the fallback from
    // shownCalloutKind, seen through the accessible name.
    GuideCalloutBox box(*section.callout, section.shownCalloutKind());
    EXPECT_EQ(box.accessibleName(), QStringLiteral("Tip"));
    GuideMarkupText text(QStringLiteral("**Inbox**"), GuideMarkupText::Size::intro, GuideTextColor::primary);
    text.resize(400, 100);
    // The asterisks are markup and do not appear in the shown text.
    EXPECT_EQ(text.shownText(), QStringLiteral("Inbox"));
}

} // namespace
} // namespace korvella
