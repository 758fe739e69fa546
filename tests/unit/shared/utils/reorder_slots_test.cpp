/*
 * Checks the index arithmetic of drag reordering, first on bare numbers and then on lists of ids.
 * A slot counts gaps in the list as displayed, while the result counts positions after the dragged
 * item has been removed, so moving down lands one lower than the slot. No value means the order
 * would stay as it is, and callers can skip the change.
 */
#include "shared/utils/reorder_slots.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Slot s lies before row s; the answer is the index after the item was taken out, or none for no change.
struct SlotCase {
    const char* name;
    qsizetype slot;
    // Empty when the item comes from another list, in which case no removal shifts the slot.
    std::optional<qsizetype> from;
    qsizetype count;
    std::optional<qsizetype> target;
};

class SlotRule : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotRule, GivesTheLandingIndexOrNoChange) {
    const SlotCase& c = GetParam();
    EXPECT_EQ(slotTargetIndex(c.slot, c.from, c.count), c.target) << c.name;
}

// From row 0 to slot 4, the removal shifts the gap to 4 - 1 = 3. For row 2, slots 2 and 3 both
// come out at 2, its present place, so neither is a move. Slot 9 of 3 rows is clamped to 3, and
// row 7 of 3 causes no shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotRule,
    ::testing::Values(SlotCase{"first item to the last slot", 4, 0, 4, 3},
                      SlotCase{"last item to the first slot", 0, 3, 4, 0},
                      SlotCase{"the slot just above itself", 2, 2, 4, std::nullopt},
                      SlotCase{"the slot just below itself", 3, 2, 4, std::nullopt},
                      SlotCase{"two slots down", 4, 1, 5, 3}, SlotCase{"one slot up", 1, 2, 4, 1},
                      SlotCase{"an item from another group goes in at the slot", 2, std::nullopt, 4, 2},
                      SlotCase{"from another group into an empty list", 0, std::nullopt, 0, 0},
                      SlotCase{"a slot past the end is the end", 9, std::nullopt, 3, 3},
                      SlotCase{"a row that is not in the list counts as from elsewhere", 1, 7, 3, 1}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return "case" + std::to_string(info.index); });

TEST(SlotRule, MovesIdsAndPutsSectionsBeforeTheirTarget) {
    const QStringList ids{"a", "b", "c"};
    // Moving a before c first leaves b, c, and a then goes in at c's new index 1, giving b, a, c.
    // An unknown target means the end, which changes nothing for c because it is already last.
    struct Case {
        const char* name;
        std::optional<QStringList> got;
        std::optional<QStringList> expected;
    } cases[] = {
        {"first to the end", reorderedBySlot(ids, "a", 3), QStringList{"b", "c", "a"}},
        {"onto its own slot", reorderedBySlot(ids, "b", 1), std::nullopt},
        {"from elsewhere", reorderedBySlot(ids, "x", 1), QStringList{"a", "x", "b", "c"}},
        {"into an empty list", reorderedBySlot({}, "x", 0), QStringList{"x"}},
        {"A before B where B follows A: unchanged", movedBefore(ids, "a", "b"), std::nullopt},
        {"onto itself: refused", movedBefore(ids, "b", "b"), std::nullopt},
        {"C before A", movedBefore(ids, "c", "a"), QStringList{"c", "a", "b"}},
        {"A before C", movedBefore(ids, "a", "c"), QStringList{"b", "a", "c"}},
        {"a missing target: to the end", movedBefore(ids, "a", "zz"), QStringList{"b", "c", "a"}},
        {"a missing target for the last one: unchanged", movedBefore(ids, "c", "zz"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

} // namespace
} // namespace korvella
