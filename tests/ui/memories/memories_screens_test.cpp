/*
 * Runs the history screen, the manage screen and the setting row on a rig whose repository serves
 * prepared pages, records calls and can hold or fail them by name. Each fixture opens its screen
 * and has helpers that read back the rows it lists. Pages, hidden dates and hidden items are set
 * before open(), because opening starts the first load. Removing, clearing and restoring change
 * the list at once, and a refused request puts the entries back with a toast. To keep a later
 * request waiting, set hold after open(); set before it, it holds the first load too.
 */
#include "features/memories/looking_back_setting_row.h"
#include "features/memories/memories_history_screen.h"
#include "features/memories/memories_manage_screen.h"
#include "features/memories/memory_feedback_control.h"
#include "features/memories/memory_history_card.h"
#include "features/memories/memory_screen_parts.h"
#include "features/scheduling/schedule_controls.h"
#include "shared/components/animation/frame_scheduler.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "support/memory_screens_rig.h"
#include "support/qt_printers.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::MemoryScreensRig;
using test::screenMemory;

// Builds memories m<first> up to m<first + count - 1>, so pages with overlapping ranges repeat the
// same ids. Dates run backwards through March 2026, padded to two digits: i = 0 gives 2026-03-28,
// i = 27 gives 2026-03-01, and i = 28 starts at the 28th again. Pass nullopt as `next` for a last
// page; `more` goes to each memory alike.
MemoryHistoryResponse historyPage(int first, int count, std::optional<QString> next, int more = 0) {
    QList<Memory> memories;
    for (int i = first; i < first + count; ++i)
        memories << screenMemory(QStringLiteral("m%1").arg(i),
                                 QStringLiteral("2026-03-%1").arg(28 - i % 28, 2, 10, QLatin1Char('0')), more);
    return MemoryHistoryResponse({.memories = memories, .nextCursor = std::move(next)});
}

class HistoryScreenTest : public ::testing::Test {
protected:
    // The other helpers read `screen`, so call this first. A lower window makes the list long
    // enough to scroll, which the paging tests need.
    MemoriesHistoryScreen* open(QSize size = QSize(720, 900)) {
        screen = rig.open<MemoriesHistoryScreen>(
            [this](QWidget* window) { return new MemoriesHistoryScreen(rig.container, &rig.navigator, window); }, size);
        return screen;
    }
    // Keys of all rows in list order, with the heading, the month dividers and the footer
    // included.
    QStringList rowKeys() const {
        QStringList keys;
        for (const MemoriesHistoryListRow& row : screen->model()->items())
            keys << row.key;
        return keys;
    }
    // Memories only: the other kinds of row are left out, so the size is the number of memories
    // listed.
    QStringList listedIds() const {
        QStringList ids;
        for (const MemoriesHistoryListRow& row : screen->model()->items())
            if (row.kind == MemoriesHistoryListRow::Kind::entry)
                ids << row.timeline.memory->id();
        return ids;
    }
    // filter() matches part of a string, so the first page's request and later ones such as
    // "history 1" both count.
    int historyRequests() const { return int(rig.repository->calls.filter(QStringLiteral("history")).size()); }
    // Scrolls to `fromEnd` pixels before the end, measured again until the rows near it are bound.
    void scrollBeforeEnd(int fromEnd) {
        VirtualListView* list = screen->list();
        // The end of the list can move as rows near it are bound and measured, so one jump may
        // miss. Each round aims again at the current maximum, at most 30 times, and the assert
        // reports a list that never came to rest. That assert leaves only this helper, not the
        // test that called it.
        for (int i = 0;
             i < 30 && int(std::lround(list->scrollOffset())) != list->verticalScrollBar()->maximum() - fromEnd; ++i) {
            list->scrollTo(list->verticalScrollBar()->maximum() - fromEnd);
            rig.settle(2);
        }
        ASSERT_EQ(int(std::lround(list->scrollOffset())), list->verticalScrollBar()->maximum() - fromEnd);
    }
    // Scrolls the row into view first, since a virtual list has widgets only for rows around the
    // viewport. The result is null if there is no entry widget for the row, so callers assert on
    // it; ask again after the list has changed or scrolled, because the row may have another
    // widget by then.
    HistoryTimelineEntry* entryOf(const QString& id) {
        const int row = screen->model()->indexOfKey(id);
        screen->list()->ensureVisible(row);
        rig.settle(2);
        return qobject_cast<HistoryTimelineEntry*>(screen->list()->widgetForRow(row));
    }

    MemoryScreensRig rig;
    MemoriesHistoryScreen* screen = nullptr;
};

TEST_F(HistoryScreenTest, ShowsTheTimelineWithItsDividersAndFooter) {
    rig.repository->pages = {
        MemoryHistoryResponse({.memories = {screenMemory("a", "2026-03-20"), screenMemory("b", "2026-03-02"),
                                            screenMemory("c", "2026-02-14"), screenMemory("d", "nowhen")}})};
    open();
    ASSERT_EQ(screen->bodyState(), MemoriesHistoryScreen::BodyState::list);
    // A divider's key holds the year, the month and the id of the first memory below it. "nowhen"
    // has no month, so d follows c without a divider of its own.
    EXPECT_EQ(rowKeys(), (QStringList{"heading:", "month:2026-3:a", "a", "b", "month:2026-2:c", "c", "d", "footer:"}));
    auto* divider = qobject_cast<HistoryMonthDivider*>(screen->list()->widgetForRow(1));
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->text(), QStringLiteral("MARCH 2026"));
    EXPECT_TRUE(divider->first());
    HistoryTimelineEntry* last = entryOf(QStringLiteral("d"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->dateText(), QStringLiteral("nowhen")) << "a date that does not parse shows as sent";
    EXPECT_TRUE(last->last());
    // QRect::bottom() is the last pixel row inside the rectangle, so + 1 gives its edge: a card at
    // y 0 that is 100 high has bottom() 99 and ends at 100.
    EXPECT_EQ(last->railBottom(), last->card()->geometry().bottom() + 1) << "the rail stops at the last card";
    EXPECT_EQ(last->height(), last->card()->geometry().bottom() + 1) << "no space after the last card";
    HistoryTimelineEntry* inner = entryOf(QStringLiteral("b"));
    ASSERT_TRUE(inner);
    // Between cards the rail covers the whole entry, including the space after the card, so it
    // meets the rail of the next entry without a gap.
    EXPECT_EQ(inner->railBottom(), inner->height());
    EXPECT_EQ(inner->height() - inner->card()->geometry().bottom() - 1, HistoryTimelineEntry::spaceAfter);
    EXPECT_EQ(screen->list()->rowRect(screen->model()->indexOfKey(QStringLiteral("footer:"))).height(),
              MemoriesHistoryScreen::footerHeight);
    ASSERT_TRUE(screen->clearAllButton());
}

TEST_F(HistoryScreenTest, LoadsTheNextPageOnceTheListIsWithin400PixelsOfItsEnd) {
    // The pages hold m0 to m19 and m18 to m27. They share m18 and m19, so 20 + 10 - 2 = 28
    // memories are listed in the end.
    rig.repository->pages = {historyPage(0, 20, QStringLiteral("1")), historyPage(18, 10, std::nullopt)};
    open(QSize(720, 600));
    ASSERT_EQ(historyRequests(), 1);
    // Held only now, so the first page is already listed and the second stays pending until
    // release().
    rig.repository->hold = true;

    scrollBeforeEnd(401);
    EXPECT_EQ(historyRequests(), 1) << "401 pixels before the end is not near enough";
    // The limit itself counts as near: 401 pixels ask for nothing, 400 send the request.
    scrollBeforeEnd(400);
    ASSERT_EQ(historyRequests(), 2);
    EXPECT_EQ(rig.repository->calls.last(), QStringLiteral("history 1"));
    rig.settle();
    const MemoriesHistoryListRow& footer = screen->model()->items().last();
    EXPECT_TRUE(footer.loadingMore) << "the footer spins while the page loads";

    // Scrolling on while the page loads asks for nothing more.
    screen->list()->scrollTo(screen->list()->verticalScrollBar()->maximum());
    rig.settle();
    EXPECT_EQ(historyRequests(), 2);

    ASSERT_TRUE(rig.repository->release(QStringLiteral("history 1")));
    rig.settle();
    const QStringList ids = listedIds();
    ASSERT_EQ(ids.size(), 28) << "the two memories the second page repeats are listed once";
    EXPECT_EQ(ids.last(), QStringLiteral("m27"));
    EXPECT_FALSE(screen->model()->items().last().loadingMore);
    // Back to the end of the longer list. The position would ask for a page again, but the second
    // page came without a cursor.
    screen->list()->scrollTo(screen->list()->verticalScrollBar()->maximum());
    rig.settle();
    EXPECT_EQ(historyRequests(), 2) << "the last page has no cursor";
}

TEST_F(HistoryScreenTest, AFirstPageShorterThanTheWindowLoadsNoMore) {
    // The first page does have a cursor, so a lack of further pages can't be what stops the
    // loading.
    rig.repository->pages = {historyPage(0, 1, QStringLiteral("1")), historyPage(1, 3, std::nullopt)};
    open(QSize(720, 1200));
    // One card does not fill a window 1200 high, so there is nothing to scroll and this call moves
    // nothing.
    screen->list()->scrollTo(1000);
    rig.settle();
    EXPECT_EQ(historyRequests(), 1) << "paging follows scrolling only";
}

TEST_F(HistoryScreenTest, AFailedPageEndsPagingQuietly) {
    rig.repository->pages = {historyPage(0, 20, QStringLiteral("1")), historyPage(20, 5, std::nullopt)};
    // Only the request with cursor "1" fails; the first page still loads and fills the list.
    rig.repository->failWith(QStringLiteral("history 1"));
    open(QSize(720, 600));
    scrollBeforeEnd(0);
    rig.settle();
    // The failed request is counted too: one for the first page, one for the second.
    EXPECT_EQ(historyRequests(), 2);
    EXPECT_EQ(listedIds().size(), 20);
    EXPECT_FALSE(rig.toast());
    // Leaves the end and comes back, which would send the request again if the failure had not
    // ended paging.
    screen->list()->scrollTo(0);
    rig.settle();
    scrollBeforeEnd(0);
    EXPECT_EQ(historyRequests(), 2) << "no further page after a failure";
}

TEST_F(HistoryScreenTest, ClearAllAsksThenPutsTheListBackWhenRefused) {
    // The page carries a cursor so that the test can tell whether a refused clear restores that as
    // well as the memories.
    rig.repository->pages = {historyPage(0, 3, QStringLiteral("1"))};
    rig.repository->failWith(QStringLiteral("clear"));
    open();
    ASSERT_TRUE(screen->clearAllButton());
    screen->askClearAll();
    rig.settle();
    auto* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Clear Looking Back?"));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Clear all"}));
    // Answers go by the choice's value, "clear", not by its label, "Clear all".
    dialog->choose(QStringLiteral("clear"));
    rig.settle();
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("clear")));
    EXPECT_EQ(listedIds(), (QStringList{"m0", "m1", "m2"}));
    // Without the cursor the restored list would look complete but could not load its next page.
    EXPECT_EQ(rig.container.read(memoriesHistoryProvider).valuePtr()->nextCursor(), QStringLiteral("1"));
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't clear that just now. Try again."));
}

TEST_F(HistoryScreenTest, CancellingClearAllSendsNothing) {
    rig.repository->pages = {historyPage(0, 2, std::nullopt)};
    open();
    screen->askClearAll();
    rig.settle();
    auto* dialog = rig.window->findChild<ChoiceDialog*>();
    ASSERT_TRUE(dialog);
    dialog->choose(QStringLiteral("cancel"));
    rig.settle();
    // contains() on the list looks for the exact call "clear", which is how the repository records
    // that request.
    EXPECT_FALSE(rig.repository->calls.contains(QStringLiteral("clear")));
    EXPECT_EQ(listedIds().size(), 2);
}

TEST_F(HistoryScreenTest, ARefusedRemovalPutsTheLastCardBackAtTheEndAndSaysSo) {
    rig.repository->pages = {historyPage(0, 3, std::nullopt)};
    rig.repository->failWith(QStringLiteral("delete"));
    open();
    // m2 is the last of the three, so putting it back at the end gives the first order again.
    HistoryTimelineEntry* entry = entryOf(QStringLiteral("m2"));
    ASSERT_TRUE(entry);
    entry->card()->removeFromHistory();
    rig.settle();
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("delete m2")));
    EXPECT_EQ(listedIds(), (QStringList{"m0", "m1", "m2"}));
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't remove that. Try again."));
}

TEST_F(HistoryScreenTest, EmptyAndFailedLoadsHaveNoClearAll) {
    // Fails the first page's request, which leaves the screen nothing to list.
    rig.repository->failWith(QStringLiteral("history"));
    open();
    EXPECT_EQ(screen->bodyState(), MemoriesHistoryScreen::BodyState::error);
    EXPECT_FALSE(screen->clearAllButton());

    // With the failure gone and still no pages set, the repository answers with no memories, so
    // the same screen goes from its error to its empty view.
    rig.repository->failures.clear();
    screen->refresh();
    rig.settle();
    EXPECT_EQ(screen->bodyState(), MemoriesHistoryScreen::BodyState::empty);
    EXPECT_FALSE(screen->clearAllButton());

    // One memory is enough to bring the list, and Clear all with it.
    rig.repository->pages = {historyPage(0, 1, std::nullopt)};
    screen->refresh();
    rig.settle();
    EXPECT_EQ(screen->bodyState(), MemoriesHistoryScreen::BodyState::list);
    EXPECT_TRUE(screen->clearAllButton());
}

TEST_F(HistoryScreenTest, TheDaysFurtherItemsOpenBehindTheirToggle) {
    rig.repository->pages = {
        MemoryHistoryResponse({.memories = {screenMemory("a", "2026-03-20", 2), screenMemory("b", "2026-03-02", 0)}})};
    open();
    // Switched on after the screen has opened, so only the toggle's animation runs on manual time.
    // The scheduler is shared by the whole process, hence the switch back at the end of the test.
    FrameScheduler::instance().setManualTime(true);
    HistoryTimelineEntry* plain = entryOf(QStringLiteral("b"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->card()->toggle()) << "a card without further items has no toggle";

    HistoryTimelineEntry* entry = entryOf(QStringLiteral("a"));
    ASSERT_TRUE(entry);
    MoreFromThisDayToggle* toggle = entry->card()->toggle();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("More from this day (2)"));
    // Closed, the area asks for no height although it has two items to show.
    EXPECT_EQ(entry->card()->moreArea()->heightForWidth(400), 0);
    // Kept to show that the entry grows when opened and returns to exactly this height when
    // closed.
    const int closed = entry->height();
    toggle->toggle();
    rig.settle();
    // 100 of the 200 ms, so the area is partly open.
    FrameScheduler::instance().advance(std::chrono::milliseconds(100));
    rig.settle();
    const double halfway = entry->card()->moreArea()->openness();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1) << "the area opens over 200 ms";
    // A further 150 ms make 250 in all, past the end of the opening, so the text, the turn and the
    // height below are the final ones.
    FrameScheduler::instance().advance(std::chrono::milliseconds(150));
    rig.settle();
    EXPECT_EQ(toggle->text(), QStringLiteral("Show less"));
    EXPECT_DOUBLE_EQ(toggle->turn(), -0.5);
    EXPECT_GT(entry->height(), closed) << "the list measured the opened card again";
    toggle->toggle();
    // 250 ms in one step is longer than the whole closing.
    FrameScheduler::instance().advance(std::chrono::milliseconds(250));
    rig.settle();
    EXPECT_EQ(entry->height(), closed);
    FrameScheduler::instance().setManualTime(false);
}

TEST_F(HistoryScreenTest, ARefusedRatingIsPutBackAndSaidOnTheCard) {
    rig.repository->pages = {historyPage(0, 2, std::nullopt)};
    rig.repository->failWith(QStringLiteral("feedback"));
    open();
    HistoryTimelineEntry* entry = entryOf(QStringLiteral("m0"));
    ASSERT_TRUE(entry);
    FeedbackToggleButton* helpful = entry->card()->feedbackControl()->helpfulButton();
    QTest::mouseClick(helpful, Qt::LeftButton, {}, helpful->rect().center());
    rig.settle();
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("feedback m0")));
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't save that. Try again."));
    // The rating has to be gone from the provider as well as from the button; either alone would
    // leave the list and the card telling different things.
    EXPECT_FALSE(rig.container.read(memoriesHistoryProvider).valuePtr()->items().first().feedback());
    // Looked up again instead of trusting the earlier pointer, because putting the rating back may
    // have changed the row's widget.
    entry = entryOf(QStringLiteral("m0"));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->card()->feedbackControl()->helpfulButton()->isSelected());
    // The button has to take clicks again after the failure, or the user could not try once more.
    EXPECT_TRUE(entry->card()->feedbackControl()->helpfulButton()->isEnabled());
}

TEST_F(HistoryScreenTest, AnAcceptedRatingShowsOnTheSameCard) {
    rig.repository->pages = {historyPage(0, 2, std::nullopt)};
    open();
    HistoryTimelineEntry* entry = entryOf(QStringLiteral("m1"));
    ASSERT_TRUE(entry);
    // Kept from before the click to compare with the card's control afterwards.
    MemoryFeedbackControl* control = entry->card()->feedbackControl();
    FeedbackToggleButton* helpful = control->helpfulButton();
    QTest::mouseClick(helpful, Qt::LeftButton, {}, helpful->rect().center());
    rig.settle();
    EXPECT_FALSE(rig.toast());
    EXPECT_EQ(entry->card()->feedbackControl(), control) << "a new rating does not build the card again";
    EXPECT_TRUE(control->helpfulButton()->isSelected());
}

TEST(LookingBackSettingRowTest, TheSwitchFollowsTheSetting) {
    MemoryScreensRig rig;
    LookingBackSettingRow* row = rig.open<LookingBackSettingRow>(
        [&rig](QWidget* window) { return new LookingBackSettingRow(rig.container, window); }, QSize(480, 120));
    EXPECT_TRUE(row->toggle()->isOn());
    // Changed through the provider and not by a click, so the switch can only turn by following
    // the setting.
    rig.container.read(memoryEnabledProvider.notifier()).setState(false);
    rig.settle();
    EXPECT_FALSE(row->toggle()->isOn());
}

class ManageScreenTest : public ::testing::Test {
protected:
    // Starts loading the hidden dates and the hidden items; the helpers below need `screen` to be
    // set.
    MemoriesManageScreen* open() {
        screen = rig.open<MemoriesManageScreen>(
            [this](QWidget* window) { return new MemoriesManageScreen(rig.container, &rig.navigator, window); });
        return screen;
    }
    // One string for each row, "title | subtitle", in the order the screen gives them, so a single
    // comparison covers text and order.
    QStringList shownRows() const {
        QStringList rows;
        for (HiddenItemRow* row : screen->rows())
            rows << row->title() + QStringLiteral(" | ") + row->subtitle();
        return rows;
    }
    QStringList headings() const {
        QStringList texts;
        // Headings of empty sections exist but are hidden, so they are skipped. isHidden() asks
        // about the heading itself, while isVisible() would also depend on its parents being
        // shown.
        for (MemorySectionHeading* w : screen->list()->widget()->findChildren<MemorySectionHeading*>())
            if (!w->isHidden())
                texts << w->accessibleName();
        return texts;
    }

    MemoryScreensRig rig;
    MemoriesManageScreen* screen = nullptr;
};

// A title of nullopt means the item came without one, which is not the same input as a blank
// title, though the screen shows both alike.
SuppressedItem hiddenItem(const char* type, const char* id, std::optional<QString> title) {
    return SuppressedItem(
        {.entityType = QString::fromLatin1(type), .entityId = QString::fromLatin1(id), .title = std::move(title)});
}

TEST_F(ManageScreenTest, ListsTheHiddenDatesThenTheHiddenItems) {
    rig.repository->hiddenDates = {HiddenDate({.month = 3, .day = 5}), HiddenDate({.month = 12, .day = 31})};
    // A blank title and a missing one both read "No longer available". The types note and goal get
    // a name of their own, while project has none and shows as it was sent.
    rig.repository->suppressions = {hiddenItem("note", "n1", QStringLiteral("Garden plans")),
                                    hiddenItem("goal", "g1", QStringLiteral("   ")),
                                    hiddenItem("project", "p1", std::nullopt)};
    open();
    ASSERT_EQ(screen->bodyState(), MemoriesManageScreen::BodyState::data);
    EXPECT_EQ(shownRows(),
              (QStringList{"March 5 | Hidden every year", "December 31 | Hidden every year", "Garden plans | Note",
                           "No longer available | Goal", "No longer available | project"}));
    EXPECT_EQ(headings(), (QStringList{"Hidden dates", "Hidden memories"}));
}

TEST_F(ManageScreenTest, OnlyHiddenItemsHaveNoDatesHeading) {
    rig.repository->suppressions = {hiddenItem("task", "t1", QStringLiteral("Book the venue"))};
    open();
    EXPECT_EQ(headings(), QStringList{"Hidden memories"});
    EXPECT_EQ(shownRows(), QStringList{"Book the venue | Task"});
}

TEST_F(ManageScreenTest, NothingHiddenShowsTheEmptyViewWithoutHeadings) {
    open();
    // Nothing hidden still counts as a finished load, so the state is data and the empty view is
    // part of it.
    EXPECT_EQ(screen->bodyState(), MemoriesManageScreen::BodyState::data);
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_TRUE(headings().isEmpty());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("memoriesManageEmpty")));
}

TEST_F(ManageScreenTest, RestoringADateSendsItsEveryYearKey) {
    rig.repository->hiddenDates = {HiddenDate({.month = 3, .day = 5})};
    open();
    DialogTextButton* restore = screen->rows().first()->restoreButton();
    QTest::mouseClick(restore, Qt::LeftButton, {}, restore->rect().center());
    rig.settle();
    // A hidden date has only a month and a day, so the key fills in the year 2000: month 3 and day
    // 5 become 2000-03-05. As a leap year it has a place for February 29 too.
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("unhide 2000-03-05")));
    EXPECT_TRUE(shownRows().isEmpty());
    EXPECT_FALSE(rig.toast());
}

TEST_F(ManageScreenTest, AFailedRestoreComesBackAtTheEndOfItsSectionAlone) {
    rig.repository->suppressions = {hiddenItem("note", "n1", QStringLiteral("First")),
                                    hiddenItem("note", "n2", QStringLiteral("Second")),
                                    hiddenItem("task", "t3", QStringLiteral("Third"))};
    open();
    // Set after open(), so the lists are loaded and only the two restores wait.
    rig.repository->hold = true;
    screen->restoreItem(screen->hiddenItems().at(0));
    // Index 0 again, but another item: the first restore has already taken First away, so this one
    // sends Second.
    screen->restoreItem(screen->hiddenItems().at(0));
    rig.settle();
    EXPECT_EQ(shownRows(), QStringList{"Third | Task"}) << "each restore takes its own row away at once";

    // The two answers differ on purpose, to show that a failure brings back its own item and
    // leaves the other restore alone.
    ASSERT_TRUE(rig.repository->failHeld(QStringLiteral("restore note n1")));
    ASSERT_TRUE(rig.repository->release(QStringLiteral("restore note n2")));
    rig.settle();
    // First comes back behind Third instead of in its old place, and Second stays gone.
    EXPECT_EQ(shownRows(), (QStringList{"Third | Task", "First | Note"}));
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't restore that item. Try again."));
}

TEST_F(ManageScreenTest, ADateOutsideTheCalendarIsNeverSent) {
    // There is no month 13, so the row falls back to the bare numbers, and no key can be made from
    // them for a request.
    rig.repository->hiddenDates = {HiddenDate({.month = 13, .day = 5})};
    open();
    EXPECT_EQ(shownRows(), QStringList{"13 5 | Hidden every year"});
    screen->restoreDate(screen->hiddenDates().first());
    rig.settle();
    // The date is turned down before any request, yet the user gets the same toast as for a
    // refused one and the row stays.
    EXPECT_FALSE(rig.repository->calls.filter(QStringLiteral("unhide")).size());
    EXPECT_EQ(shownRows(), QStringList{"13 5 | Hidden every year"});
    EXPECT_EQ(rig.toast(), QStringLiteral("Couldn't restore that date. Try again."));
}

TEST_F(ManageScreenTest, AFailedReloadShowsTheErrorAndRetryBringsTheListsBack) {
    rig.repository->hiddenDates = {HiddenDate({.month = 3, .day = 5})};
    open();
    // One of the two requests is enough to fail the load: the dates still arrive, but the screen
    // shows its error.
    rig.repository->failWith(QStringLiteral("suppressions"));
    rig.repository->hold = true;
    screen->load();
    EXPECT_EQ(screen->bodyState(), MemoriesManageScreen::BodyState::loading) << "a reload replaces the list";
    // A load waits for both answers, so each has to be released by its own name.
    ASSERT_TRUE(rig.repository->release(QStringLiteral("dates")));
    ASSERT_TRUE(rig.repository->release(QStringLiteral("suppressions")));
    rig.repository->hold = false;
    rig.settle();
    EXPECT_EQ(screen->bodyState(), MemoriesManageScreen::BodyState::error);
    EXPECT_EQ(screen->hiddenDates().size(), 1) << "the lists are kept";

    rig.repository->failures.clear();
    // A second date makes the new answer differ from the kept lists, so the rows below can only
    // come from the retry.
    rig.repository->hiddenDates.append(HiddenDate({.month = 4, .day = 1}));
    screen->load();
    rig.settle();
    EXPECT_EQ(screen->bodyState(), MemoriesManageScreen::BodyState::data);
    EXPECT_EQ(shownRows(), (QStringList{"March 5 | Hidden every year", "April 1 | Hidden every year"}));
}

TEST_F(ManageScreenTest, AnAnswerAfterTheScreenWentChangesNothing) {
    rig.repository->hiddenDates = {HiddenDate({.month = 3, .day = 5})};
    // Set before open() this time, so both requests of the first load are still waiting when the
    // screen goes.
    rig.repository->hold = true;
    open();
    // Deleting the window deletes the screen with it. Both pointers are cleared so that neither
    // the rig nor a helper uses them again.
    delete rig.window;
    rig.window = nullptr;
    screen = nullptr;
    // The answers arrive with no screen left to take them; the test passes if they touch nothing
    // and show no toast.
    ASSERT_TRUE(rig.repository->release(QStringLiteral("dates")));
    ASSERT_TRUE(rig.repository->release(QStringLiteral("suppressions")));
    rig.settle();
    EXPECT_FALSE(rig.toast());
}

} // namespace
} // namespace korvella
