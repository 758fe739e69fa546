/*
 * Checks the selection mode of lists, where each list key has its own entry with an item kind and
 * the picked ids. Changes go through the notifier, and the providers for the count, the ids and
 * the flags are read back from the same container. The later tests run runBulkAction, which takes
 * the selected ids of a key, narrows them to the shown ids when these are given, and reports busy
 * around the action. A QObject stands for the bar, whose lifetime decides whether the busy
 * callback may still be called.
 */
#include "shared/utils/list_selection.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

// Gives plain lambdas an already completed task to return, so that they need not be coroutines
// themselves.
QCoro::Task<> finished() {
    co_return;
}

class ListSelectionTest : public ::testing::Test {
protected:
    ListSelectionsNotifier& selections() { return container.read(listSelectionsProvider.notifier()); }
    int count(const char* key) { return container.read(selectionCountProvider(QString::fromLatin1(key))); }

    // A new fixture object is made for each test, so no selection carries over from one test to
    // the next.
    ProviderContainer container;
};

TEST_F(ListSelectionTest, EntriesComeAndGoWithTheirIds) {
    EXPECT_EQ(count("today"), 0); // never in selection mode
    selections().startSelection("today", "task", "t1");
    selections().toggleSelection("today", "t2");
    selections().toggleSelection("inbox", "t9"); // no entry: nothing
    EXPECT_EQ(count("today"), 2);
    EXPECT_FALSE(container.read(listSelectionsProvider).contains("inbox"));
    selections().deselectAll("today"); // stays in selection mode with nothing picked
    EXPECT_EQ(count("today"), 0);
    EXPECT_TRUE(container.read(listSelectionsProvider).contains("today"));
    // The repeated t3 is kept once and the order of first appearance stays. The item kind still
    // comes from startSelection, as selectAll is not given one.
    selections().selectAll("today", {"t3", "t4", "t3"});
    EXPECT_EQ(container.read(selectedIdsProvider("today")), (QStringList{"t3", "t4"}));
    EXPECT_EQ(container.read(listSelectionsProvider).value("today").itemKind, "task");
    selections().toggleSelection("today", "t3");
    selections().toggleSelection("today", "t4"); // the last one off ends selection mode
    EXPECT_TRUE(container.read(listSelectionsProvider).isEmpty());
    // The entry ended with the last toggle above, and selectAll does not start selection mode
    // again for a key without one.
    selections().selectAll("today", {"t1"});
    EXPECT_TRUE(container.read(listSelectionsProvider).isEmpty());
}

TEST_F(ListSelectionTest, AnySelectionActiveNotifiesOnlyWhenTheFlagChanges) {
    // The first start gives true. The second id and the second list leave the flag as it is, and
    // clearing both lists before one flush gives a single false.
    QList<bool> heard;
    auto sub = container.listen(anySelectionActiveProvider, [&](bool active) { heard.append(active); });
    selections().startSelection("today", "task", "t1");
    container.flush();
    selections().toggleSelection("today", "t2");
    selections().startSelection("inbox", "task", "t5");
    container.flush();
    selections().clearSelection("today");
    selections().clearSelection("inbox");
    container.flush();
    EXPECT_EQ(heard, (QList<bool>{true, false}));
}

TEST_F(ListSelectionTest, ABulkActionOnNothingDoesNotMarkTheBarBusy) {
    QObject bar;
    QList<bool> busy;
    bool called = false;
    runSync(runBulkAction(container, "today",
                          {.label = "Delete",
                           .onPressed = [&](QStringList) -> QCoro::Task<> {
                               called = true;
                               co_return;
                           }},
                          &bar, [&](bool b) { busy.append(b); }));
    // Nothing was selected under "today", so the run ends before both the action and the busy
    // callback.
    EXPECT_FALSE(called);
    EXPECT_TRUE(busy.isEmpty());
}

TEST_F(ListSelectionTest, ABulkActionClearsBusyAfterAFailureWhileTheBarIsShown) {
    selections().startSelection("today", "task", "t1");
    QObject bar;
    QList<bool> busy;
    QStringList received;
    auto run = runBulkAction(container, "today",
                             {.label = "Complete",
                              .onPressed = [&](QStringList ids) -> QCoro::Task<> {
                                  received = ids;
                                  throw std::runtime_error("offline");
                                  // Never reached, but it makes the lambda a coroutine, so the
                                  // exception is stored in the returned task and surfaces when
                                  // that is awaited.
                                  co_return;
                              }},
                             &bar, [&](bool b) { busy.append(b); });
    EXPECT_THROW(runSync(std::move(run)), std::runtime_error);
    EXPECT_EQ(received, QStringList{"t1"});
    // The false must come on the failing path too, or the bar would stay busy after an error.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
}

TEST_F(ListSelectionTest, ABarThatWentAwayIsNotTouchedAfterTheAction) {
    selections().startSelection("today", "task", "t1");
    auto bar = std::make_unique<QObject>();
    QList<bool> busy;
    test::PendingResult<void> server;
    auto run = runBulkAction(container, "today", {.onPressed = [&](QStringList) { return server.wait(); }}, bar.get(),
                             [&](bool b) { busy.append(b); });
    // The action is still waiting for the server here, after busy was set to true. The bar has to
    // go before the answer is given, or the run could finish with the bar alive.
    bar.reset();
    server.resolve();
    runSync(std::move(run));
    // A second entry, false, would mean that the callback ran for a bar that no longer exists.
    EXPECT_EQ(busy, QList<bool>{true});
}

TEST_F(ListSelectionTest, SelectingAndItemFlagsFollowTheirOwnKey) {
    const auto selecting = [&](const char* key) {
        return container.read(isSelectingProvider(QString::fromLatin1(key)));
    };
    const auto selected = [&](const char* key, const char* id) {
        return container.read(isItemSelectedProvider({QString::fromLatin1(key), QString::fromLatin1(id)}));
    };
    selections().startSelection("today", "task", "t1");
    selections().toggleSelection("today", "t2");
    selections().startSelection("inbox", "task", "t9");
    EXPECT_TRUE(selecting("today"));
    EXPECT_TRUE(selected("today", "t2"));
    EXPECT_FALSE(selected("inbox", "t2")); // one key's selection does not reach another
    EXPECT_TRUE(selected("inbox", "t9"));
    selections().deselectAll("today");
    EXPECT_TRUE(selecting("today")); // in selection mode with nothing picked
    EXPECT_FALSE(selected("today", "t1"));
    selections().clearSelection("today");
    EXPECT_FALSE(selecting("today"));
    EXPECT_TRUE(selecting("inbox"));
}

// The bar compares the selection with the ids the list shows as sets, never by their counts.
TEST(ShownSelection, ComparesSetsOfShownIds) {
    // The acted ids are the selected ones that are also shown, in selection order: {x, a, b}
    // against {a, b} gives {a, b}. The flag asks whether every shown id is selected, so it is true
    // for an empty list, and false for {a, x} against {a, b}, where the counts match but b is
    // missing.
    struct Case {
        const char* what;
        QStringList selected;
        QStringList shown;
        QStringList acted;
        bool allSelected;
    };
    const Case cases[] = {
        {"every shown id", {"b", "a"}, {"a", "b"}, {"b", "a"}, true},
        {"one fewer", {"a"}, {"a", "b"}, {"a"}, false},
        {"nothing", {}, {"a", "b"}, {}, false},
        {"a list that shows nothing", {}, {}, {}, true},
        {"as many ids, one of them gone from the list", {"a", "x"}, {"a", "b"}, {"a"}, false},
        {"every shown id and one gone", {"x", "a", "b"}, {"a", "b"}, {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownSelection(c.selected, c.shown), c.acted);
        EXPECT_EQ(allShownSelected(c.selected, c.shown), c.allSelected);
    }
}

TEST_F(ListSelectionTest, ABulkActionGetsOnlyTheSelectedIdsStillShown) {
    selections().startSelection("today", "task", "gone");
    selections().toggleSelection("today", "t2");
    selections().toggleSelection("today", "t1");
    QObject bar;
    QStringList received;
    // Counts over both runs below: the first adds one, and the second must leave it there.
    int calls = 0;
    const auto action = [&](QStringList ids) {
        received = ids;
        ++calls;
        return finished();
    };
    runSync(runBulkAction(container, "today", {.onPressed = action}, &bar, {}, QStringList{"t1", "t2", "t3"}));
    EXPECT_EQ(received, (QStringList{"t2", "t1"})); // selection order, without the id that left the list
    // A selection of nothing the list still shows runs nothing.
    selections().startSelection("today", "task", "gone");
    runSync(runBulkAction(container, "today", {.onPressed = action}, &bar, {}, QStringList{"t1"}));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace korvella
