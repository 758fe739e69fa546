/*
 * Checks that mapInSlices returns its results in input order, drops the items whose map gives
 * nullopt and rethrows the failure of the earliest failing item. The parameterised cases run the
 * same map over lists below and above a threshold of 100 items and build the expected list in a
 * plain loop. The other tests compare thread pointers to see where work runs.
 */
#include "core/async/map_in_slices.h"
#include "core/async/on_worker.h"
#include "support/run_sync.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvella {
namespace {

// With a type of its own, the catch below also proves that the exception was not turned into a
// plain std::runtime_error on its way.
struct Unreadable : std::runtime_error {
    explicit Unreadable(int at)
        : std::runtime_error("unreadable at " + std::to_string(at)) {}
};

// Over lists shorter and longer than the slice threshold: every kept item in its place, those left out gone, and
// the earliest failure rethrown with its own type although a later slice failed too.
struct SliceCase {
    const char* name;
    int count;
    // Items equal their index, so these values are positions too. Their order here has no meaning:
    // {30, 5} must still report 5.
    std::vector<int> failAt;
    const char* expectedFailure; // nullptr: the map succeeds
};

class MapInSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(MapInSlices, KeepsTheOrderAndRethrowsTheFirstFailure) {
    const auto& c = GetParam();
    std::vector<int> items(static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i)
        items[static_cast<std::size_t>(i)] = i;
    const std::vector<int> failAt = c.failAt;
    const auto map = [failAt](int item, qsizetype index) -> std::optional<QString> {
        // The index has to count from the start of the whole list. Counted within a slice it would
        // restart at 0 and differ from the item.
        EXPECT_EQ(item, index);
        // This check must stay ahead of the left-out rule: 990 % 7 is 3, so the other way round
        // item 990 would be dropped and the case with two failures would have only one.
        if (std::find(failAt.begin(), failAt.end(), item) != failAt.end())
            throw Unreadable(item);
        if (item % 7 == 3)
            return std::nullopt; // left out
        return QString::number(item);
    };
    constexpr std::size_t kThreshold = 100;
    if (c.expectedFailure) {
        try {
            runSync(mapInSlices<QString>(std::move(items), map, kThreshold));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const Unreadable& error) {
            EXPECT_STREQ(error.what(), c.expectedFailure) << c.name;
        }
        return;
    }
    const QList<QString> mapped = runSync(mapInSlices<QString>(std::move(items), map, kThreshold));
    QList<QString> expected;
    for (int i = 0; i < c.count; ++i)
        if (i % 7 != 3)
            expected << QString::number(i);
    EXPECT_EQ(mapped, expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MapInSlices,
    ::testing::Values(SliceCase{"empty", 0, {}, nullptr}, SliceCase{"short", 40, {}, nullptr},
                      SliceCase{"long", 1001, {}, nullptr}, SliceCase{"short, failing", 40, {30, 5}, "unreadable at 5"},
                      SliceCase{"long, failing in two slices", 1001, {990, 260}, "unreadable at 260"}));

TEST(MapInSlicesKeeping, HandsTheItemsBackAndMapsAShortListOnThisThread) {
    QThread* const here = QThread::currentThread();
    std::vector<std::string> items = {"a", "b"};
    const auto [mapped, kept] = runSync(mapInSlicesKeeping<QThread*>(
        std::move(items), [](const std::string&, qsizetype) { return std::optional(QThread::currentThread()); }, 10));
    EXPECT_EQ(mapped, (QList<QThread*>{here, here}));
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b"}));
}

TEST(OnWorker, RunsOffThisThreadAndRethrowsTheFailureAsThrown) {
    QThread* const here = QThread::currentThread();
    EXPECT_NE(runSync(onWorker([] { return QThread::currentThread(); })), here);
    // The explicit return type is needed because a body that only throws would otherwise be
    // deduced as void.
    EXPECT_THROW(runSync(onWorker([]() -> int { throw Unreadable(1); })), Unreadable);
}

} // namespace
} // namespace korvella
