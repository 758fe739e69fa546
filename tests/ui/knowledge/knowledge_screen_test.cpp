/*
 * Opens the knowledge screen in a window over a repository that the tests script, and checks what
 * the user would see: chips, cards, dialogs, toasts, the badge and the summary card. A test sets
 * up data, failures and held calls, opens the screen, acts on it, and settles so that pending work
 * is done before the widgets are read. A held call stays unanswered until it is released, which
 * makes loading states and late answers observable. Whatever the first load must meet has to be in
 * place before openScreen().
 */
#include "features/knowledge/knowledge_parts.h"
#include "features/knowledge/knowledge_review.h"
#include "features/knowledge/knowledge_screen.h"
#include "features/knowledge/profile_summary_card.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/search_field.h"
#include "support/knowledge_view_rig.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::knowledgeViewEntry;
using test::KnowledgeViewRig;
using Body = KnowledgeWhatIKnowTab::Body;

ApiError knowledgeScreenDown() {
    return ApiError(QStringLiteral("Service unavailable"), 503);
}

// Filter and search overlap here without being equal: "coffee" is in drink and cafe, the work
// category has job and cafe, and both together leave cafe alone. The tests expect lists in this
// order. The confidence 0.125 falls on half a percent and so shows the rounding.
QList<KnowledgeEntity> knowledgeScreenEntries() {
    return {
        knowledgeViewEntry(QStringLiteral("drink"), "preferences", QStringLiteral("Drinks"),
                           QStringLiteral("Has coffee at nine"), 0.81, 1),
        knowledgeViewEntry(QStringLiteral("job"), "work", QStringLiteral("Role"), QStringLiteral("Designer"), 0.125, 4),
        knowledgeViewEntry(QStringLiteral("cafe"), "work", QStringLiteral("Office"),
                           QStringLiteral("Runs the coffee machine"), 0.5, 2)};
}

// The assertion returns from this helper alone: a null widget is recorded as a fatal failure, but
// the calling test goes on with its next line. ASSERT_NE also requires the helper to return void.
void knowledgeClick(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

Overlay* knowledgeTop(KnowledgeViewRig& rig) {
    return OverlayHost::of(rig.window.get())->topOverlay();
}

// Matches the visible label exactly, case included, so the stored form "work" would not find the
// chip "Work". An unknown label gives null, which knowledgeClick() reports.
KnowledgeCategoryChip* knowledgeChip(KnowledgeScreen* screen, const QString& label) {
    for (KnowledgeCategoryChip* chip : screen->whatIKnow()->chips())
        if (chip->label() == label)
            return chip;
    return nullptr;
}

QStringList knowledgeSelectedChips(KnowledgeScreen* screen) {
    QStringList labels;
    for (KnowledgeCategoryChip* chip : screen->whatIKnow()->chips())
        if (chip->isSelected())
            labels << chip->label();
    return labels;
}

// The card shown for an entry id (the list binds only rows on screen; these lists are short).
KnowledgeEntryCard* knowledgeCard(KnowledgeScreen* screen, const QString& id) {
    VirtualListView* list = screen->whatIKnow()->list();
    // An id the model does not list gives a negative row and so a null card. A row widget of
    // another type becomes null through qobject_cast.
    const int row = screen->whatIKnow()->model()->indexOfKey(id);
    return row < 0 ? nullptr : qobject_cast<KnowledgeEntryCard*>(list->widgetForRow(row));
}

// Fills the repository and starts the rig but leaves the screen closed, so a test can still add
// patches, failures and holds between construction and openScreen().
struct KnowledgeScreenRig : KnowledgeViewRig {
    explicit KnowledgeScreenRig(QList<KnowledgeEntity> entries = knowledgeScreenEntries(),
                                std::optional<QString> storedFilter = std::nullopt) {
        repository->entities = std::move(entries);
        start(storedFilter);
    }
    KnowledgeWhatIKnowTab* tab() { return screen->whatIKnow(); }
    QString storedFilter() {
        return store->getString(QStringLiteral("list_pref_knowledge_category")).value_or(QStringLiteral("<none>"));
    }
    // Without a toast this gives info, so a check for the error tone also fails when nothing was
    // shown. To expect no toast, look at toastText(), since info alone is ambiguous.
    ToastTone toastTone() {
        const auto& toast = container->read(toastProvider);
        return toast ? toast->tone() : ToastTone::info;
    }
};

// ---- the stored filter and the search ----------------------------------------------------------------------

struct KnowledgeFilterCase {
    const char* name;
    // nullopt starts with nothing in the store, which is a separate case from a stored empty text.
    std::optional<const char*> stored;
    const char* query;
    QStringList selected;
    // Compared in order, so the right entries in the wrong order fail too. An empty list switches
    // the test to the empty-state checks.
    QStringList ids;
    const char* emptyTitle; // when nothing is listed
};

class KnowledgeScreenFilter : public ::testing::TestWithParam<KnowledgeFilterCase> {};

// Filter and query apply together. With "work" stored and the query "COFFEE", the category leaves
// job and cafe and the search then keeps cafe; drink matches the search as well but belongs to
// preferences.
TEST_P(KnowledgeScreenFilter, ListsWhatTheStoredFilterAndTheQueryPickOut) {
    const KnowledgeFilterCase& c = GetParam();
    KnowledgeScreenRig rig(knowledgeScreenEntries(),
                           c.stored ? std::optional<QString>(QString::fromLatin1(*c.stored)) : std::nullopt);
    rig.openScreen();
    rig.tab()->setQuery(QString::fromLatin1(c.query));
    rig.settle();
    EXPECT_EQ(knowledgeSelectedChips(rig.screen), c.selected) << c.name;
    EXPECT_EQ(rig.tab()->shownIds(), c.ids) << c.name;
    if (c.ids.isEmpty()) {
        EXPECT_EQ(rig.tab()->body(), Body::empty) << c.name;
        // The title follows the chosen category and not the search: "zebra" gives the general
        // title under All and the schedule title under Schedule. The subtitle stays the same.
        EXPECT_EQ(rig.tab()->emptyState()->content().title, QString::fromLatin1(c.emptyTitle)) << c.name;
        EXPECT_EQ(rig.tab()->emptyState()->content().subtitle,
                  QStringLiteral("Chat with Korvella and it learns about you."))
            << c.name;
    } else {
        EXPECT_EQ(rig.tab()->body(), Body::list) << c.name;
    }
}

// A stored value that names no category falls back to All instead of hiding everything. A query of
// blanks counts as no query: three spaces with "work" stored still list job and cafe.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnowledgeScreenFilter,
    ::testing::Values(
        KnowledgeFilterCase{"nothing stored", std::nullopt, "", {"All"}, {"drink", "job", "cafe"}, ""},
        KnowledgeFilterCase{"an unknown value", "health", "", {"All"}, {"drink", "job", "cafe"}, ""},
        KnowledgeFilterCase{"the empty string", "", "", {"All"}, {"drink", "job", "cafe"}, ""},
        KnowledgeFilterCase{"a category", "work", "", {"Work"}, {"job", "cafe"}, ""},
        KnowledgeFilterCase{"blanks keep the category", "work", "   ", {"Work"}, {"job", "cafe"}, ""},
        KnowledgeFilterCase{"upper case finds content", std::nullopt, "COFFEE", {"All"}, {"drink", "cafe"}, ""},
        KnowledgeFilterCase{"the filter hides the other category", "work", "COFFEE", {"Work"}, {"cafe"}, ""},
        KnowledgeFilterCase{"a category without entries", "people", "", {"People"}, {}, "No people knowledge"},
        KnowledgeFilterCase{"a search that finds nothing", std::nullopt, "zebra", {"All"}, {}, "No knowledge yet"},
        KnowledgeFilterCase{
            "a search under a filter", "schedule", "zebra", {"Schedule"}, {}, "No schedule knowledge"}));

TEST(KnowledgeScreenChips, AChoiceIsStoredAndTheListFollowsAtOnce) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    knowledgeClick(knowledgeChip(rig.screen, QStringLiteral("Work")));
    rig.settle();
    // The store gets the category's lower-case key, not the chip's label, which is the form the
    // filter cases start from.
    EXPECT_EQ(rig.storedFilter(), QStringLiteral("work"));
    EXPECT_EQ(rig.tab()->shownIds(), (QStringList{"job", "cafe"}));
    // Choosing the selected chip keeps it.
    knowledgeClick(knowledgeChip(rig.screen, QStringLiteral("Work")));
    rig.settle();
    EXPECT_EQ(knowledgeSelectedChips(rig.screen), QStringList{"Work"});
    knowledgeClick(knowledgeChip(rig.screen, QStringLiteral("All")));
    rig.settle();
    EXPECT_EQ(rig.storedFilter(), QString());
    EXPECT_EQ(rig.tab()->shownIds(), (QStringList{"drink", "job", "cafe"}));
}

TEST(KnowledgeScreenSearch, TheFieldSetsTheQueryAndItsClearButtonEmptiesIt) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    SearchField* field = rig.tab()->searchField();
    EXPECT_FALSE(field->clearButtonShown());
    field->input()->setFocus();
    // Real key events go to the inner input, so the way from typing to the tab's query is covered.
    // "desi" finds job through its content, "Designer".
    QTest::keyClicks(field->input(), QStringLiteral("desi"));
    rig.settle();
    EXPECT_EQ(rig.tab()->query(), QStringLiteral("desi"));
    EXPECT_EQ(rig.tab()->shownIds(), QStringList{"job"});
    EXPECT_TRUE(field->clearButtonShown());
    field->clear();
    rig.settle();
    EXPECT_EQ(rig.tab()->query(), QString());
    EXPECT_EQ(rig.tab()->shownIds().size(), 3);
}

// ---- the cards -------------------------------------------------------------------------------------------------

TEST(KnowledgeScreenCards, ShowConfidenceMentionsAndTheLastUpdate) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    KnowledgeEntryCard* drink = knowledgeCard(rig.screen, QStringLiteral("drink"));
    KnowledgeEntryCard* job = knowledgeCard(rig.screen, QStringLiteral("job"));
    ASSERT_NE(drink, nullptr);
    ASSERT_NE(job, nullptr);
    // The wording has no singular form: a count of 1 still reads "1 mentions".
    EXPECT_EQ(drink->mentionsText(), QStringLiteral("1 mentions"));
    EXPECT_EQ(drink->confidenceText(), QStringLiteral("81% confident"));
    // The share is rounded to a whole percentage: 0.125 is 12.5 percent and shows as 13, where
    // cutting off the fraction would give 12.
    EXPECT_EQ(job->confidenceText(), QStringLiteral("13% confident"));
    EXPECT_EQ(job->dotTooltip(), QStringLiteral("13% confidence"));
    // Updated 2026-01-02, now 2026-01-03.
    EXPECT_EQ(job->updatedText(), QStringLiteral("Updated: 1d ago"));
    EXPECT_EQ(job->pinButton()->toolTip(), QStringLiteral("Pin to core facts"));
    EXPECT_EQ(job->deleteButton()->toolTip(), QStringLiteral("Delete"));
}

// ---- pin ---------------------------------------------------------------------------------------------------------

TEST(KnowledgeScreenPin, ToastsTheAnsweredStateAndReloadsTheSummarySoTheCardCloses) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    ProfileSummaryCard* card = rig.tab()->summary()->card();
    ASSERT_NE(card, nullptr);
    // Cards start collapsed, so without opening this one first the later check for a closed card
    // would pass even if the summary had not been reloaded.
    card->setExpanded(true);
    knowledgeClick(knowledgeCard(rig.screen, QStringLiteral("job"))->pinButton());
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Pinned to core facts"));
    EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("pin")));
    // Fetched again because a reload takes the old card away and puts up another; the pointer from
    // before the click must not be used here.
    ASSERT_NE(rig.tab()->summary()->card(), nullptr);
    EXPECT_FALSE(rig.tab()->summary()->card()->isExpanded());
    KnowledgeEntryCard* job = knowledgeCard(rig.screen, QStringLiteral("job"));
    EXPECT_EQ(job->pinButton()->toolTip(), QStringLiteral("Unpin from core facts"));
    knowledgeClick(job->pinButton());
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Unpinned"));
}

TEST(KnowledgeScreenPin, AFailureShowsTheErrorToast) {
    KnowledgeScreenRig rig;
    // Failures are filed under the name of a call, so the entries still load and the card is there
    // to be clicked; the pin alone is refused.
    rig.repository->failures.insert(QStringLiteral("pin"), knowledgeScreenDown());
    rig.openScreen();
    knowledgeClick(knowledgeCard(rig.screen, QStringLiteral("job"))->pinButton());
    rig.settle();
    EXPECT_EQ(rig.toastTone(), ToastTone::error);
    EXPECT_TRUE(rig.toastText().has_value());
}

// ---- delete ------------------------------------------------------------------------------------------------------

struct KnowledgeDeleteCase {
    const char* name;
    const char* answer; // "" dismisses
    bool fails;
    QStringList ids;
    bool errorToast;
};

class KnowledgeScreenDelete : public ::testing::TestWithParam<KnowledgeDeleteCase> {};

// Follows a deletion from the card's button through the dialog to the repository and back to the
// list. Cancelling and dismissing must both leave the repository uncalled and the entry listed.
TEST_P(KnowledgeScreenDelete, AsksThenRemovesAndAFailureSaysSo) {
    const KnowledgeDeleteCase& c = GetParam();
    KnowledgeScreenRig rig;
    if (c.fails)
        rig.repository->failures.insert(QStringLiteral("delete"), knowledgeScreenDown());
    rig.openScreen();
    knowledgeClick(knowledgeCard(rig.screen, QStringLiteral("job"))->deleteButton());
    rig.settle();
    Overlay* overlay = knowledgeTop(rig);
    ASSERT_NE(overlay, nullptr) << c.name;
    auto* dialog = qobject_cast<ChoiceDialog*>(overlay->content());
    ASSERT_NE(dialog, nullptr) << c.name;
    EXPECT_EQ(dialog->title(), QStringLiteral("Delete Knowledge"));
    EXPECT_EQ(dialog->text(), QStringLiteral("Are you sure you want to delete \"Role\"?"));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
    if (*c.answer)
        dialog->choose(QString::fromLatin1(c.answer));
    else
        overlay->dismiss();
    rig.settle();
    EXPECT_EQ(rig.tab()->shownIds(), c.ids) << c.name;
    // A call is recorded when it is made, whether or not it succeeds, so the refused case expects
    // it here too.
    EXPECT_EQ(rig.repository->calls.contains(QStringLiteral("delete")), QString::fromLatin1(c.answer) == "delete")
        << c.name;
    EXPECT_EQ(rig.toastText().has_value(), c.errorToast) << c.name;
    if (c.errorToast) {
        EXPECT_EQ(rig.toastTone(), ToastTone::error) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KnowledgeScreenDelete,
    ::testing::Values(KnowledgeDeleteCase{"cancel", "cancel", false, {"drink", "job", "cafe"}, false},
                      KnowledgeDeleteCase{"dismissed", "", false, {"drink", "job", "cafe"}, false},
                      KnowledgeDeleteCase{"deleted", "delete", false, {"drink", "cafe"}, false},
                      // The list reloads and the card is back; the toast says why.
                      KnowledgeDeleteCase{"refused", "delete", true, {"drink", "job", "cafe"}, true}));

// ---- clear all ---------------------------------------------------------------------------------------------------

void knowledgeOpenClearDialog(KnowledgeScreenRig& rig) {
    // Two overlays follow each other: the menu, then the dialog once "clearAll" is chosen. Each
    // needs a settle() before the top overlay is read. A failed assertion ends this helper alone,
    // so the caller checks the overlay again.
    knowledgeClick(rig.screen->menuButton());
    rig.settle();
    Overlay* menu = knowledgeTop(rig);
    ASSERT_NE(menu, nullptr);
    auto* entries = qobject_cast<ContextMenu*>(menu->content());
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->labels(), QStringList{"Clear All Memory"});
    entries->choose(QStringLiteral("clearAll"));
    rig.settle();
}

struct KnowledgeClearCase {
    const char* name;
    const char* button; // object name; "" dismisses
    int entries;
    bool fails;
    // The exact text expected. When empty, the test wants an error toast if the call fails and no
    // toast otherwise.
    const char* toast;
};

class KnowledgeScreenClearAll : public ::testing::TestWithParam<KnowledgeClearCase> {};

TEST_P(KnowledgeScreenClearAll, AsksThenClearsAndToastsTheServersCount) {
    const KnowledgeClearCase& c = GetParam();
    KnowledgeScreenRig rig(knowledgeScreenEntries().mid(0, c.entries));
    // One pending patch is present in each case, so the badge has something to lose. It is not
    // part of the toast's count: three entries and one patch give 3.
    rig.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1"))};
    if (c.fails)
        rig.repository->failures.insert(QStringLiteral("clearAll"), knowledgeScreenDown());
    rig.openScreen();
    knowledgeOpenClearDialog(rig);
    Overlay* overlay = knowledgeTop(rig);
    ASSERT_NE(overlay, nullptr) << c.name;
    QWidget* dialog = overlay->content();
    QStringList texts;
    // The search goes through the whole dialog, so the comparison covers each label inside it;
    // adding, dropping or reordering one means changing the expected list.
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts,
              (QStringList{"Clear All Memory?", "This will permanently delete everything I've learned about you:",
                           "\u2022 All knowledge entries", "\u2022 All pending review items",
                           "\u2022 Your AI profile summary", "This action cannot be undone."}))
        << c.name;
    // The buttons are found by object name, so new captions do not matter here but a renamed
    // object does.
    if (*c.button)
        knowledgeClick(dialog->findChild<KnowledgeButton*>(QString::fromLatin1(c.button)));
    else
        overlay->dismiss();
    rig.settle();
    const bool cleared = QString::fromLatin1(c.button) == "knowledgeClearConfirm";
    EXPECT_EQ(rig.repository->calls.contains(QStringLiteral("clearAll")), cleared) << c.name;
    if (*c.toast) {
        EXPECT_EQ(rig.toastText(), QString::fromUtf8(c.toast)) << c.name;
    } else if (c.fails) {
        EXPECT_EQ(rig.toastTone(), ToastTone::error) << c.name;
    } else {
        EXPECT_FALSE(rig.toastText().has_value()) << c.name;
    }
    if (cleared && !c.fails) {
        // A successful clear empties the list and takes the badge away, so the pending patch must
        // go along with the entries.
        EXPECT_EQ(rig.tab()->body(), Body::empty) << c.name;
        EXPECT_FALSE(rig.screen->tabBar()->badgeShown()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KnowledgeScreenClearAll,
                         ::testing::Values(KnowledgeClearCase{"cleared", "knowledgeClearConfirm", 3, false,
                                                              "Cleared 3 knowledge entries"},
                                           KnowledgeClearCase{"nothing to clear", "knowledgeClearConfirm", 0, false,
                                                              "Cleared 0 knowledge entries"},
                                           KnowledgeClearCase{"cancelled", "knowledgeClearCancel", 3, false, ""},
                                           KnowledgeClearCase{"dismissed", "", 3, false, ""},
                                           KnowledgeClearCase{"refused", "knowledgeClearConfirm", 3, true, ""}));

// ---- results after the screen went ---------------------------------------------------------------------------

struct KnowledgeInFlightCase {
    const char* name;
    const char* call;
    bool fails;
};

class KnowledgeScreenClosedInFlight : public ::testing::TestWithParam<KnowledgeInFlightCase> {};

// The answer arrives when the screen that asked for it is already deleted. Whatever handles it
// must neither reach for the screen nor raise a toast, after a success as well as after a failure.
TEST_P(KnowledgeScreenClosedInFlight, AnAnswerAfterTheScreenClosedShowsNothing) {
    const KnowledgeInFlightCase& c = GetParam();
    KnowledgeScreenRig rig;
    rig.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1"))};
    const QString call = QString::fromLatin1(c.call);
    rig.repository->hold(call);
    if (c.fails)
        rig.repository->failures.insert(call, knowledgeScreenDown());
    rig.openScreen();
    if (call == QLatin1String("pin")) {
        rig.tab()->togglePin(rig.repository->entities[0]);
    } else if (call == QLatin1String("delete")) {
        rig.tab()->deleteEntry(rig.repository->entities[0]);
        rig.settle();
        // Deleting and clearing ask first, so the dialog must be answered before the repository is
        // called at all.
        qobject_cast<ChoiceDialog*>(knowledgeTop(rig)->content())->choose(QStringLiteral("delete"));
    } else if (call == QLatin1String("clearAll")) {
        rig.screen->clearAll();
        rig.settle();
        knowledgeClick(
            knowledgeTop(rig)->content()->findChild<KnowledgeButton*>(QStringLiteral("knowledgeClearConfirm")));
    } else {
        rig.screen->review()->review(QStringLiteral("p1"), ReviewAction::approve);
    }
    rig.settle();
    // Makes sure the call is under way before the screen goes. A call that had not started would
    // leave no toast either, and the case would pass without testing anything.
    ASSERT_TRUE(rig.repository->calls.contains(call)) << c.name;
    delete rig.screen;
    // Cleared by hand so that nothing later follows a pointer to the deleted screen.
    rig.screen = nullptr;
    rig.settle();
    rig.repository->release(call);
    rig.settle();
    EXPECT_FALSE(rig.toastText().has_value()) << c.name;
}

// A successful delete has no row: it raises no toast even while the screen is open, so this check
// could not tell the outcomes apart.
INSTANTIATE_TEST_SUITE_P(Calls, KnowledgeScreenClosedInFlight,
                         ::testing::Values(KnowledgeInFlightCase{"pin answered", "pin", false},
                                           KnowledgeInFlightCase{"pin refused", "pin", true},
                                           KnowledgeInFlightCase{"delete refused", "delete", true},
                                           KnowledgeInFlightCase{"clear answered", "clearAll", false},
                                           KnowledgeInFlightCase{"clear refused", "clearAll", true},
                                           KnowledgeInFlightCase{"approve answered", "approve", false},
                                           KnowledgeInFlightCase{"approve refused", "approve", true}));

// ---- loading and errors ----------------------------------------------------------------------------------------

TEST(KnowledgeScreenStates, ALoadFailureOffersRetryWhichShowsTheLoadingList) {
    KnowledgeScreenRig rig;
    rig.repository->failures.insert(QStringLiteral("getEntities"), knowledgeScreenDown());
    rig.openScreen();
    EXPECT_EQ(rig.tab()->body(), Body::error);
    ASSERT_NE(rig.tab()->errorPane(), nullptr);
    // The failure is removed and a hold put in its place, so the retry will succeed but waits for
    // release(). That pause makes the loading state visible between the error and the list.
    rig.repository->failures.remove(QStringLiteral("getEntities"));
    rig.repository->hold(QStringLiteral("getEntities"));
    knowledgeClick(rig.tab()->errorPane()->retryButton());
    rig.settle();
    EXPECT_EQ(rig.tab()->body(), Body::loading);
    rig.repository->release(QStringLiteral("getEntities"));
    rig.settle();
    EXPECT_EQ(rig.tab()->body(), Body::list);
    EXPECT_EQ(rig.tab()->shownIds().size(), 3);
}

TEST(KnowledgeScreenStates, TheKeyboardsRefreshLoadsTheListAgain) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    rig.tab()->searchField()->input()->setFocus();
    // Forgetting the calls made while opening lets the check below compare the whole record: F5 in
    // the search field must load the entries once, and neither the patches nor the summary.
    rig.repository->calls.clear();
    rig.repository->hold(QStringLiteral("getEntities"));
    QTest::keyClick(rig.tab()->searchField()->input(), Qt::Key_F5);
    rig.settle();
    EXPECT_EQ(rig.repository->calls, QStringList{"getEntities"});
    EXPECT_EQ(rig.tab()->body(), Body::loading);
    rig.repository->release(QStringLiteral("getEntities"));
    rig.settle();
    EXPECT_EQ(rig.tab()->body(), Body::list);
}

TEST(KnowledgeScreenStates, AReviewListThatFailsToLoadOffersRetry) {
    KnowledgeScreenRig rig;
    rig.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1"))};
    // The patches alone fail; the entries load as usual. With p1 not loaded there is nothing to
    // count, so the badge stays hidden until the retry succeeds.
    rig.repository->failures.insert(QStringLiteral("getPatches"), knowledgeScreenDown());
    rig.openScreen();
    EXPECT_FALSE(rig.screen->tabBar()->badgeShown());
    rig.screen->tabBar()->tapTab(1);
    rig.settle();
    KnowledgeReviewTab* review = rig.screen->review();
    EXPECT_EQ(review->body(), KnowledgeReviewTab::Body::error);
    ASSERT_NE(review->errorPane(), nullptr);
    rig.repository->failures.remove(QStringLiteral("getPatches"));
    knowledgeClick(review->errorPane()->retryButton());
    rig.settle();
    EXPECT_EQ(review->shownIds(), QStringList{"p1"});
    EXPECT_EQ(rig.screen->tabBar()->badgeCount(), 1);
}

// ---- the review tab and its badge --------------------------------------------------------------------------------

TEST(KnowledgeScreenReview, TheBadgeCountsPendingPatchesAndHidesAfterTheLastReview) {
    KnowledgeScreenRig rig;
    rig.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1")),
                               test::makeKnowledgePatch(QStringLiteral("p2"))};
    rig.openScreen();
    // The count is right before the review tab is first visited, so the patches have to load with
    // the screen and not with the tab.
    EXPECT_EQ(rig.screen->tabBar()->badgeCount(), 2);
    rig.screen->tabBar()->tapTab(1);
    rig.settle();
    EXPECT_EQ(rig.screen->currentTab(), 1);
    KnowledgeReviewTab* review = rig.screen->review();
    EXPECT_EQ(review->shownIds(), (QStringList{"p1", "p2"}));
    // Approving and rejecting both take a patch off the pending list, so the badge goes from 2 to
    // 1 and then disappears instead of showing 0.
    review->review(QStringLiteral("p1"), ReviewAction::approve);
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Knowledge approved and saved!"));
    EXPECT_EQ(rig.screen->tabBar()->badgeCount(), 1);
    review->review(QStringLiteral("p2"), ReviewAction::reject);
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Knowledge rejected"));
    EXPECT_FALSE(rig.screen->tabBar()->badgeShown());
    EXPECT_EQ(review->body(), KnowledgeReviewTab::Body::empty);
}

// The tab bar's ring is for keyboard focus: a click on a tab gives focus but no ring, Tab and the arrows do.
TEST(KnowledgeScreenTabs, TheFocusRingShowsOnlyForTheKeyboard) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    // A widget has keyboard focus only while its window is active; without this the hasFocus()
    // checks below would fail.
    QApplication::setActiveWindow(rig.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    KnowledgeTabBar* bar = rig.screen->tabBar();
    bar->setFocus(Qt::MouseFocusReason);
    // The steps build on each other: the arrow key reaches a bar that the click left without a
    // ring, and the next click must remove the ring the key brought up. Reordering them changes
    // what is tested.
    const struct {
        const char* what;
        std::function<void()> act;
        bool ring;
    } steps[] = {
        {"a click on Review", [bar] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); }, false},
        {"an arrow key", [bar] { QTest::keyClick(bar, Qt::Key_Left); }, true},
        {"a click again", [bar] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); }, false},
        {"focus from Tab",
         [bar] {
             // Setting the focus on a widget that already has it sends no focus event, so the bar
             // would not learn the new reason. Clearing it first makes the next call count.
             bar->clearFocus();
             bar->setFocus(Qt::TabFocusReason);
         },
         true},
        {"focus from a click",
         [bar] {
             bar->clearFocus();
             bar->setFocus(Qt::MouseFocusReason);
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        rig.settle();
        // Checked before the ring, since a bar without focus may show no ring either, and the
        // steps that expect none would then pass for the wrong reason.
        ASSERT_TRUE(bar->hasFocus());
        EXPECT_EQ(bar->showsFocusRing(), step.ring);
    }
}

TEST(KnowledgeScreenReview, AFailedReviewToastsAndKeepsTheCard) {
    KnowledgeScreenRig rig;
    rig.repository->patches = {test::makeKnowledgePatch(QStringLiteral("p1"))};
    rig.repository->failures.insert(QStringLiteral("approve"), knowledgeScreenDown());
    rig.openScreen();
    rig.screen->tabBar()->tapTab(1);
    rig.settle();
    auto* card = qobject_cast<KnowledgePatchCard*>(rig.screen->review()->list()->widgetForRow(0));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->badgeText(), QStringLiteral("New Knowledge"));
    EXPECT_EQ(card->confidenceText(), QStringLiteral("70% confidence"));
    EXPECT_EQ(card->detailText(), QStringLiteral("Category: work\nContent: Works late"));
    knowledgeClick(card->approveButton());
    rig.settle();
    EXPECT_EQ(rig.toastTone(), ToastTone::error);
    // A refused approval changes neither the list nor the count, so the patch can be reviewed
    // again.
    EXPECT_EQ(rig.screen->review()->shownIds(), QStringList{"p1"});
    EXPECT_EQ(rig.screen->tabBar()->badgeCount(), 1);
}

// ---- the summary card ---------------------------------------------------------------------------------------------

CoreFact knowledgeFact(const char* content) {
    return CoreFact(
        {.category = QStringLiteral("work"), .content = QString::fromLatin1(content), .entityId = QStringLiteral("e")});
}

struct SummaryCardCase {
    const char* name;
    const char* summary;
    QList<CoreFact> facts;
    bool fails;
    QStringList texts;
};

class KnowledgeSummaryCard : public ::testing::TestWithParam<SummaryCardCase> {};

TEST_P(KnowledgeSummaryCard, StartsCollapsedAndOpensOnTheHeader) {
    const SummaryCardCase& c = GetParam();
    KnowledgeScreenRig rig;
    rig.repository->summary = ProfileSummaryResponse({.summary = QString::fromUtf8(c.summary), .coreFacts = c.facts});
    if (c.fails)
        rig.repository->failures.insert(QStringLiteral("getProfileSummary"), knowledgeScreenDown());
    rig.openScreen();
    ProfileSummaryCard* card = rig.tab()->summary()->card();
    ASSERT_NE(card, nullptr) << c.name;
    EXPECT_FALSE(card->isExpanded()) << c.name;
    // A collapsed card reports no texts, so its content can be compared only after the header is
    // clicked.
    EXPECT_TRUE(card->shownTexts().isEmpty()) << c.name;
    knowledgeClick(card->header());
    rig.settle();
    EXPECT_TRUE(card->isExpanded()) << c.name;
    EXPECT_EQ(card->shownTexts(), c.texts) << c.name;
}

// An empty summary gets a sentence of its own under the heading, while an empty fact list drops
// its heading too. A failed load still yields a card that opens, with one message in place of both
// sections.
INSTANTIATE_TEST_SUITE_P(
    Forms, KnowledgeSummaryCard,
    ::testing::Values(SummaryCardCase{"empty summary, two facts",
                                      "",
                                      {knowledgeFact("Works late"), knowledgeFact("Has a dog")},
                                      false,
                                      {"Summary:", "No summary yet \u2014 it builds up as you chat.",
                                       "Core Facts (always included):", "Works late", "Has a dog"}},
                      SummaryCardCase{"no facts, no heading", "Likes tea.", {}, false, {"Summary:", "Likes tea."}},
                      SummaryCardCase{"a failed load", "", {}, true, {"Failed to load summary"}}));

TEST(KnowledgeSummaryCardRegenerate, ShowsThePlaceholderThenTheCardCollapsed) {
    KnowledgeScreenRig rig;
    rig.openScreen();
    ProfileSummaryCard* card = rig.tab()->summary()->card();
    ASSERT_NE(card, nullptr);
    card->setExpanded(true);
    // Held after openScreen(), or the first summary would wait as well and there would be no card
    // to press.
    rig.repository->hold(QStringLiteral("getProfileSummary"));
    knowledgeClick(card->regenerateButton());
    rig.settle();
    // While the answer is pending the card is gone and not just closed, so the local pointer must
    // not be used from here on.
    EXPECT_TRUE(rig.tab()->summary()->showsPlaceholder());
    EXPECT_EQ(rig.tab()->summary()->card(), nullptr);
    // Set before the release, so that the answer let through carries the new text.
    rig.repository->summary = ProfileSummaryResponse({.summary = QStringLiteral("New")});
    rig.repository->release(QStringLiteral("getProfileSummary"));
    rig.settle();
    ASSERT_NE(rig.tab()->summary()->card(), nullptr);
    EXPECT_FALSE(rig.tab()->summary()->card()->isExpanded());
    rig.tab()->summary()->card()->setExpanded(true);
    EXPECT_EQ(rig.tab()->summary()->card()->shownTexts(), (QStringList{"Summary:", "New"}));
}

} // namespace
} // namespace korvella
