/*
 * Drives the Looking Back bar and its bottom sheet against a rig whose repository records its
 * calls and can hold or fail them. The bar tests go from its line of text through the first-run
 * highlight, the entrance and seen tracking to the tap that opens the sheet; the sheet tests cover
 * its rows, hiding, the way to the history and rating. Bar and sheet both read today's memory, so
 * the tests load it before building a widget, or hold it to see it arrive late. When that memory
 * goes, the bar folds to nothing and the sheet closes. Answers come through the event loop, so
 * checks follow settleLookingBack() or pumpUntil().
 */
#include "core/network/api_error.h"
#include "features/memories/looking_back_bar.h"
#include "features/memories/looking_back_sheet.h"
#include "features/memories/memory_card_elements.h"
#include "features/memories/memory_feedback_control.h"
#include "shared/components/layout/visibility_watcher.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/utils/motion_settings.h"
#include "support/looking_back_view_rig.h"
#include "support/manual_frame_time.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Handling one event can post another, so a single pass may leave work behind; three passes cover
// the short chains here. It does not wait for timers that are still running, which is why closings
// that take time use pumpUntil(). Pass 1 to check what happens right away.
void settleLookingBack(int rounds = 3) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

// Animations off for one test, back on at its end.
struct LookingBackStillMotion {
    // The setting lives in a shared instance, so it reaches each widget built while this object
    // lives. Declare it before the widget under test. The destructor sets the value to false
    // whatever it was before, so two of these must not be nested.
    LookingBackStillMotion() { MotionSettings::instance().setDisableAnimations(true); }
    ~LookingBackStillMotion() { MotionSettings::instance().setDisableAnimations(false); }
};

TEST(LookingBackBar, ReadsTheHeadlineAndTheHerosTitleWhenItHasOne) {
    struct Case {
        const char* title;
        const char* line;
    };
    // The title is trimmed before it is judged: "  Morning pages \n" reads like the clean title,
    // and "   " trims to nothing, which drops the separator along with the title.
    const Case cases[] = {
        {"Morning pages", "A year of morning pages  ·  Morning pages"},
        {"  Morning pages \n", "A year of morning pages  ·  Morning pages"},
        {"", "A year of morning pages"},
        {"   ", "A year of morning pages"},
    };
    for (const Case& c : cases) {
        Memory memory = test::sampleMemory();
        memory = memory.copyWith({.hero = memory.hero().copyWith({.title = QString::fromUtf8(c.title)})});
        EXPECT_EQ(LookingBackBar::lineText(memory), QString::fromUtf8(c.line)) << c.title;
    }
}

TEST(LookingBackBar, TheFirstBarWithAMemoryIsHighlightedAndMarksTheFirstRunDone) {
    test::LookingBackViewRig rig;
    rig.loadToday();
    {
        // The inner scope destroys the first bar before the second is built, so the two share
        // nothing but the rig and its store.
        LookingBackBar bar(rig.container, &rig.navigator, &rig.window);
        EXPECT_TRUE(bar.firstRun());
        EXPECT_EQ(bar.leadingIcon(), char32_t(61097));
        settleLookingBack();
        EXPECT_EQ(rig.store->getBool(QString::fromLatin1(kLookingBackFirstRunDoneKey)), true);
        EXPECT_TRUE(bar.firstRun()) << "the highlight stays for this bar's life";
    }
    // Built after the flag was stored, so it starts as an ordinary bar with the other leading
    // icon.
    LookingBackBar next(rig.container, &rig.navigator, &rig.window);
    EXPECT_FALSE(next.firstRun());
    EXPECT_EQ(next.leadingIcon(), char32_t(63471));
}

TEST(LookingBackBar, ABarWithoutAMemoryTakesNoRoomAndWritesNothing) {
    test::LookingBackViewRig rig;
    // The load itself succeeds; its answer is that there is no memory today.
    rig.repository->today = std::nullopt;
    rig.loadToday();
    LookingBackBar bar(rig.container, &rig.navigator, &rig.window);
    settleLookingBack();
    // Only a bar with a memory uses up the first run, so the highlight is still due for a later
    // bar.
    EXPECT_TRUE(bar.firstRun());
    EXPECT_FALSE(bar.memory());
    EXPECT_EQ(bar.heightForWidth(400), 0);
    EXPECT_EQ(bar.open(), nullptr);
    // Asks for the key itself, since a stored false would also count as a write.
    EXPECT_FALSE(rig.store->contains(QString::fromLatin1(kLookingBackFirstRunDoneKey)));
}

TEST(LookingBackBar, WithAnimationsOffItShowsAtOnceInPlace) {
    LookingBackStillMotion still;
    test::LookingBackViewRig rig;
    rig.loadToday();
    LookingBackBar bar(rig.container, &rig.navigator, &rig.window);
    // The bar has been neither placed nor shown at this point, so the finished entrance comes from
    // its construction alone.
    EXPECT_TRUE(bar.entranceStarted());
    EXPECT_DOUBLE_EQ(bar.entranceProgress(), 1.0);
}

// Frame time moves only through advance() here, so the entrance can be checked halfway without
// depending on the speed of the machine.
class LookingBackBarEntrance : public testing::ManualFrameTime {};

TEST_F(LookingBackBarEntrance, PlaysOnceWhenPlacedSoALateMemoryShowsWithoutAFade) {
    test::LookingBackViewRig rig;
    // The answer for today's memory now waits until held.resolve(), which lets the whole entrance
    // pass with an empty bar.
    rig.repository->hold = true;
    auto keep = rig.container.listen(todayMemoryProvider, [](const auto&) {});
    auto* bar = new LookingBackBar(rig.container, &rig.navigator, &rig.window);
    bar->setGeometry(0, 0, 400, 44);
    bar->show();
    EXPECT_TRUE(bar->entranceStarted()) << "the entrance starts when the bar is placed, memory or not";
    EXPECT_FALSE(bar->memory());
    // 150 falls inside the entrance and 150 + 200 = 350 lies past its end, so the first check sees
    // a value between 0 and 1 and the second sees exactly 1.
    advance(150);
    EXPECT_GT(bar->entranceProgress(), 0.0);
    EXPECT_LT(bar->entranceProgress(), 1.0);
    advance(200);
    EXPECT_DOUBLE_EQ(bar->entranceProgress(), 1.0);

    // The memory arrives only after the entrance is over. A bar that started its entrance again on
    // arrival would fall below 1.0 here, as no frame time passes any more.
    rig.repository->held.resolve();
    ASSERT_TRUE(test::pumpUntil([&] { return bar->memory().has_value(); }));
    EXPECT_DOUBLE_EQ(bar->entranceProgress(), 1.0) << "shown fully opaque and in place at once";
    EXPECT_EQ(bar->heightForWidth(400), 44);
}

TEST(LookingBackBar, MoreThanHalfOnScreenMarksTheMemorySeenOnce) {
    test::LookingBackViewRig rig;
    rig.loadToday();
    auto* area = new QScrollArea(&rig.window);
    area->setGeometry(0, 0, 400, 200);
    // Without a frame and scroll bars the viewport is exactly 400 x 200, which the pixel sums
    // below rely on.
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->resize(400, 1000);
    auto* bar = new LookingBackBar(rig.container, &rig.navigator, content);
    // The bar covers content rows 300 to 343. At scroll offset v the viewport ends at v + 200, so
    // v - 100 pixels of the bar show, from 0 up to its full 44.
    bar->setGeometry(0, 300, 400, 44);
    area->setWidget(content);
    area->show();
    settleLookingBack();
    EXPECT_FALSE(rig.repository->calls.contains(QStringLiteral("seen m1")));

    // 22 of 44 pixels: half, not more.
    area->verticalScrollBar()->setValue(300 + 22 - 200);
    settleLookingBack();
    EXPECT_DOUBLE_EQ(bar->watcher()->visibleFraction(), 0.5);
    EXPECT_FALSE(rig.repository->calls.contains(QStringLiteral("seen m1")));

    // Offset 123 shows 23 of 44 pixels, about 0.52, the first whole pixel past the half.
    area->verticalScrollBar()->setValue(300 + 23 - 200);
    settleLookingBack();
    EXPECT_GT(bar->watcher()->visibleFraction(), 0.5);
    EXPECT_EQ(rig.repository->calls.count(QStringLiteral("seen m1")), 1);

    // Out of view and back in: at offset 250 the viewport spans 250 to 450 and holds the whole
    // bar.
    area->verticalScrollBar()->setValue(0);
    settleLookingBack();
    area->verticalScrollBar()->setValue(250);
    settleLookingBack();
    EXPECT_DOUBLE_EQ(bar->watcher()->visibleFraction(), 1.0);
    EXPECT_EQ(rig.repository->calls.count(QStringLiteral("seen m1")), 1) << "scrolling in again sends nothing";
    EXPECT_EQ(bar->watcher()->key(), QStringLiteral("looking-back-bar-m1"));
}

TEST(LookingBackBar, ATapOpensTheSheetAndHidingTheMemoryRemovesBoth) {
    test::LookingBackViewRig rig;
    rig.loadToday();
    auto* bar = new LookingBackBar(rig.container, &rig.navigator, &rig.window);
    bar->setGeometry(0, 0, 400, 44);
    bar->show();
    QTest::mouseClick(bar->panel(), Qt::LeftButton);
    LookingBackSheet* sheet = rig.shown<LookingBackSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->memory()->id(), QStringLiteral("m1"));

    // Taken while the sheet is still on top. The QPointer turns null if closing deletes the
    // overlay, so the wait below accepts either a closed or a deleted one.
    QPointer<Overlay> overlay = rig.topOverlay();
    sheet->menu()->choose(0); // "Hide this"
    // A single round shows that the bar drops its memory without waiting for the sheet to finish
    // closing.
    settleLookingBack(1);
    EXPECT_FALSE(bar->memory()) << "the bar goes at once";
    EXPECT_EQ(bar->heightForWidth(400), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return !overlay || !overlay->isOpen(); }));
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("dismiss m1")));
    EXPECT_TRUE(rig.toastText().isEmpty()) << "hiding a memory says nothing";
}

// The sheet alone, opened as the bar opens it.
struct LookingBackSheetRig : test::LookingBackViewRig {
    // The repository gets its memory before loadToday(), and the sheet is built after it, so the
    // sheet starts with the memory in place. Pass another memory to change what it shows.
    explicit LookingBackSheetRig(std::optional<Memory> memory = test::sampleMemory()) {
        repository->today = std::move(memory);
        loadToday();
        overlay = showAppBottomSheet(&window, new LookingBackSheet(container, &navigator), 520);
        sheet = shown<LookingBackSheet>();
    }
    // Picks the second menu entry, which only opens the question; nothing is sent until the dialog
    // gets its answer. Returns null when no dialog came up, so callers assert on it first.
    ChoiceDialog* askHideDate() {
        sheet->menu()->choose(1);
        return shown<ChoiceDialog>();
    }
    // A deleted overlay and a closed one both count as not open.
    bool sheetOpen() const { return overlay && overlay->isOpen(); }

    QPointer<Overlay> overlay;
    // Unlike `overlay`, this plain pointer is not cleared when the sheet is deleted, so don't use
    // it once the sheet has closed.
    LookingBackSheet* sheet = nullptr;
};

TEST(LookingBackSheet, ShowsTheHeroThenEveryOtherItemAsEmphasizedRowsWithoutDates) {
    struct Case {
        int more;
        QStringList titles;
    };
    // The hero is a row of its own, ahead of the others: no further items give one row, two give
    // three.
    const Case cases[] = {{0, {QStringLiteral("Morning pages")}},
                          {2, {QStringLiteral("Morning pages"), QStringLiteral("Item 0"), QStringLiteral("Item 1")}}};
    for (const Case& c : cases) {
        Memory memory = test::sampleMemory();
        QList<MemorySourceItem> more;
        for (int i = 0; i < c.more; ++i)
            more << test::memorySource(QStringLiteral("task"), QString::number(i), QStringLiteral("Item %1").arg(i));
        LookingBackSheetRig rig(memory.copyWith({.more = more}));
        ASSERT_NE(rig.sheet, nullptr);
        QStringList titles;
        for (QWidget* row : rig.sheet->sourceRows()) {
            auto* source = qobject_cast<MemorySourceRow*>(row);
            titles << source->item().title();
            EXPECT_EQ(source->titleText()->maxLines(), 2) << "emphasized";
            EXPECT_EQ(source->dateText(), nullptr);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(rig.sheet->findChild<MemoryCardHeader*>()->tierText(), QStringLiteral("ON THIS DAY · 1 YEAR AGO"));
    }
}

TEST(LookingBackSheet, ClosesItselfWhenTodaysMemoryGoes) {
    LookingBackSheetRig rig;
    ASSERT_TRUE(rig.sheetOpen());
    // Turning the setting off takes the memory away without any hide or dismiss call, so the sheet
    // has to notice the change by itself.
    rig.container.read(memoryEnabledProvider.notifier()).setState(false);
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.sheetOpen(); }));
}

TEST(LookingBackSheet, HidingTheDateAsksFirstThenTellsHowItWent) {
    struct Case {
        const char* localDate;
        bool fails;
        const char* question;
        const char* toast;
    };
    // "2026-03-05" reads as March 5 without its year. "03/05" does not parse as a date, so both
    // texts show it as it came. The third case repeats the first with a refused request, which
    // changes only the toast.
    const Case cases[] = {
        {"2026-03-05", false,
         "You won't see Looking Back around March 5 again — any year. You can undo this anytime in Settings → Looking "
         "Back.",
         "You won't see Looking Back around March 5 again. Undo it in Settings."},
        {"03/05", false,
         "You won't see Looking Back around 03/05 again — any year. You can undo this anytime in Settings → Looking "
         "Back.",
         "You won't see Looking Back around 03/05 again. Undo it in Settings."},
        {"2026-03-05", true,
         "You won't see Looking Back around March 5 again — any year. You can undo this anytime in Settings → Looking "
         "Back.",
         "Couldn't hide that date. Try again."},
    };
    for (const Case& c : cases) {
        LookingBackSheetRig rig(test::sampleMemory().copyWith({.localDate = QString::fromUtf8(c.localDate)}));
        if (c.fails)
            rig.repository->failures[QStringLiteral("hide")] =
                std::make_exception_ptr(ApiError(QStringLiteral("boom"), 500));
        ChoiceDialog* dialog = rig.askHideDate();
        ASSERT_NE(dialog, nullptr) << c.localDate;
        EXPECT_EQ(dialog->title(), QStringLiteral("Hide this date?"));
        EXPECT_EQ(dialog->text(), QString::fromUtf8(c.question));
        EXPECT_EQ(dialog->labels(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Hide date")}));
        // Joining the calls finds a hide request for any date, not just the expected one.
        EXPECT_FALSE(rig.repository->calls.join(' ').contains(QStringLiteral("hide"))) << "nothing before the answer";
        dialog->choose(QStringLiteral("hide"));
        settleLookingBack();
        EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("hide ") + QString::fromUtf8(c.localDate)));
        EXPECT_EQ(rig.toastText(), QString::fromUtf8(c.toast)) << c.localDate;
        // Hiding empties today's memory and a failure restores it, so a memory is present exactly
        // when the case fails.
        EXPECT_EQ(rig.today().currentMemory().has_value(), c.fails) << "a failure puts the memory back";
    }
}

TEST(LookingBackSheet, CancellingOrDismissingTheQuestionChangesNothing) {
    for (const bool dismiss : {false, true}) {
        LookingBackSheetRig rig;
        ChoiceDialog* dialog = rig.askHideDate();
        ASSERT_NE(dialog, nullptr);
        if (dismiss)
            rig.topOverlay()->dismiss();
        else
            dialog->choose(QStringLiteral("cancel"));
        settleLookingBack();
        EXPECT_TRUE(rig.sheetOpen());
        EXPECT_TRUE(rig.today().currentMemory().has_value());
        // The one call is the load from the rig's constructor; comparing the whole list rules out
        // any other request.
        EXPECT_EQ(rig.repository->calls, QStringList{QStringLiteral("today")});
        EXPECT_TRUE(rig.toastText().isEmpty());
    }
}

TEST(LookingBackSheet, AnAnswerAfterTheSheetWentShowsNoMessage) {
    LookingBackSheetRig rig;
    // Set after the rig has loaded today's memory, so only the hide request is held.
    rig.repository->hold = true;
    ChoiceDialog* dialog = rig.askHideDate();
    ASSERT_NE(dialog, nullptr);
    dialog->choose(QStringLiteral("hide"));
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.sheetOpen(); })) << "an emptied memory closes the sheet";
    // The request is already waiting, and it takes up this failure when it resumes, so the failure
    // has to be in place before resolve().
    rig.repository->failures[QStringLiteral("hide")] = std::make_exception_ptr(ApiError(QStringLiteral("boom"), 500));
    rig.repository->held.resolve();
    settleLookingBack();
    EXPECT_TRUE(rig.toastText().isEmpty());
    EXPECT_TRUE(rig.today().currentMemory().has_value()) << "the memory comes back on Today";
}

TEST(LookingBackSheet, PastMomentsClosesTheSheetBeforeTheHistoryOpens) {
    LookingBackSheetRig rig;
    QStringList order;
    // Notes where the navigator had been when the overlay finished. An empty rest after "closed
    // with " means nothing was pushed yet; the wrong order would read "closed with push
    // /memories".
    QObject::connect(rig.overlay, &Overlay::finished, &rig.window,
                     [&] { order << QStringLiteral("closed with ") + rig.navigator.went.join(','); });
    QTest::mouseClick(rig.sheet->footerButton(), Qt::LeftButton);
    EXPECT_EQ(order, QStringList{QStringLiteral("closed with ")});
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("push /memories")});
}

TEST(LookingBackSheet, OpeningAnItemKeepsTheSheetOpen) {
    LookingBackSheetRig rig;
    // value(0) gives null for an empty list instead of failing, so the assert below catches a
    // sheet without rows.
    auto* row = qobject_cast<MemorySourceRow*>(rig.sheet->sourceRows().value(0));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("push /notes/n1")});
    EXPECT_TRUE(rig.sheetOpen());
}

TEST(LookingBackSheet, ARatingChangesTheControlInPlace) {
    LookingBackSheetRig rig;
    MemoryFeedbackControl* control = rig.sheet->feedbackControl();
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control->helpfulButton(), Qt::LeftButton);
    settleLookingBack();
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("feedback m1")));
    // Compares the pointers: a sheet that built its content again after the rating would hold a
    // new control here.
    EXPECT_EQ(rig.sheet->feedbackControl(), control) << "the same control, its state kept";
    EXPECT_TRUE(control->helpfulButton()->isSelected());
    EXPECT_TRUE(rig.sheetOpen());
}

} // namespace
} // namespace korvella
