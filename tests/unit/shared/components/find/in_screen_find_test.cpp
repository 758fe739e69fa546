/*
 * Checks the find bar's logic without any widget: the state kept per screen key, the status text,
 * the matching of tasks and notes, and the marks on a list. Most checks are tables where a row
 * holds an input and the full expected result. The match index counts from 0 throughout and is
 * shown to the user from 1. State lives in a provider that is forgotten without listeners, so the
 * tests hold a subscription while they use it.
 */
#include "data/models/note.h"
#include "data/models/task.h"
#include "shared/components/find/find_matches.h"
#include "shared/components/find/in_screen_find.h"
#include "support/qt_printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// ---- the state machine ------------------------------------------------------------------------------------

enum class FindOp { open, close, setQuery, updateMatches, next, previous };

// One step from one state to another. The count and text are read only by the operations named
// beside them; other rows still pass 0 and "" because the expected state comes last.
struct FindStepCase {
    const char* name;
    InScreenFindState before;
    FindOp op;
    int count = 0;         // updateMatches
    const char* text = ""; // setQuery
    InScreenFindState after;
};

class InScreenFindSteps : public ::testing::TestWithParam<FindStepCase> {};

TEST_P(InScreenFindSteps, ReplaceTheStateAsTheTableSays) {
    const FindStepCase& c = GetParam();
    ProviderContainer container;
    const auto member = inScreenFindProvider(QStringLiteral("project_p1"));
    // The subscription keeps the provider's state alive as long as the notifier reference is in
    // use.
    auto keep = container.listen(member, [](const InScreenFindState&) {});
    InScreenFindNotifier& find = container.read(member.notifier());
    // Plants the starting state directly, so a row tests its one operation and doesn't depend on
    // the others.
    find.setState(c.before);
    switch (c.op) {
    case FindOp::open:
        find.open();
        break;
    case FindOp::close:
        find.close();
        break;
    case FindOp::setQuery:
        find.setQuery(QString::fromUtf8(c.text));
        break;
    case FindOp::updateMatches:
        find.updateMatches(c.count);
        break;
    case FindOp::next:
        find.next();
        break;
    case FindOp::previous:
        find.previous();
        break;
    }
    EXPECT_EQ(container.read(member), c.after) << container.read(member).toString().toStdString();
}

// The index comes before the count: st(true, "milk", 2, 5) is the third of five matches.
InScreenFindState st(bool open, const char* query, int index, int count) {
    return InScreenFindState{open, QString::fromUtf8(query), index, count};
}

// With 5 matches, next goes from 4 to 0 and previous from 0 to 4. When the count shrinks from 5 to
// 2, index 4 is clamped to 1, the last one left. A new query resets the index but keeps the old
// count of 5, which stays until updateMatches reports a new one.
INSTANTIATE_TEST_SUITE_P(
    Table, InScreenFindSteps,
    ::testing::Values(
        FindStepCase{"OpenFromClosed", st(false, "", 0, 0), FindOp::open, 0, "", st(true, "", 0, 0)},
        FindStepCase{"OpenAnOpenBarKeepsQueryAndPosition", st(true, "milk", 2, 5), FindOp::open, 0, "",
                     st(true, "milk", 2, 5)},
        FindStepCase{"CloseForgetsEverything", st(true, "milk", 2, 5), FindOp::close, 0, "", st(false, "", 0, 0)},
        FindStepCase{"ANewQueryStartsAtTheFirstMatch", st(true, "mi", 3, 5), FindOp::setQuery, 0, "milk",
                     st(true, "milk", 0, 5)},
        FindStepCase{"NextWrapsFromTheLast", st(true, "a", 4, 5), FindOp::next, 0, "", st(true, "a", 0, 5)},
        FindStepCase{"NextSteps", st(true, "a", 1, 5), FindOp::next, 0, "", st(true, "a", 2, 5)},
        FindStepCase{"PreviousWrapsFromTheFirst", st(true, "a", 0, 5), FindOp::previous, 0, "", st(true, "a", 4, 5)},
        FindStepCase{"PreviousSteps", st(true, "a", 3, 5), FindOp::previous, 0, "", st(true, "a", 2, 5)},
        FindStepCase{"NextWithoutMatchesDoesNothing", st(true, "zz", 0, 0), FindOp::next, 0, "", st(true, "zz", 0, 0)},
        FindStepCase{"PreviousWithoutMatchesDoesNothing", st(true, "zz", 0, 0), FindOp::previous, 0, "",
                     st(true, "zz", 0, 0)},
        FindStepCase{"ShrinkingCountClampsTheIndex", st(true, "a", 4, 5), FindOp::updateMatches, 2, "",
                     st(true, "a", 1, 2)},
        FindStepCase{"NoMatchesResetTheIndex", st(true, "a", 4, 5), FindOp::updateMatches, 0, "", st(true, "a", 0, 0)},
        FindStepCase{"GrowingCountKeepsTheIndex", st(true, "a", 1, 2), FindOp::updateMatches, 7, "",
                     st(true, "a", 1, 7)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InScreenFindState, TextFormAndMemberName) {
    EXPECT_EQ(st(true, "milk", 2, 7).toString(),
              QStringLiteral("InScreenFindState(isOpen: true, query: milk, currentMatchIndex: 2, matchCount: 7)"));
    EXPECT_EQ(InScreenFindNotifier(QStringLiteral("area_a1")).describe(),
              QStringLiteral("inScreenFindProvider(area_a1)"));
}

TEST(InScreenFindState, AnUnchangedCountNotifiesNobody) {
    ProviderContainer container;
    const auto member = inScreenFindProvider(QStringLiteral("project_p1"));
    int heard = 0;
    auto sub = container.listen(member, [&](const InScreenFindState&) { ++heard; });
    InScreenFindNotifier& find = container.read(member.notifier());
    find.setState(st(true, "a", 1, 3));
    container.flush();
    // Drops the notification caused by planting the state, so only the two calls below are
    // counted.
    heard = 0;
    // Both calls lead to the state that is already there: the count is 3 and the bar is open. The
    // flush after them delivers anything pending, so 0 means that nothing was sent and not that it
    // is still waiting.
    find.updateMatches(3);
    find.open();
    container.flush();
    EXPECT_EQ(heard, 0);
}

TEST(InScreenFindState, IsForgottenOnceNoViewWatchesItAndKeptPerScreenKey) {
    ProviderContainer container;
    const auto project = inScreenFindProvider(QStringLiteral("project_p1"));
    // The two keys differ only in their prefix, so the whole string must tell the states apart.
    const auto area = inScreenFindProvider(QStringLiteral("area_p1"));
    {
        // Both subscriptions end with this block, which leaves the states without listeners.
        auto watchProject = container.listen(project, [](const InScreenFindState&) {});
        auto watchArea = container.listen(area, [](const InScreenFindState&) {});
        container.read(project.notifier()).open();
        container.read(project.notifier()).setQuery(QStringLiteral("milk"));
        EXPECT_EQ(container.read(area), InScreenFindState{}) << "another key, another state";
        EXPECT_EQ(container.read(project), st(true, "milk", 0, 0));
    }
    // Disposal waits a turn of the event loop after the last listener goes.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto again = container.listen(project, [](const InScreenFindState&) {});
    EXPECT_EQ(container.read(project), InScreenFindState{}) << "reopening the screen starts closed and empty";
}

// ---- status text ------------------------------------------------------------------------------------------

struct StatusCase {
    const char* field;
    int count;
    int index;
    const char* expected;
};

class FindBarStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(FindBarStatus, ReadsBlankNoResultsOrPositionOfCount) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(findBarStatusText(QString::fromUtf8(c.field), c.count, c.index), QString::fromUtf8(c.expected));
}

// A blank field wins over the count, so "   " with 5 matches shows nothing. Otherwise a count of 0
// reads "No results", and index 2 of 7 is shown as "3 of 7".
INSTANTIATE_TEST_SUITE_P(Table, FindBarStatus,
                         ::testing::Values(StatusCase{"", 0, 0, ""}, StatusCase{"   ", 5, 1, ""},
                                           StatusCase{"milk", 0, 0, "No results"}, StatusCase{"milk", 7, 2, "3 of 7"},
                                           StatusCase{"a", 1, 0, "1 of 1"}));

// ---- matches ----------------------------------------------------------------------------------------------

Task findTask(const char* title, std::optional<const char*> description) {
    Task::Fields f;
    f.id = QStringLiteral("t");
    f.title = QString::fromUtf8(title);
    // Leaves the description unset when none is given, so the table can tell a missing description
    // from an empty one.
    if (description)
        f.description = QString::fromUtf8(*description);
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    return Task(std::move(f));
}

struct TaskMatchCase {
    const char* title;
    std::optional<const char*> description;
    const char* query;
    std::optional<TaskMatchKind> expected;
};

class TaskMatch : public ::testing::TestWithParam<TaskMatchCase> {};

TEST_P(TaskMatch, TitleFirstThenDescription) {
    const TaskMatchCase& c = GetParam();
    EXPECT_EQ(taskMatchKind(findTask(c.title, c.description), QString::fromUtf8(c.query)), c.expected);
}

// The title is tried first: "milk" in both fields counts as a title match. The query is trimmed
// and case is ignored, so "  Bread " finds "milk and bread". A blank query matches nothing,
// although an empty string is contained in any text.
INSTANTIATE_TEST_SUITE_P(Table, TaskMatch,
                         ::testing::Values(TaskMatchCase{"Buy milk", std::nullopt, "MILK", TaskMatchKind::title},
                                           TaskMatchCase{"Buy milk", "milk and bread", "milk", TaskMatchKind::title},
                                           TaskMatchCase{"Shopping", "milk and bread", "  Bread ",
                                                         TaskMatchKind::descriptionOnly},
                                           TaskMatchCase{"Shopping", std::nullopt, "bread", std::nullopt},
                                           TaskMatchCase{"Shopping", "", "bread", std::nullopt},
                                           TaskMatchCase{"Buy milk", "milk", "   ", std::nullopt},
                                           TaskMatchCase{"Buy milk", "milk", "", std::nullopt}));

TEST(NoteMatch, TitleThenContentAndNothingForABlankQuery) {
    Note::Fields f;
    f.id = QStringLiteral("n");
    f.title = QStringLiteral("Trip plan");
    f.createdAt = DateTime::utc(2026, 3, 1, 9);
    f.updatedAt = f.createdAt;
    // The fields are copied in and not moved, because they get a content below and build further
    // notes.
    Note note(f);
    EXPECT_TRUE(noteMatchesQuery(note, QStringLiteral("TRIP")));
    EXPECT_FALSE(noteMatchesQuery(note, QStringLiteral("tickets")));
    f.content = QStringLiteral("Book the tickets");
    EXPECT_TRUE(noteMatchesQuery(Note(f), QStringLiteral(" tickets ")));
    EXPECT_FALSE(noteMatchesQuery(Note(f), QStringLiteral("  ")));
}

struct MarksCase {
    const char* name;
    InScreenFindState state;
    // Marks of a, b, c, d: '.' none, 'm' match, 'c' current.
    const char* marks;
    const char* query;
};

class FindMarking : public ::testing::TestWithParam<MarksCase> {};

TEST_P(FindMarking, MarksTheCurrentMatchAndTheOthers) {
    const MarksCase& c = GetParam();
    // The first list holds the ids on screen and the second the matches among them. The state's
    // index counts within the matches: index 0 is "b" and gives ".cmm", and index 9 is clamped to
    // 2, which is "d". A closed bar marks nothing even though matches exist.
    const FindItems items{{"a", "b", "c", "d"}, {"b", "c", "d"}};
    const FindMarks marks(c.state, items);
    QString shown;
    for (const QString id : {"a", "b", "c", "d"}) {
        const FindMark mark = marks.markOf(id);
        shown += mark == FindMark::current ? 'c' : mark == FindMark::match ? 'm' : '.';
    }
    EXPECT_EQ(shown, QString::fromLatin1(c.marks));
    EXPECT_EQ(marks.query(), QString::fromUtf8(c.query));
}

INSTANTIATE_TEST_SUITE_P(Table, FindMarking,
                         ::testing::Values(MarksCase{"Closed", st(false, "", 0, 0), "....", ""},
                                           MarksCase{"First", st(true, "x", 0, 3), ".cmm", "x"},
                                           MarksCase{"Last", st(true, "x", 2, 3), ".mmc", "x"},
                                           MarksCase{"IndexPastTheEndIsClamped", st(true, "x", 9, 3), ".mmc", "x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindMarking, NoMatchesNoCurrent) {
    EXPECT_EQ(currentFindMatch({}, 0), std::nullopt);
    // An index below the range is clamped to the first match. With no matches there is no current
    // one, whatever the index.
    EXPECT_EQ(currentFindMatch({"a", "b"}, -3), QStringLiteral("a"));
    EXPECT_EQ(FindMarks(st(true, "zz", 0, 0), FindItems{{"a"}, {}}).currentId(), std::nullopt);
}

} // namespace
} // namespace korvella
