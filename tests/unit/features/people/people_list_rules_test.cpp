/*
 * Pins the small text and timing rules of the people screen, calling them as plain functions with
 * no screen built.
 */
#include "features/people/people_screen.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvella {
namespace {

using namespace std::chrono_literals;

TEST(PeopleListRules, CountSubtitleIsSingularOnlyForOne) {
    const std::pair<qsizetype, const char*> cases[] = {
        {0, "0 people"}, {1, "1 person"}, {2, "2 people"}, {12, "12 people"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(peopleCountSubtitle(count), QString::fromLatin1(text)) << count;
}

// A row waits 50 ms for each place in the list. Flat orders stop at 500 ms, so index 15 waits 500
// ms there but 15 x 50 = 750 ms when grouped.
TEST(PeopleListRules, EntryDelaysAreCappedInTheFlatOrdersOnly) {
    const struct {
        bool grouped;
        int index;
        std::chrono::milliseconds delay;
    } cases[] = {{false, 0, 0ms},    {false, 3, 150ms}, {false, 10, 500ms},
                 {false, 15, 500ms}, {true, 10, 500ms}, {true, 15, 750ms}};
    for (const auto& c : cases)
        EXPECT_EQ(peopleRowEntryDelay(c.grouped, c.index), c.delay) << c.grouped << " " << c.index;
}

TEST(PeopleListRules, TheNoMatchTextQuotesTheQueryUntrimmed) {
    EXPECT_EQ(peopleNoMatchText(QStringLiteral(" ann ")), QStringLiteral("No people matching \" ann \""));
}

} // namespace
} // namespace korvella
