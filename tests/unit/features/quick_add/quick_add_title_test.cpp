// The title a quick-added task is created with: recognised words out, dismissed ones kept, links moved with their
// words.
#include "core/time/device_timezone.h"
#include "core/time/zone_provider.h"
#include "features/quick_add/quick_add_create.h"
#include "features/quick_add/quick_add_title.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The span covers the "@" as well as the name and ends one past the last character, so "Ann" at 14
// gives 14 to 18. The id is the same for every name, which is why the encoded titles further down
// end in "person:p1".
MentionToken titlePerson(const char* name, int start) {
    const QString shown = QStringLiteral("@") + QString::fromUtf8(name);
    return {QStringLiteral("p1"),      QStringLiteral("person"), QString::fromUtf8(name), start,
            start + int(shown.size()), MentionTriggerType::At};
}

// Cuts and link spans are half-open offsets into the typed text, counted in UTF-16 units: in "Call
// tomorrow", the cut {5, 13} is exactly "tomorrow".
struct CleanCase {
    const char* name;
    const char* typed;
    QList<TitleCut> cuts;
    QList<MentionToken> links;
    const char* title;
    QList<std::pair<int, int>> placed; // the links' new (start, end)
};

class CleanTitle : public ::testing::TestWithParam<CleanCase> {};

// The whole list of new spans is compared, so a link that should have been dropped fails the case
// just as a misplaced one does.
TEST_P(CleanTitle, CutsFoldsAndMovesLinks) {
    const CleanCase& c = GetParam();
    const CleanedTitle cleaned = cleanTitle(QString::fromUtf8(c.typed), c.cuts, c.links);
    EXPECT_EQ(cleaned.text, QString::fromUtf8(c.title));
    QList<std::pair<int, int>> placed;
    for (const MentionToken& link : cleaned.links)
        placed.append({link.start, link.end});
    EXPECT_EQ(placed, c.placed);
}

// In "Call tomorrow @Ann p1" the link moves from 14 to 5: eight characters are cut before it and
// the two spaces left around the gap fold into one. A link that loses only some of its characters
// is dropped, while its remaining text stays. When the cuts leave nothing, the trimmed text comes
// back whole and its links survive, moved only by the leading spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanTitle,
    ::testing::Values(
        CleanCase{"no cuts: only the ends are trimmed", "  Buy  milk ", {}, {}, "Buy  milk", {}},
        CleanCase{"a cut folds the spaces it leaves", "Call tomorrow  mum", {{5, 13}}, {}, "Call mum", {}},
        CleanCase{
            "touching and overlapping cuts merge", "a every day p1 b", {{2, 11}, {8, 11}, {12, 14}}, {}, "a b", {}},
        CleanCase{
            "everything recognised: the trimmed text", " tomorrow p1 ", {{1, 9}, {10, 12}}, {}, "tomorrow p1", {}},
        CleanCase{"a link after the phrase moves back",
                  "Call tomorrow @Ann p1",
                  {{5, 13}, {19, 21}},
                  {titlePerson("Ann", 14)},
                  "Call @Ann",
                  {{5, 9}}},
        CleanCase{
            "a link before the phrase stays", "@Ann tomorrow", {{5, 13}}, {titlePerson("Ann", 0)}, "@Ann", {{0, 4}}},
        CleanCase{"a link the cut eats into is dropped", "Call @Ann", {{7, 9}}, {titlePerson("Ann", 5)}, "Call @A", {}},
        CleanCase{"offsets after text outside the BMP",
                  "\xF0\x9F\x8E\x89 tomorrow @Ann",
                  {{3, 11}},
                  {titlePerson("Ann", 12)},
                  "\xF0\x9F\x8E\x89 @Ann",
                  {{3, 7}}},
        CleanCase{
            "the fallback shifts links by the trim", "  @Ann ", {{2, 6}}, {titlePerson("Ann", 2)}, "@Ann", {{0, 4}}}));

// The end is counted in bytes of the literal, which equals UTF-16 units only for ASCII text, so
// keep these phrases ASCII.
QuickAddToken token(const char* text, int start, NaturalLanguageTokenType kind) {
    return QuickAddToken(
        {.text = QString::fromUtf8(text), .start = start, .end = start + qint64(qstrlen(text)), .kind = kind});
}

// Only the tokens of the parse are filled in, not its title, so the expected titles have to come
// from the raw text and the token spans.
QuickAddTaskDraft draftOf(const char* typed, QList<QuickAddToken> tokens, QList<MentionToken> links = {}) {
    QuickAddTaskDraft draft;
    draft.rawTitle = QString::fromUtf8(typed);
    draft.parse = QuickAddParseResult({.tokens = std::move(tokens)});
    draft.titleLinks = std::move(links);
    return draft;
}

TEST(QuickAddCreateRequest, TheTitleIsEncodedWithItsLinksAtTheirNewPlaces) {
    const QuickAddTaskDraft draft = draftOf(
        "Call tomorrow @Ann p1",
        {token("tomorrow", 5, NaturalLanguageTokenType::date), token("p1", 19, NaturalLanguageTokenType::priority)},
        {titlePerson("Ann", 14)});
    EXPECT_EQ(QuickAddCreate::encodedTaskTitle(draft), QStringLiteral("Call [@Ann](person:p1)"));
}

TEST(QuickAddCreateRequest, ADraftWithoutParseOrWithDismissedWordsKeepsThem) {
    // The modal leaves the dismissed kinds' tokens out of the draft, so nothing cuts their words.
    EXPECT_EQ(QuickAddCreate::encodedTaskTitle(draftOf("Read chapter tomorrow", {})),
              QStringLiteral("Read chapter tomorrow"));
    // This draft never has its parse assigned, unlike one from draftOf with an empty token list.
    // The double space inside stays, as folding happens only where something is cut.
    QuickAddTaskDraft bare;
    bare.rawTitle = QStringLiteral("  Plain  title ");
    EXPECT_EQ(QuickAddCreate::encodedTaskTitle(bare), QStringLiteral("Plain  title"));
}

TEST(QuickAddCreateRequest, CarriesTheDraftWithTheDueDateInItsWireForm) {
    // The local dates below are built in this zone and the service reports the same one; if the
    // two differed, the expected UTC values would not hold.
    ScopedLocalZone berlin("Europe/Berlin");
    TimezoneService zone([] { return QStringLiteral("Europe/Berlin"); });
    runSync(zone.init());
    QuickAddTaskDraft draft = draftOf("Plan", {});
    draft.description = QStringLiteral("  see @Ann  ");
    // The offset counts the two leading spaces. Trimming moves the link from 6 to 4, and it must
    // still be encoded around "@Ann".
    draft.descriptionLinks = {titlePerson("Ann", 6)};
    draft.priority = TaskPriority::high;
    draft.projectId = QStringLiteral("p9");
    draft.sectionId = QStringLiteral("s9");
    draft.reminderOffsets = {15};
    SetRecurrenceRequest::Fields rule;
    rule.frequency = RecurrenceFrequency::weekly;
    draft.recurrence = SetRecurrenceRequest(rule);

    struct Case {
        const char* name;
        std::optional<DateTime> due;
        bool hasTime;
        std::optional<DateTime> wire;
    };
    // Berlin is one hour ahead of UTC on 10 March, so 15:00 becomes 14:00 UTC. Local midnight
    // converted the same way would be 23:00 on the 9th, so an all-day date is sent as UTC midnight
    // of its own day.
    const Case cases[] = {
        {"timed: the wall time in the user's zone", DateTime::local(2026, 3, 10, 15), true,
         DateTime::utc(2026, 3, 10, 14)},
        {"all day: UTC midnight of the day", DateTime::local(2026, 3, 10), false, DateTime::utc(2026, 3, 10)},
        {"none", std::nullopt, false, std::nullopt},
    };
    // One draft serves all the cases and only its due date and time flag change, so the other
    // fields must come out the same each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draft.dueDate = c.due;
        draft.hasTime = c.hasTime;
        const CreateTaskRequest request = QuickAddCreate::taskRequest(draft, zone);
        EXPECT_EQ(request.dueDate(), c.wire);
        EXPECT_EQ(request.hasDueTime(), c.hasTime);
        EXPECT_EQ(request.title(), QStringLiteral("Plan"));
        EXPECT_EQ(request.description(), QStringLiteral("see [@Ann](person:p1)"));
        EXPECT_EQ(request.priority(), TaskPriority::high);
        EXPECT_EQ(request.projectId(), QStringLiteral("p9"));
        EXPECT_EQ(request.sectionId(), QStringLiteral("s9"));
        EXPECT_EQ(request.reminderOffsets(), (QList<qint64>{15}));
        // Stops the test here if the rule is absent, because the next line dereferences it.
        ASSERT_TRUE(request.recurrence());
        EXPECT_EQ(request.recurrence()->frequency(), RecurrenceFrequency::weekly);
        EXPECT_EQ(request.id(), std::nullopt) << "the create operation chooses the id";
    }
    // A description of spaces alone is sent as absent rather than as an empty string, even though
    // the draft still holds the earlier description link.
    draft.description = QStringLiteral("   ");
    EXPECT_EQ(QuickAddCreate::taskRequest(draft, zone).description(), std::nullopt);
}

} // namespace
} // namespace korvella
