// The quick-add draft: which values the title's parse may overwrite, dismissal, Escape's order, pills and presets.
#include "features/quick_add/quick_add_create.h"
#include "features/quick_add/quick_add_modal_state.h"
#include "support/machine_zone.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Kind = NaturalLanguageTokenType;

// The two dates differ in day and in time of day, so an assertion on the due date also shows which
// source supplied it. The tests mostly type the first and choose the second, which sits at
// midnight, in the schedule dialog.
const DateTime kTomorrow = DateTime::local(2026, 3, 10, 15, 0);
const DateTime kFriday = DateTime::local(2026, 3, 13);

// A parse of "… <phrases>": each given kind gets a token and its value.
struct Typed {
    // Whatever a test leaves out counts as not typed. Setting dateToken to false gives a parse
    // that holds a date but no words for it, which the pills have to handle separately.
    std::optional<DateTime> date;
    bool hasTime = false;
    bool weekly = false;
    std::optional<PriorityHint> priority;
    bool dateToken = true;
};

QuickAddParseResult parsed(const Typed& t) {
    QuickAddParseResult::Fields r;
    r.title = QStringLiteral("Call");
    // Offsets start after "Call " and each token is followed by one space, with the end exclusive.
    // With all three kinds the date covers 5 to 20, the rule 21 to 31 and the priority 32 to 34.
    // Without the rule the priority covers 21 to 23, which is where "p1" stands in the text that
    // the last test passes to taskDraft.
    int at = 5;
    const auto token = [&](Kind kind, const char* text, std::optional<DateTime> value = std::nullopt) {
        const int length = int(qstrlen(text));
        r.tokens.append(QuickAddToken(
            {.text = QString::fromLatin1(text), .start = at, .end = at + length, .kind = kind, .value = value}));
        at += length + 1;
    };
    if (t.date) {
        r.date = t.date;
        r.hasTime = t.hasTime;
        // The words are the same whatever date is passed, so a parse made with kFriday still reads
        // "tomorrow at 3pm". Tests on values must look at the date, not at the token's text.
        if (t.dateToken)
            token(Kind::date, "tomorrow at 3pm", t.date);
    }
    if (t.weekly) {
        r.recurrence =
            RecurrenceHint({.frequency = RecurrenceFrequencyHint::weekly, .text = QStringLiteral("every week")});
        token(Kind::recurrence, "every week");
    }
    if (t.priority) {
        r.priority = t.priority;
        token(Kind::priority, "p1");
    }
    return QuickAddParseResult(std::move(r));
}

QuickAddParseResult nothingTyped() {
    return QuickAddParseResult({.title = QStringLiteral("Call")});
}

TEST(QuickAddModalState, APresetDateAtMidnightHasNoTimeAndGivesWayToATypedDateWhileTheTextHoldsIt) {
    QuickAddModalState state({.dueDate = DateTime::local(2026, 3, 12)});
    EXPECT_FALSE(state.hasTime());
    EXPECT_TRUE(state.dateFromPreset());
    // Whether a preset has a time is derived from its clock reading: 00:00 means the day alone,
    // 09:30 means a time.
    EXPECT_TRUE(QuickAddModalState({.dueDate = DateTime::local(2026, 3, 12, 9, 30)}).hasTime());

    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true}));
    EXPECT_EQ(state.dueDate(), kTomorrow);
    EXPECT_TRUE(state.hasTime());
    EXPECT_TRUE(state.dateFromParse());
    EXPECT_FALSE(state.dateFromPreset());

    // Deleting the typed date brings the preset back, as it was opened.
    state.onTitleChanged(nothingTyped());
    EXPECT_EQ(state.dueDate(), DateTime::local(2026, 3, 12));
    EXPECT_FALSE(state.hasTime());
    EXPECT_FALSE(state.dateFromParse());
    EXPECT_TRUE(state.dateFromPreset());

    // So does dismissing a typed date; a date chosen in the schedule dialog is the user's and stays.
    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true}));
    state.dismissKind(Kind::date);
    EXPECT_EQ(state.dueDate(), DateTime::local(2026, 3, 12));
    EXPECT_TRUE(state.dateFromPreset());

    // A fresh state is needed, because the date kind has been dismissed on the first one and a
    // typed date would no longer apply there. Here the dialog's choice comes after a typed date,
    // and deleting the typed words must neither clear that choice nor bring the 09:30 preset back.
    QuickAddModalState chosen({.dueDate = DateTime::local(2026, 3, 12, 9, 30)});
    chosen.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true}));
    ScheduleResult picked;
    picked.date = kFriday;
    chosen.applySchedule(picked);
    chosen.onTitleChanged(nothingTyped());
    EXPECT_EQ(chosen.dueDate(), kFriday);
    EXPECT_FALSE(chosen.dateFromPreset());
}

TEST(QuickAddModalState, ADateFromTheScheduleDialogIsKeptUntilTheDialogClearsIt) {
    QuickAddModalState state;
    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true, .weekly = true}));
    ScheduleResult chosen;
    chosen.date = kFriday;
    chosen.durationMinutes = 30;
    chosen.reminderOffsets = {10};
    state.applySchedule(chosen);
    EXPECT_FALSE(state.dateFromParse());
    EXPECT_FALSE(state.recurrenceFromParse());
    EXPECT_EQ(state.recurrence(), std::nullopt) << "the dialog's result carries the rule, here none";

    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true}));
    EXPECT_EQ(state.dueDate(), kFriday) << "a typed date does not replace a chosen one";
    EXPECT_EQ(state.durationMinutes(), 30);

    // Clearing does two things: it empties the date, the 30 minutes and the reminder at 10, and it
    // ends the hold of the chosen date. The same typed date that was ignored a few lines earlier
    // therefore applies afterwards.
    ScheduleResult cleared;
    cleared.cleared = true;
    state.applySchedule(cleared);
    EXPECT_EQ(state.dueDate(), std::nullopt);
    EXPECT_EQ(state.durationMinutes(), std::nullopt);
    EXPECT_TRUE(state.reminderOffsets().isEmpty());
    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true}));
    EXPECT_EQ(state.dueDate(), kTomorrow) << "after a clear the next typed date applies";
}

TEST(QuickAddModalState, RemindersSwitchedOffInTheScheduleDialogStayOffInTheCreate) {
    QuickAddModalState state;
    ScheduleResult timed;
    // The time of day does not imply hasTime in a dialog result, so it is set explicitly. The
    // offsets stay empty, and with a time that must reach the request as a list that is given but
    // empty, which is different from no list at all.
    timed.date = DateTime::local(2026, 3, 13, 9, 0);
    timed.hasTime = true;
    state.applySchedule(timed); // every reminder switched off
    const CreateTaskRequest off =
        QuickAddCreate::taskRequest(state.taskDraft(QStringLiteral("Call"), {}), test::machineZone());
    EXPECT_TRUE(off.reminderOffsets().isGiven());
    EXPECT_TRUE(off.reminderOffsets().isEmpty());

    // Applied to the same state on purpose: the new result has hasTime false and must replace the
    // timed one completely, so that the empty reminder list from before is not sent along.
    ScheduleResult allDay;
    allDay.date = DateTime::local(2026, 3, 13);
    state.applySchedule(allDay);
    const CreateTaskRequest none =
        QuickAddCreate::taskRequest(state.taskDraft(QStringLiteral("Call"), {}), test::machineZone());
    EXPECT_FALSE(none.reminderOffsets().isGiven()) << "without a time the defaults stay the task's";
}

TEST(QuickAddModalState, PriorityFollowsATypedMarkerOnlyWhileNoChipChoseOne) {
    struct Case {
        const char* name;
        // Each lambda captures nothing and so converts to a plain function pointer. It sets up the
        // state before a high marker is typed and then deleted again. The two columns after it are
        // the priorities expected at those two moments: "chip first" stays low through both, while
        // "typed only" goes to high and back to none.
        void (*before)(QuickAddModalState&);
        TaskPriority afterMarker;
        TaskPriority afterMarkerDeleted;
    };
    const Case cases[] = {
        {"typed only", [](QuickAddModalState&) {}, TaskPriority::high, TaskPriority::none},
        {"chip first", [](QuickAddModalState& s) { s.setPriorityFromChip(TaskPriority::low); }, TaskPriority::low,
         TaskPriority::low},
        // The "!" menu leaves the flag: with no marker typed the parser may still take over.
        {"menu first", [](QuickAddModalState& s) { s.setPriorityFromMenu(TaskPriority::medium); }, TaskPriority::medium,
         TaskPriority::medium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickAddModalState state;
        c.before(state);
        state.onTitleChanged(parsed({.priority = PriorityHint::high}));
        EXPECT_EQ(state.priority(), c.afterMarker);
        state.onTitleChanged(nothingTyped());
        EXPECT_EQ(state.priority(), c.afterMarkerDeleted);
    }
    // A marker typed, then the menu: the marker's flag stays, so deleting the marker clears it.
    QuickAddModalState state;
    state.onTitleChanged(parsed({.priority = PriorityHint::medium}));
    state.setPriorityFromMenu(TaskPriority::low);
    EXPECT_TRUE(state.priorityFromParse());
    state.onTitleChanged(nothingTyped());
    EXPECT_EQ(state.priority(), TaskPriority::none);
}

TEST(QuickAddModalState, EscapeDismissesDateThenRuleThenPriorityAndADismissedKindIsNoLongerApplied) {
    QuickAddModalState state;
    state.onTitleChanged(parsed({.date = kTomorrow, .hasTime = true, .weekly = true, .priority = PriorityHint::high}));
    // Without this the later check for an empty rule could pass simply because no rule had been
    // taken from the parse.
    ASSERT_TRUE(state.recurrence());
    // The closing nullopt is a step of its own: after three dismissals Escape must find nothing
    // left to dismiss. The comparison in the loop is fatal because dismissing a kind out of turn
    // would make the steps after it meaningless.
    const std::optional<Kind> expected[] = {Kind::date, Kind::recurrence, Kind::priority, std::nullopt};
    for (const std::optional<Kind>& kind : expected) {
        ASSERT_EQ(state.escapeKind(), kind);
        if (kind)
            state.dismissKind(*kind);
    }
    EXPECT_EQ(state.dueDate(), std::nullopt);
    EXPECT_EQ(state.recurrence(), std::nullopt);
    EXPECT_EQ(state.priority(), TaskPriority::none);
    EXPECT_TRUE(state.shownTokens().isEmpty());
    EXPECT_TRUE(state.pills().isEmpty());

    state.onTitleChanged(parsed({.date = kFriday, .weekly = true, .priority = PriorityHint::low}));
    EXPECT_EQ(state.dueDate(), std::nullopt) << "a date typed after the dismissal changes nothing";
    EXPECT_EQ(state.recurrence(), std::nullopt);
    EXPECT_EQ(state.priority(), TaskPriority::none);
}

// Dismissal removes only what came from the parse. Nothing has been typed here, yet all three
// kinds are recorded as dismissed, the preset day and the chip's priority stay, and Escape has
// nothing to take because neither value belongs to the text.
TEST(QuickAddModalState, DismissingAKindKeepsAValueSetByHandOrPreset) {
    QuickAddModalState state({.dueDate = kFriday});
    state.setPriorityFromChip(TaskPriority::medium);
    for (const Kind kind : {Kind::date, Kind::recurrence, Kind::priority})
        state.dismissKind(kind);
    EXPECT_EQ(state.dueDate(), kFriday);
    EXPECT_EQ(state.priority(), TaskPriority::medium);
    EXPECT_EQ(state.dismissedKinds().size(), 3u);
    EXPECT_EQ(state.escapeKind(), std::nullopt);
}

TEST(QuickAddModalState, PillsNameWhatWasFoundInOrderAndOnlyForATask) {
    const QColor accent(0xE2, 0x72, 0x5B);
    QuickAddModalState state;
    state.onTitleChanged(parsed({.date = kTomorrow, .weekly = true, .priority = PriorityHint::medium}));
    // The list comparison covers order, label and colour together. Date and rule show the typed
    // words in the accent colour, while the priority shows the name of its value in a colour of
    // its own, so "p1" with a medium hint reads "Medium".
    EXPECT_EQ(state.pills(),
              (QList<QuickAddPill>{{Kind::date, QStringLiteral("tomorrow at 3pm"), accent},
                                   {Kind::recurrence, QStringLiteral("every week"), accent},
                                   {Kind::priority, QStringLiteral("Medium"), QColor(0xD9, 0x9C, 0x3B)}}));

    // A date only the weekday adjustment produced has no token of its own.
    state.onTitleChanged(parsed({.date = kFriday, .priority = PriorityHint::low, .dateToken = false}));
    EXPECT_EQ(state.pills(), (QList<QuickAddPill>{{Kind::date, QStringLiteral("Date set"), accent},
                                                  {Kind::priority, QStringLiteral("Low"), QColor(0x3E, 0x57, 0x66)}}));

    // Note: the draft keeps every value, the preview shows nothing.
    state.setItemType(QuickAddItemType::note);
    EXPECT_TRUE(state.pills().isEmpty());
    EXPECT_EQ(state.dueDate(), kFriday);
    EXPECT_EQ(state.priority(), TaskPriority::low);
}

TEST(QuickAddModalState, APresetSectionIsSentOnlyWhileTheLocationIsThePresetOne) {
    const QuickAddModalInputs inputs{.projectId = QStringLiteral("p1"), .sectionId = QStringLiteral("s1")};
    struct Case {
        const char* name;
        LocationChoice place;
        std::optional<QString> section;
    };
    const Case cases[] = {
        {"unchanged", LocationChoice::project(QStringLiteral("p1")), QStringLiteral("s1")},
        {"another project", LocationChoice::project(QStringLiteral("p2")), std::nullopt},
        {"the Inbox", LocationChoice::inbox(), std::nullopt},
        {"an area", LocationChoice::area(QStringLiteral("a1")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickAddModalState state(inputs);
        state.setLocation(c.place);
        // The getter and the draft are both checked, since the draft is what a create is built
        // from. Only the first row, which sets the preset project again, may keep "s1".
        EXPECT_EQ(state.sectionId(), c.section);
        EXPECT_EQ(state.taskDraft(QStringLiteral("x"), {}).sectionId, c.section);
    }
    QuickAddModalState state(inputs);
    // Leaving the project must hide the section rather than erase it, or the way back from the
    // Inbox to "p1" would end without "s1".
    state.setLocation(LocationChoice::inbox());
    state.setLocation(LocationChoice::project(QStringLiteral("p1")));
    EXPECT_EQ(state.sectionId(), QStringLiteral("s1")) << "back in its project the section applies again";
}

TEST(QuickAddModalState, SubmitNeedsAVisibleCharacterAndNoRunningSubmission) {
    QuickAddModalState state;
    EXPECT_FALSE(state.canSubmit(QString()));
    EXPECT_FALSE(state.canSubmit(QStringLiteral("   \t")));
    EXPECT_TRUE(state.canSubmit(QStringLiteral(" a ")));
    state.setSubmitting(true);
    EXPECT_FALSE(state.canSubmit(QStringLiteral("a")));
}

TEST(QuickAddModalState, TagsAreAddedOnceAndTheDraftLeavesOutDismissedTokens) {
    QuickAddModalState state;
    state.addTag(QStringLiteral("t1"));
    state.addTag(QStringLiteral("t1"));
    state.addTag(QStringLiteral("t2"));
    EXPECT_EQ(state.tagIds(), (QStringList{"t1", "t2"}));

    state.onTitleChanged(parsed({.date = kTomorrow, .priority = PriorityHint::high}));
    state.dismissKind(Kind::date);
    // The parse carried the title "Call", so the draft cannot simply pass it on: the words of the
    // dismissed date go back into the title. Only the remaining token, "p1" at 21 to 23, is taken
    // out of the text, and the space before it goes too.
    const QuickAddTaskDraft draft = state.taskDraft(QStringLiteral("Call tomorrow at 3pm p1"), QStringLiteral(" d "));
    ASSERT_TRUE(draft.parse);
    // Fatal, because first() on an empty list is not defined.
    ASSERT_EQ(draft.parse->tokens().size(), 1);
    EXPECT_EQ(draft.parse->tokens().first().kind(), Kind::priority);
    EXPECT_EQ(draft.parse->title(), QStringLiteral("Call tomorrow at 3pm")) << "the dismissed words stay";
    EXPECT_EQ(draft.dueDate, std::nullopt);
    EXPECT_EQ(draft.priority, TaskPriority::high);
    EXPECT_EQ(draft.tagIds, (QStringList{"t1", "t2"}));
}

} // namespace
} // namespace korvella
